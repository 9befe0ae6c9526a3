#include "shared/doc_status_color.h"

QColor docStatusColor(const QString &code, bool onDarkSurface)
{
    if (code == QLatin1String("DR"))
        return QColor(0x9E9E9E); // grey
    if (code == QLatin1String("CO"))
        return QColor(0x4CAF50); // green
    if (code == QLatin1String("CL"))
        return QColor(0x607D8B); // blue grey
    if (code == QLatin1String("VO"))
        return QColor(0xF44336); // red
    // The bright oranges read on dark cards but not on light ones (1.9:1 on
    // their own tint): a light surface takes a deep orange and a deep orange
    // accent that read at 4.5:1 or more there.
    if (code == QLatin1String("IP") || code == QLatin1String("PR"))
        return onDarkSurface ? QColor(0xFF9800) : QColor(0xA04A00);
    if (code == QLatin1String("WC"))
        return onDarkSurface ? QColor(0xFFAB40) : QColor(0xB03E00);
    if (code == QLatin1String("AP"))
        return QColor(0x2196F3); // blue
    if (code == QLatin1String("RJ"))
        return QColor(0xFF5252); // red accent
    return {};
}
