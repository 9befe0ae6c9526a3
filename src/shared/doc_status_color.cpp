#include "shared/doc_status_color.h"

namespace {
struct StatusShades
{
    const char *code;
    QRgb onLight;
    QRgb onDark;
};

// Bright hues read on dark cards only once lightened (white at 40 % over
// grey, green, blue grey, red, orange, blue, red accent); on light cards
// they read at 1.9-3.6 on their own tint, so a light surface takes a deeper
// shade of the same hue that reads at 4.5 or more there. The green reads so
// on a receipt's green-tinted card too.
constexpr StatusShades kShades[] = {
    {"DR", 0x616161, 0xC5C5C5}, // grey
    {"CO", 0x2E6A31, 0x94CF96}, // green
    {"CL", 0x4F6773, 0xA0B1B9}, // blue grey
    {"VO", 0xB71C1C, 0xF88E86}, // red
    {"IP", 0xA04A00, 0xFFC166}, // orange
    {"PR", 0xA04A00, 0xFFC166},
    {"WC", 0xB03E00, 0xFFCD8C}, // orange accent
    {"AP", 0x1560B0, 0x7AC0F8}, // blue
    {"RJ", 0xC20000, 0xFF9797}, // red accent
};
} // namespace

QColor docStatusColor(const QString &code, bool onDarkSurface)
{
    for (const StatusShades &row : kShades)
        if (code == QLatin1String(row.code))
            return QColor(onDarkSurface ? row.onDark : row.onLight);
    return {};
}

QColor cautionColor(bool onDarkSurface) { return onDarkSurface ? QColor(0xFB8C00) : QColor(0xA04A00); }
