#include "shared/localization/text_tables.h"

// Texts of the server address checks.
namespace {
const TextEntry serverEs[] = {
    {"serverNotSecure",
     "La dirección del servidor debe empezar por https:// (http:// solo se admite hacia este equipo)."},
};
const TextEntry serverEn[] = {
    {"serverNotSecure", "The server address must start with https:// (http:// is allowed only to this computer)."},
};
} // namespace

QUENFOLD_TEXT_SLICE(server)
