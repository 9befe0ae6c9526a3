#include "shared/widgets/animated_action_button.h"

#include "platform/clock.h"
#include "shared/icons/icon.h"
#include "shared/widgets/widget_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

using namespace std::chrono_literals;

namespace {
constexpr qreal kActionRadius = 12;
}

AnimatedActionButton::AnimatedActionButton(const QIcon &icon, const QString &tooltip, std::function<void()> action,
                                           QWidget *parent)
    : AnimatedActionButton(icon, tooltip, std::move(action), Options{}, parent)
{}

AnimatedActionButton::AnimatedActionButton(const QIcon &icon, const QString &tooltip, std::function<void()> action,
                                           const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_action(std::move(action))
    , m_options(options)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    // Keyboard users reach it with Tab and press it with Space or Enter.
    // (a click leaves the focus where it was, in the search field).
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setCursor(m_action ? Qt::PointingHandCursor : Qt::ArrowCursor);

    m_press = new QVariantAnimation(this);
    m_press->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_press, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_scale = v.toReal();
        update();
    });
    // One full turn a second, without end; it is motion only, so real time.
    m_turn = new QVariantAnimation(this);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(-360.0);
    m_turn->setDuration(1000);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toReal();
        update();
    });
    followTheme(this);
    setBusy(options.busy);
}

void AnimatedActionButton::setBusy(bool busy)
{
    if (busy == m_busy && (busy == (m_turn->state() == QAbstractAnimation::Running)))
        return;
    m_busy = busy;
    if (busy) {
        m_turn->start();
    } else {
        m_turn->stop();
        m_angle = 0;
    }
    update();
}

void AnimatedActionButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    setCursor(m_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

qreal AnimatedActionButton::drawOpacity() const { return (!m_action && !m_busy) ? 0.5 : 1.0; }

void AnimatedActionButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Square, as high as its place.
    if (width() != height())
        setFixedWidth(height());
}

void AnimatedActionButton::shrink(bool down)
{
    m_press->stop();
    m_press->setDuration(int(Clock::scaled(100ms).count()));
    m_press->setStartValue(m_scale);
    m_press->setEndValue(down ? 0.85 : 1.0);
    m_press->start();
}

void AnimatedActionButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_action)
        return;
    m_pressed = true;
    shrink(true);
}

void AnimatedActionButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    shrink(false);
    // Letting go outside the button cancels the press.
    if (rect().contains(event->position().toPoint()) && m_action)
        m_action();
}

void AnimatedActionButton::keyPressEvent(QKeyEvent *event)
{
    const int k = event->key();
    if ((k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) && !event->isAutoRepeat()) {
        if (m_action)
            m_action();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AnimatedActionButton::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void AnimatedActionButton::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void AnimatedActionButton::paintEvent(QPaintEvent *)
{
    const WidgetTheme &t = WidgetTheme::current();
    QColor bg = m_options.background.value_or(t.primaryContainer.isValid() ? t.primaryContainer : t.primary);
    QColor fg = m_options.iconColor.value_or(t.onPrimaryContainer.isValid() ? t.onPrimaryContainer : t.onPrimary);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(drawOpacity());
    const QPointF c = QRectF(rect()).center();
    p.translate(c);
    p.scale(m_scale, m_scale);
    const qreal side = std::min(width(), height());
    const QRectF box(-side / 2, -side / 2, side, side);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(box, kActionRadius, kActionRadius);
    if (hasFocus()) {
        // The focus ring: the icon colour inside the edge.
        p.setPen(QPen(fg, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), kActionRadius - 2, kActionRadius - 2);
    }

    const int iconSize = int(side * 0.5);
    const QPixmap pm = tintedPixmap(m_icon, iconSize, fg, devicePixelRatioF());
    p.rotate(m_angle);
    p.drawPixmap(QPointF(-iconSize / 2.0, -iconSize / 2.0), pm);
}
