#include "shared/localization/text_tables.h"

// Titles of the screens whose parts of the application come later.
namespace {
const TextEntry es[] = {
    {"placeholderComingSoon", "Esta pantalla estará disponible en una próxima versión."},
    {"placeholderOrderNew", "Nueva venta"},
    {"placeholderDashboard", "Panel"},
};
const TextEntry en[] = {
    {"placeholderComingSoon", "This screen will be available in a coming version."},
    {"placeholderOrderNew", "New sale"},
    {"placeholderDashboard", "Dashboard"},
};
} // namespace

QUENFOLD_TEXT_SLICE(placeholders)
