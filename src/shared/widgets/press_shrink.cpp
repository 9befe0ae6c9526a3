/*
 * Scales a widget's drawing by watching its mouse events through an event filter. A left press,
 * its release or a cancel sets the held flag and moves one shared scale, either through the
 * animation or at once. Each real change of that scale asks for a repaint, and the drawing then
 * shows the widget's own picture at that size. The filter lets each event through, so the widget
 * still handles its clicks itself.
 */
#include "shared/widgets/press_shrink.h"

#include "platform/clock.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

using namespace std::chrono_literals;

namespace {
constexpr auto kShrinkTime = 200ms;
// The release shows for a moment before the widget grows back.
constexpr auto kReturnDelay = 100ms;
} // namespace

PressShrink *PressShrink::attach(QWidget *widget, qreal pressedScale, std::function<bool()> pressable)
{
    auto *effect = new PressShrink(widget, pressedScale, std::move(pressable));
    widget->setGraphicsEffect(effect);
    return effect;
}

PressShrink::PressShrink(QWidget *widget, qreal pressedScale, std::function<bool()> pressable)
    : QGraphicsEffect(widget)
    , m_widget(widget)
    , m_pressedScale(pressedScale)
    , m_pressable(std::move(pressable))
    , m_animation(new QVariantAnimation(this))
    , m_returnDelay(new QTimer(this))
{
    m_animation->setEasingCurve(QEasingCurve::Linear);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setScale(v.toReal()); });
    m_returnDelay->setSingleShot(true);
    connect(m_returnDelay, &QTimer::timeout, this, [this] { animateTo(1.0); });
    // Seen before the widget's own filters and handlers, which may take the
    // release for themselves.
    widget->installEventFilter(this);
}

void PressShrink::draw(QPainter *painter)
{
    if (qFuzzyCompare(m_scale, 1.0)) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (picture.isNull())
        return;
    const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Read from the last call to the first: the centre moves to the origin, the picture is scaled
    // there and then moved back. At scale 0.9 a widget 100 wide has its edges drawn at 5 and 95.
    painter->translate(centre);
    painter->scale(m_scale, m_scale);
    painter->translate(-centre);
    painter->drawPixmap(offset, picture);
    painter->restore();
}

bool PressShrink::inside(const QEvent *mouseEvent) const
{
    const auto *mouse = static_cast<const QMouseEvent *>(mouseEvent);
    return m_widget->rect().contains(m_widget->mapFromGlobal(mouse->globalPosition()).toPoint());
}

bool PressShrink::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a quick pair as a double click, so without this case that press
    // would not shrink the widget.
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_widget->isEnabled()
            && (!m_pressable || m_pressable()))
            press();
        break;
    case QEvent::MouseMove:
        if (m_held && !inside(event))
            cancel();
        break;
    case QEvent::MouseButtonRelease:
        if (m_held && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            if (inside(event))
                release();
            else
                cancel();
        }
        break;
    case QEvent::Hide:
    case QEvent::EnabledChange:
        // EnabledChange also comes when the widget is enabled, so the state is checked and not the
        // event alone.
        if (m_held && (!m_widget->isVisible() || !m_widget->isEnabled()))
            cancel();
        break;
    default: break;
    }
    return false;
}

void PressShrink::press()
{
    m_held = true;
    // A delay left from the release before would otherwise grow the widget back while it is held
    // again.
    m_returnDelay->stop();
    animateTo(m_pressedScale);
}

void PressShrink::release()
{
    m_held = false;
    m_returnDelay->start(int(Clock::scaled(kReturnDelay).count()));
}

void PressShrink::cancel()
{
    m_held = false;
    m_returnDelay->stop();
    // Stopped before the scale is set, or the next animation step would overwrite it.
    m_animation->stop();
    setScale(1.0);
}

void PressShrink::animateTo(qreal target)
{
    m_animation->stop();
    if (qFuzzyCompare(m_scale, target))
        return;
    const int duration = int(Clock::scaled(kShrinkTime).count());
    if (duration <= 0) {
        setScale(target);
        return;
    }
    m_animation->setDuration(duration);
    // Starts from the scale now shown, so a change of direction does not jump. With unscaled times
    // and a target of 0.9, a release 50 ms after the press turns back at 150 ms from 0.925.
    m_animation->setStartValue(m_scale);
    m_animation->setEndValue(target);
    m_animation->start();
}

void PressShrink::setScale(qreal scale)
{
    if (qFuzzyCompare(m_scale, scale))
        return;
    m_scale = scale;
    update();
}
