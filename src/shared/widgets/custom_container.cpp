/*
 * Lays out one child inside a painted card. Margin and padding together form the layout's inset,
 * while paintEvent() takes off only the margin, so the padding lies within the card and the shadow
 * falls in the margin.
 */
#include "shared/widgets/custom_container.h"

#include "shared/widgets/paint_helpers.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr qreal kRadius = 16;
}

CustomContainer::CustomContainer(QWidget *child, QWidget *parent)
    : CustomContainer(child, Options{}, parent)
{}

CustomContainer::CustomContainer(QWidget *child, const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_options(options)
{
    auto *layout = new QVBoxLayout(this);
    const int inset = options.margin + options.padding;
    layout->setContentsMargins(inset, inset, inset, inset);
    if (child)
        layout->addWidget(child);
    // maxWidth limits the card, not the widget: 800 with a margin of 8 allows 816.
    setMaximumWidth(options.maxWidth + 2 * options.margin);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    followTheme(this);
}

void CustomContainer::paintEvent(QPaintEvent *)
{
    const WidgetTheme &t = WidgetTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int m = m_options.margin;
    const QRectF box = QRectF(rect()).adjusted(m, m, -m, -m);
    QColor shadow = t.shadow.isValid() ? t.shadow : QColor(Qt::black);
    shadow.setAlpha(40);
    // The last value follows the margin between 2 and 6: a margin of 8 gives 6, 4 gives 4.
    paintSoftShadow(p, box, kRadius, shadow, {2, 3}, std::min(6, std::max(2, m)));
    p.setPen(Qt::NoPen);
    p.setBrush(t.card);
    p.drawRoundedRect(box, kRadius, kRadius);
}
