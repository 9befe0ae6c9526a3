#include "shared/widgets/doc_type_chip_color.h"

#include "shared/widgets/widget_theme.h"

#include <cstdint>

QColor colorFromName(const QString &name)
{
    // Unsigned arithmetic wraps like the 64-bit signed hash it stands for.
    std::uint64_t h = 0;
    for (QChar c : name)
        h = h * 31u + c.unicode();
    const auto signedHash = static_cast<std::int64_t>(h);
    std::int64_t hue = signedHash % 360;
    if (hue < 0)
        hue += 360;
    return QColor::fromHslF(float(hue) / 360.0f, 0.7f, 0.45f, 1.0f);
}

QColor docTypeChipColor(const QString &name, bool isReturn, bool darkTheme)
{
    QColor color;
    const QString lower = name.toLower();
    if (isReturn)
        color = QColor(0xFFF44336);
    else if (lower.contains(QLatin1String("proposal")) || lower.contains(QLatin1String("cotizaci")))
        color = QColor(0xFF2196F3);
    else if (lower.contains(QLatin1String("prepay")))
        color = QColor(0xFF009688);
    else if (lower.contains(QLatin1String("standard")))
        color = QColor(0xFF9C27B0);
    else if (lower.contains(QLatin1String("pos")))
        color = QColor(0xFFFF9800);
    else
        color = colorFromName(name);
    if (darkTheme)
        color = blend(color, QColor(255, 255, 255, 102));
    return color;
}
