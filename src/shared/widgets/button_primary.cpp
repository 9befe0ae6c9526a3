/*
 * Draws a button whose active state comes from two things together: its own enabled flag and the
 * presence of an action. setAction and setButtonEnabled both go through refreshActive, which
 * brings the widget's enabled state, cursor and opacity into line. A fade moves the opacity and
 * paintEvent applies it to the whole drawing. Use setButtonEnabled rather than setEnabled, which
 * leaves the flag untouched and is overwritten at the next refresh.
 */
#include "shared/widgets/button_primary.h"

#include "platform/clock.h"
#include "shared/icons/icon.h"
#include "shared/widgets/paint_helpers.h"
#include "shared/widgets/widget_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

using namespace std::chrono_literals;

namespace {
constexpr int kPrimaryHeight = 52;
constexpr int kPadding = 24;
constexpr int kPrimaryIconSize = 22;
constexpr int kIconGap = 8;
constexpr qreal kPrimaryRadius = 14;
} // namespace

ButtonPrimary::ButtonPrimary(const QString &text, std::function<void()> action, QWidget *parent)
    : ButtonPrimary(text, std::move(action), Options{}, parent)
{}

ButtonPrimary::ButtonPrimary(const QString &text, std::function<void()> action, const Options &options, QWidget *parent)
    : QAbstractButton(parent)
    , m_action(std::move(action))
    , m_enabledFlag(options.enabled)
    , m_fullWidth(options.fullWidth)
{
    setText(text);
    setIcon(options.icon);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(m_fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_fade = new QVariantAnimation(this);
    m_fade->setEasingCurve(QEasingCurve::Linear);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so the action is checked at the moment of the
        // click too.
        if (isActive())
            m_action();
    });
    followTheme(this);
    // Needs m_fade to exist, so it comes last. Without animation, a button made inactive starts at
    // half opacity instead of fading down in view.
    refreshActive(false);
}

void ButtonPrimary::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    // An empty function makes the button inactive, whatever the flag says.
    refreshActive(true);
}

void ButtonPrimary::setButtonEnabled(bool enabled)
{
    m_enabledFlag = enabled;
    refreshActive(true);
}

void ButtonPrimary::setFullWidth(bool fullWidth)
{
    m_fullWidth = fullWidth;
    setSizePolicy(m_fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

bool ButtonPrimary::isActive() const { return m_enabledFlag && bool(m_action); }

void ButtonPrimary::refreshActive(bool animate)
{
    const bool active = isActive();
    // A disabled widget takes no press, no focus and no keyboard activation.
    setEnabled(active);
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const qreal target = active ? 1.0 : 0.5;
    // A fade still running would go on writing m_opacity over the value set below.
    m_fade->stop();
    if (!animate || qFuzzyCompare(m_opacity, target)) {
        m_opacity = target;
        update();
        return;
    }
    m_fade->setDuration(int(Clock::scaled(300ms).count()));
    // Starting from the current opacity keeps a reversal smooth: a fade interrupted at 0.7 goes on
    // from 0.7.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(target);
    m_fade->start();
}

QSize ButtonPrimary::sizeHint() const
{
    const WidgetTheme &t = WidgetTheme::current();
    // A text 100.6 wide gives 100 + 48 = 148, and an icon adds 22 + 8 for 178.
    int w = int(QFontMetricsF(t.titleLarge).horizontalAdvance(text())) + 2 * kPadding;
    if (!icon().isNull())
        w += kPrimaryIconSize + kIconGap;
    return {w, kPrimaryHeight};
}

// Narrower than most texts need, because paintEvent shrinks the font to the room it has.
QSize ButtonPrimary::minimumSizeHint() const { return {kPrimaryHeight, kPrimaryHeight}; }

void ButtonPrimary::paintEvent(QPaintEvent *)
{
    const WidgetTheme &t = WidgetTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    // The margin is widest at the bottom, where the shadow, shifted down by 2, needs the space.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -2, -3);
    const bool active = isActive();
    if (active && !isDown())
        paintSoftShadow(p, box, kPrimaryRadius, withOpacity(t.shadow, 0.18), {0, 2}, 3);
    QColor bg = active ? t.primary : QColor(0xFF9E9E9E);
    if (active && isDown())
        bg = bg.darker(115);
    else if (active && underMouse())
        bg = blend(bg, withOpacity(t.onPrimary, 0.08));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(box, kPrimaryRadius, kPrimaryRadius);
    if (hasFocus()) {
        p.setPen(QPen(withOpacity(t.onPrimary, 0.6), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(3, 3, -3, -3), kPrimaryRadius - 3, kPrimaryRadius - 3);
    }

    const bool hasIcon = !icon().isNull();
    // A widget 200 wide has a box of 197, which leaves 173 for the text, or 143 beside an icon.
    qreal room = box.width() - 2 * 12 - (hasIcon ? kPrimaryIconSize + kIconGap : 0);
    const QFont font = fitFontToWidth(t.titleLarge, text(), room);
    const qreal textW = QFontMetricsF(font).horizontalAdvance(text());
    const qreal contentW = textW + (hasIcon ? kPrimaryIconSize + kIconGap : 0);
    // Icon and text are centred as one block, so x is the left edge of the pair.
    qreal x = box.center().x() - contentW / 2;
    if (hasIcon) {
        const QPixmap pm = tintedPixmap(icon(), kPrimaryIconSize, t.card, devicePixelRatioF());
        p.drawPixmap(QPointF(x, box.center().y() - kPrimaryIconSize / 2.0), pm);
        x += kPrimaryIconSize + kIconGap;
    }
    p.setFont(font);
    p.setPen(t.onPrimary);
    p.drawText(QRectF(x, box.top(), textW + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
