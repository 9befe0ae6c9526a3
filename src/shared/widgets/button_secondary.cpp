/*
 * Draws an outlined button on the card colour and runs its action on a click. The painter looks
 * only at the pressed, hover and focus states, so a button with an empty action looks the same and
 * its click does nothing.
 */
#include "shared/widgets/button_secondary.h"

#include "shared/widgets/paint_helpers.h"
#include "shared/widgets/widget_theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr int kSecondaryHeight = 52;
constexpr qreal kSecondaryRadius = 14;
} // namespace

ButtonSecondary::ButtonSecondary(const QString &text, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
    , m_action(std::move(action))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    followTheme(this);
}

QSize ButtonSecondary::sizeHint() const
{
    // The 48 is room beside the text; paintEvent itself keeps only 24 free, so at this width the
    // font need not shrink.
    return {int(QFontMetricsF(WidgetTheme::current().titleLarge).horizontalAdvance(text())) + 48, kSecondaryHeight};
}

QSize ButtonSecondary::minimumSizeHint() const { return {kSecondaryHeight, kSecondaryHeight}; }

void ButtonSecondary::paintEvent(QPaintEvent *)
{
    const WidgetTheme &t = WidgetTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -2, -3);
    if (!isDown())
        paintSoftShadow(p, box, kSecondaryRadius, withOpacity(t.shadow, 0.14), {0, 2}, 3);
    QColor bg = t.card;
    // Tested before hover, since the mouse is normally over the button while it is pressed.
    if (isDown())
        bg = blend(bg, withOpacity(t.primary, 0.16));
    else if (underMouse())
        bg = blend(bg, withOpacity(t.primary, 0.07));
    p.setBrush(bg);
    // Focus shows only as a border twice as thick.
    p.setPen(QPen(t.primary, hasFocus() ? 2.0 : 1.0));
    p.drawRoundedRect(box, kSecondaryRadius, kSecondaryRadius);
    const QFont font = fitFontToWidth(t.titleLarge, text(), box.width() - 24);
    p.setFont(font);
    p.setPen(t.dark ? QColor(Qt::white) : t.primary);
    p.drawText(box, Qt::AlignCenter, text());
}
