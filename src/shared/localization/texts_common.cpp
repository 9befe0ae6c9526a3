#include "shared/localization/text_tables.h"

// Texts shared by every screen.
namespace {
const TextEntry es[] = {
    {"appTitle", "quenfold"},
    {"cancel", "Cancelar"},
};
const TextEntry en[] = {
    {"appTitle", "quenfold"},
    {"cancel", "Cancel"},
};
} // namespace

QUENFOLD_TEXT_SLICE(common)
