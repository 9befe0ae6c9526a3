/*
 * Draws a rounded pill with an icon and a name, either as a widget or through a static painter
 * call for views that draw their own cards. Both paths meet in paintChip, and widthFor uses the
 * same paddings, so the measured and the painted chip agree. The name is fixed at construction;
 * only the surface flag and the theme change the look afterwards.
 */
#include "shared/widgets/doc_type_chip.h"

#include "shared/widgets/doc_type_chip_color.h"
#include "shared/icons/icon.h"
#include "shared/widgets/widget_theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr int kIcon = 14;
constexpr int kPadX = 8;
constexpr int kChipGap = 4;
constexpr int kHeight = 24;
} // namespace

DocTypeChip::DocTypeChip(std::optional<QString> name, bool isReturn, QWidget *parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_isReturn(isReturn)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followTheme(this);
}

QString DocTypeChip::shownName() const { return shownNameOf(m_name); }

// Only a missing name gets the fallback word; an empty string that is present stays empty.
QString DocTypeChip::shownNameOf(const std::optional<QString> &name)
{
    return name ? *name : QStringLiteral("Documento");
}

QColor DocTypeChip::chipColor() const { return docTypeChipColor(shownName(), m_isReturn, onDarkSurface()); }

void DocTypeChip::setOnWhiteCard(bool onWhite)
{
    m_onWhiteCard = onWhite;
    update();
}

bool DocTypeChip::onDarkSurface() const { return !m_onWhiteCard && WidgetTheme::current().dark; }

QFont DocTypeChip::chipFont()
{
    QFont f = WidgetTheme::current().bodySmall;
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize DocTypeChip::sizeHint() const { return {widthFor(shownName()), kHeight}; }

int DocTypeChip::widthFor(const QString &shownName)
{
    // Rounds up so that a fraction of a pixel cannot cut the name. A name 52.3 wide gives 53 + 16
    // + 14 + 4 + 1 = 88; paintChip then allows 88 - 26 - 8 + 1 = 55 for the text, so nothing is
    // elided.
    const qreal w = QFontMetricsF(chipFont()).horizontalAdvance(shownName);
    return int(std::ceil(w)) + 2 * kPadX + kIcon + kChipGap + 1;
}

void DocTypeChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintChip(p, QRectF(rect()), shownName(), m_isReturn, onDarkSurface());
}

void DocTypeChip::paintChip(QPainter &p, const QRectF &area, const QString &shownName, bool isReturn,
                            bool onDarkSurface)
{
    const QColor c = docTypeChipColor(shownName, isReturn, onDarkSurface);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward puts the 1-pixel outline on pixel centres, keeping it sharp and inside
    // the area.
    const QRectF box = area.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c, 1));
    p.setBrush(withOpacity(c, 0.12));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    icons::paint(p, isReturn ? QStringLiteral("undo") : QStringLiteral("description"),
                 QRectF(area.x() + kPadX, area.y() + (area.height() - kIcon) / 2.0, kIcon, kIcon), c);
    p.setFont(chipFont());
    p.setPen(c);
    // A chip narrowed to its row ends its name with "…".
    const QRectF textBox(area.x() + kPadX + kIcon + kChipGap, area.y(), area.width() - kPadX - kIcon - kChipGap,
                         area.height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(chipFont()).elidedText(shownName, Qt::ElideRight, textBox.width() - kPadX + 1));
    p.restore();
}
