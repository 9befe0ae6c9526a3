#include "shared/widgets/doc_type_chip.h"

#include "shared/widgets/doc_type_chip_color.h"
#include "shared/icons/icon.h"
#include "shared/widgets/widget_theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr int kIcon = 14;
constexpr int kPadX = 8;
constexpr int kGap = 4;
constexpr int kHeight = 24;
}

DocTypeChip::DocTypeChip(std::optional<QString> name, bool isReturn, QWidget *parent)
    : QWidget(parent), m_name(std::move(name)), m_isReturn(isReturn)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followTheme(this);
}

QString DocTypeChip::shownName() const { return m_name ? *m_name : QStringLiteral("Documento"); }

QColor DocTypeChip::chipColor() const
{
    return docTypeChipColor(shownName(), m_isReturn, WidgetTheme::current().dark);
}

QFont DocTypeChip::chipFont() const
{
    QFont f = WidgetTheme::current().bodySmall;
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize DocTypeChip::sizeHint() const
{
    const qreal w = QFontMetricsF(chipFont()).horizontalAdvance(shownName());
    return {int(std::ceil(w)) + 2 * kPadX + kIcon + kGap + 1, kHeight};
}

void DocTypeChip::paintEvent(QPaintEvent *)
{
    const QColor c = chipColor();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c, 1));
    p.setBrush(withOpacity(c, 0.12));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    icons::paint(p, m_isReturn ? QStringLiteral("undo") : QStringLiteral("description"),
                      QRectF(kPadX, (height() - kIcon) / 2.0, kIcon, kIcon), c);
    p.setFont(chipFont());
    p.setPen(c);
    p.drawText(QRectF(kPadX + kIcon + kGap, 0, width() - kPadX - kIcon - kGap, height()),
               Qt::AlignVCenter | Qt::AlignLeft, shownName());
}
