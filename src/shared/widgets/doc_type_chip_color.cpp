#include "shared/widgets/doc_type_chip_color.h"

#include "shared/widgets/widget_theme.h"
#include "theme/contrast.h"

#include <algorithm>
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

namespace {
// The colour, in its own hue, moved lighter (dark card) or deeper (light
// card) until its text reads at 4.5 or more on its 12 % tint over the card.
// A name's computed colour is as often yellow as blue, so no one lightness
// reads on both cards.
QColor readableOnItsTint(QColor color, bool onDarkSurface)
{
    const QColor card = onDarkSurface ? WidgetTheme::darkDefaults().card : WidgetTheme::lightDefaults().card;
    const float step = onDarkSurface ? 0.01f : -0.01f;
    for (int i = 0; i < 100 && contrastRatio(color, blend(card, withOpacity(color, 0.12))) < 4.6; ++i) {
        const float lightness = std::clamp(color.lightnessF() + step, 0.0f, 1.0f);
        color = QColor::fromHslF(color.hslHueF(), color.hslSaturationF(), lightness);
    }
    return color;
}
} // namespace

QColor docTypeChipColor(const QString &name, bool isReturn, bool onDarkSurface)
{
    // Each known kind: its bright colour, lightened on dark cards, and a
    // deeper shade of the same hue for light ones, where the bright one reads
    // at 1.9-3.6 on its own tint.
    QColor bright;
    QColor deep;
    const QString lower = name.toLower();
    if (isReturn) {
        bright = QColor(0xFFF44336);
        deep = QColor(0xFFB71C1C);
    } else if (lower.contains(QLatin1String("proposal")) || lower.contains(QLatin1String("cotizaci"))) {
        bright = QColor(0xFF2196F3);
        deep = QColor(0xFF1560B0);
    } else if (lower.contains(QLatin1String("prepay"))) {
        bright = QColor(0xFF009688);
        deep = QColor(0xFF00695C);
    } else if (lower.contains(QLatin1String("standard"))) {
        bright = deep = QColor(0xFF9C27B0);
    } else if (lower.contains(QLatin1String("pos"))) {
        bright = QColor(0xFFFF9800);
        deep = QColor(0xFFA04A00);
    } else {
        bright = deep = colorFromName(name);
    }
    return readableOnItsTint(onDarkSurface ? blend(bright, QColor(255, 255, 255, 102)) : deep, onDarkSurface);
}
