#include "shared/localization/text_tables.h"

// Texts shared by every screen.
namespace {
const TextEntry es[] = {
    {"no", "No"},
    {"yes", "Sí"},
    {"products", "Productos"},
    {"appTitle", "quenfold"},
    {"cancel", "Cancelar"},
};
const TextEntry en[] = {
    {"no", "No"},
    {"yes", "Yes"},
    {"products", "Products"},
    {"appTitle", "quenfold"},
    {"cancel", "Cancel"},
};
} // namespace

QUENFOLD_TEXT_SLICE(common)
