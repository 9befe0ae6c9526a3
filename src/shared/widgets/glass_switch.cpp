/*
 * Paints an on/off switch whose stored value changes only through setValue. A click or key press
 * passes the opposite value to the action and changes nothing itself; if the owner then calls
 * setValue, three animations move the knob, the colours and the check mark towards the new state.
 * Each animation writes its own member and requests a repaint, and paintEvent draws from those
 * members instead of the boolean.
 */
#include "shared/widgets/glass_switch.h"

#include "platform/clock.h"
#include "shared/icons/icon.h"
#include "shared/widgets/paint_helpers.h"
#include "shared/widgets/widget_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

using namespace std::chrono_literals;

namespace {
constexpr qreal kTrackW = 56;
constexpr qreal kTrackH = 32;
constexpr qreal kKnob = 24;
constexpr qreal kInset = 2; // gap between knob and track end (inside the border)

// The lambda keeps a reference to `target`, so that variable must live as long as the connection.
// Here it is a member of `w`, the connection's context object, and the two go together.
QVariantAnimation *makeAnimation(QObject *owner, QEasingCurve curve, qreal &target, QWidget *w)
{
    auto *a = new QVariantAnimation(owner);
    a->setEasingCurve(curve);
    QObject::connect(a, &QVariantAnimation::valueChanged, w, [&target, w](const QVariant &v) {
        target = v.toReal();
        w->update();
    });
    return a;
}

void run(QVariantAnimation *a, qreal from, qreal to, std::chrono::milliseconds duration)
{
    // Callers pass the value currently drawn as `from`, so a switch reversed halfway, say at 0.4,
    // turns back from 0.4 without jumping to an end.
    a->stop();
    a->setDuration(int(Clock::scaled(duration).count()));
    a->setStartValue(from);
    a->setEndValue(to);
    a->start();
}
} // namespace

GlassSwitch::GlassSwitch(bool value, std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_onChanged(std::move(onChanged))
    , m_knob(value ? 1 : 0)
    , m_tone(value ? 1 : 0)
    , m_mark(value ? 1 : 0)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_knobAnim = makeAnimation(this, QEasingCurve::OutBack, m_knob, this);
    m_toneAnim = makeAnimation(this, QEasingCurve::InOutCubic, m_tone, this);
    m_markAnim = makeAnimation(this, QEasingCurve::InOutCubic, m_mark, this);
    followTheme(this);
}

void GlassSwitch::setValue(bool value)
{
    // An owner may repeat the current value freely: a running animation is not restarted.
    if (value == m_value)
        return;
    m_value = value;
    animateTo(value);
}

void GlassSwitch::animateTo(bool value)
{
    const qreal end = value ? 1.0 : 0.0;
    run(m_knobAnim, m_knob, end, 300ms);
    run(m_toneAnim, m_tone, end, 300ms);
    run(m_markAnim, m_mark, end, 200ms);
}

// Accepting the press makes this widget the mouse grabber, so the matching release arrives here;
// QWidget's default handler would ignore the press and pass it to the parent.
void GlassSwitch::mousePressEvent(QMouseEvent *event) { event->accept(); }

void GlassSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the widget cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onChanged)
        m_onChanged(!m_value);
}

void GlassSwitch::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && m_onChanged)
        m_onChanged(!m_value);
    else
        QWidget::keyPressEvent(event);
}

void GlassSwitch::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void GlassSwitch::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void GlassSwitch::paintEvent(QPaintEvent *)
{
    const WidgetTheme &t = WidgetTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred in the 62 x 38 size hint, the track leaves 3 pixels on each side, just enough for
    // the focus ring: 2 pixels out plus half of its 2-pixel pen.
    const QRectF track((width() - kTrackW) / 2, (height() - kTrackH) / 2, kTrackW, kTrackH);
    const qreal r = kTrackH / 2;

    const QColor offTrack = t.dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 13);
    const QColor offBorder = t.dark ? QColor(255, 255, 255, 77) : QColor(0, 0, 0, 31);
    const QColor offKnob = t.dark ? QColor(255, 255, 255, 179) : QColor(Qt::white);
    const qreal tone = std::clamp(m_tone, 0.0, 1.0);

    if (tone > 0) // the glow only exists while on
        paintSoftShadow(p, track, r, withOpacity(t.primary, 0.4 * tone), {0, 0}, 5);
    p.setBrush(mixColors(offTrack, withOpacity(t.primary, 0.3), tone));
    p.setPen(QPen(mixColors(offBorder, withOpacity(t.primary, 0.6), tone), 1.5));
    p.drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), r, r);
    if (hasFocus()) {
        // The focus ring around the track.
        p.setPen(QPen(t.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-2, -2, 2, 2), r + 2, r + 2);
    }

    const qreal left = track.left() + kInset + (kTrackH - kKnob) / 2 - kInset;
    // The knob rests (32 - 24) / 2 = 4 pixels from either end, so it travels 56 - 24 - 8 = 24.
    // m_knob is left unclamped here because the OutBack curve briefly passes the end value.
    const qreal travel = kTrackW - kKnob - 2 * ((kTrackH - kKnob) / 2);
    const QRectF knob(left + travel * m_knob, track.top() + (kTrackH - kKnob) / 2, kKnob, kKnob);
    paintSoftShadow(p, knob, kKnob / 2, QColor(0, 0, 0, 60), {0, 1}, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(mixColors(offKnob, t.primary, tone));
    p.drawEllipse(knob);

    if (m_mark > 0.01) {
        const qreal size = 14 * std::clamp(m_mark, 0.0, 1.0);
        const QColor mark = t.dark ? QColor(0, 0, 0, 222) : QColor(Qt::white);
        icons::paint(p, QStringLiteral("check"),
                     QRectF(knob.center().x() - size / 2, knob.center().y() - size / 2, size, size), mark);
    }
}
