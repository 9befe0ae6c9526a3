#include "shared/localization/text_tables.h"

// Texts shared by every screen.
namespace {
const TextEntry es[] = {
    {"appTitle", "quenfold"},
};
const TextEntry en[] = {
    {"appTitle", "quenfold"},
};
} // namespace

QUENFOLD_TEXT_SLICE(common)
