/*
 * Draws the feedback shown while the order history is pulled to sync: a hint with a progress ring
 * during the drag, then a card with an animated orb. PullArea::follow() is the way in: it takes
 * state and height from the controller, picks the hint, the card or neither, and ends in place().
 * The switch animations write m_presence and call place() on each step, which sets opacity, scale
 * and geometry together. Both children lay themselves out at natural size and divide their real
 * size by the scale they were given, so scale and geometry have to change as a pair. With reduced
 * motion the orb stands still and switches are immediate.
 */
#include "views/Home/order/history/history_sync_card.h"

#include "shared/localization/localization.h"
#include "shared/motion_preference.h"
#include "shared/widgets/widget_theme.h"
#include "shared/icons/icon.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>
#include <cmath>

namespace {

// A blurred disc: a radial falloff from `color` to transparent, the blur
// `sigma` wide around the rim.
void blurredCircle(QPainter &p, QPointF centre, double radius, double sigma, const QColor &color)
{
    // With radius 40 and sigma 5, outer is 50 and inner is (40 - 5) / 50 = 0.7: solid colour up to
    // 35, then a fade that ends at 50.
    const double outer = radius + 2 * sigma;
    QRadialGradient g(centre, outer);
    // Kept at 0 or above, because a sigma larger than the radius would give a negative gradient
    // stop.
    const double inner = std::max(0.0, (radius - sigma) / outer);
    g.setColorAt(0, color);
    g.setColorAt(inner, color);
    // Ends on the same colour with no alpha, so only the opacity changes across the rim.
    QColor clear = color;
    clear.setAlpha(0);
    g.setColorAt(1, clear);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, outer, outer);
}

// Shared by sizeHint() and paintEvent(), so the width measured is the width drawn.
QFont cardFont()
{
    QFont f = WidgetTheme::current().bodyLarge;
    f.setWeight(QFont::ExtraBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    return f;
}

// An alert event lets assistive technology report the card, which appears without taking the
// focus.
void announce(QWidget *widget)
{
    QAccessibleEvent event(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void paintThinkingOrb(QPainter &p, const QRectF &box, double t, bool dark)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = box.center();
    // The inset leaves room for the halo. In a 50 pixel box r is 17, and the light halo reaches
    // 0.94 * 17 + 2 * 5, about 26, next to a half width of 25.
    const double r = box.width() / 2 - 8;
    const double a = 2 * M_PI * t;
    const QColor primary = dark ? QColor(0x90CAF9) : QColor(0x1976D2);

    // Halo.
    QColor halo = primary;
    halo.setAlphaF(0.35);
    blurredCircle(p, c, 0.94 * r, dark ? 7 : 5, halo);

    // Body.
    QRadialGradient body(c + QPointF(-0.25 * r, -0.3 * r), 2.1 * r);
    body.setColorAt(0, primary.lighter(140));
    body.setColorAt(1, primary.darker(dark ? 160 : 130));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(c, r, r);

    // Blobs, inside the body only.
    QPainterPath clip;
    clip.addEllipse(c, r, r);
    // The clip stays set until restore(), so the highlight drawn last is cut at the rim as well.
    p.setClipPath(clip);
    const QColor blobColors[3] = {QColor(0x7C4DFF), QColor(0x00BCD4), QColor(0xFF4081)};
    for (int i = 0; i < 3; ++i) {
        // The three blobs start a third of a turn apart. Their radii are 0.82, 0.74 and 0.66 of r
        // and their distances from the centre 0.22, 0.26 and 0.30 of r, so each is smaller and
        // swings wider than the one before.
        const double radius = (0.82 - 0.08 * i) * r;
        const double theta = 2 * M_PI * i / 3 + a;
        const double reach = (0.22 + 0.04 * i) * r;
        const QPointF centre = c + QPointF(reach * std::cos(theta), reach * std::sin(1.17 * theta));
        QRadialGradient g(centre, radius);
        QColor col = blobColors[i];
        col.setAlphaF(0.55);
        g.setColorAt(0, col);
        col.setAlpha(0);
        g.setColorAt(1, col);
        p.setBrush(g);
        p.drawEllipse(centre, radius, radius);
    }

    // Highlight.
    QColor white(Qt::white);
    white.setAlphaF(dark ? 0.48 : 0.38);
    // The two axes run at different rates, so the spot wanders, at most 0.2 r from the centre
    // along each.
    blurredCircle(p, c + QPointF(0.2 * r * std::sin(0.7 * a), 0.2 * r * std::cos(0.9 * a)), 0.34 * r, 7, white);
    p.restore();
}

// ---- HistorySyncCard ----------------------------------------------------------

HistorySyncCard::HistorySyncCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("historySyncCard"));
    // Runs without end and moves m_t from 0 to 1 in each round. It is not started here:
    // applyMotion() does that once the card is visible.
    m_loop = new QVariantAnimation(this);
    m_loop->setStartValue(0.0);
    m_loop->setEndValue(1.0);
    m_loop->setDuration(kLoopMs);
    m_loop->setLoopCount(-1);
    connect(m_loop, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_t = v.toDouble();
        update();
    });
    connect(&MotionPreference::instance(), &MotionPreference::changed, this, [this] { applyMotion(); });
    // A new language changes the text and a new theme may change the font, so the size hint has to
    // be asked for again along with the repaint.
    followThemeAndLanguage(this, [this] {
        setAccessibleName(text());
        updateGeometry();
        update();
    });
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString HistorySyncCard::text() const { return tx(QStringLiteral("lookingForUpdates")); }

bool HistorySyncCard::animating() const { return m_loop->state() == QAbstractAnimation::Running; }

QSize HistorySyncCard::sizeHint() const
{
    // The width allows 86 pixels besides the text. paintEvent() uses 58 up to the orb's right edge
    // and 16 around the text, which leaves the text 12 to spare.
    return {50 + 12 + QFontMetrics(cardFont()).horizontalAdvance(text()) + 24, 58};
}

void HistorySyncCard::applyMotion()
{
    // A hidden card or reduced motion gets the fixed frame kStillT. Otherwise the loop is started
    // only if it is not running, so a repeated call does not throw it back to its beginning.
    if (!isVisible() || MotionPreference::instance().reducedMotion()) {
        m_loop->stop();
        m_t = kStillT;
    } else if (!animating()) {
        m_loop->start();
    }
    update();
}

void HistorySyncCard::showEvent(QShowEvent *)
{
    // Qt marks the widget visible before this event, which applyMotion() relies on to start the
    // loop.
    applyMotion();
    announce(this);
}

// A hidden card needs no frames; showEvent() starts the loop again.
void HistorySyncCard::hideEvent(QHideEvent *) { m_loop->stop(); }

void HistorySyncCard::setContentScale(double scale)
{
    // place() calls this on every animation step, so an unchanged scale must not cause a repaint.
    if (qFuzzyCompare(m_scale, scale))
        return;
    m_scale = scale;
    update();
}

void HistorySyncCard::paintEvent(QPaintEvent *)
{
    const WidgetTheme &theme = WidgetTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Laid out at the unscaled size, then drawn scaled into the widget.
    p.scale(m_scale, m_scale);
    // Undoes the painter's scale: a widget 100 pixels wide at scale 0.5 is laid out as 200 units
    // wide.
    const QSizeF box = QSizeF(size()) / m_scale;
    // Half a unit inwards, so the one-unit border lies inside the widget and is not cut at its
    // edge.
    const QRectF frame = QRectF(QPointF(), box).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme.divider, 1));
    p.setBrush(theme.card);
    p.drawRoundedRect(frame, 14, 14);

    const QRectF orb(8, (box.height() - 50) / 2.0, 50, 50);
    paintThinkingOrb(p, orb, m_t, theme.dark);

    const QFont font = cardFont();
    p.setFont(font);
    const QRectF textBox(orb.right() + 8, 0, box.width() - orb.right() - 16, box.height());
    const QString label = text();
    if (!sweeping()) {
        p.setPen(theme.onSurface);
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, label);
        return;
    }
    // The light sweep: base, highlight, base across the text's box, whose x
    // runs from -1 (left) to 1 (right).
    const QRectF used = QFontMetricsF(font).boundingRect(textBox, Qt::AlignVCenter | Qt::AlignLeft, label);
    auto toX = [&](double unit) { return used.left() + (unit + 1) / 2 * used.width(); };
    // The band is 1.4 units wide. At m_t 0 it spans -2.4 to -1.0 and at m_t 1 it spans 1.4 to 2.8,
    // both outside the text, so the jump back to the start of the loop does not show.
    QLinearGradient sweep(QPointF(toX(3.8 * m_t - 2.4), 0), QPointF(toX(3.8 * m_t - 1.0), 0));
    const QColor base = theme.onSurface;
    const QColor highlight = theme.dark ? QColor(0xBBDEFB) : QColor(0x42A5F5);
    sweep.setColorAt(0, base);
    sweep.setColorAt(0.5, highlight);
    sweep.setColorAt(1, base);
    p.save();
    // Grows by 1.8 % at the middle of the loop and is back at 1 at both ends, so the size does not
    // jump either.
    const double scale = 1 + 0.018 * std::sin(M_PI * m_t);
    const QPointF anchor(used.left(), used.center().y());
    // Scales about the middle of the text's left edge, which therefore stays in place beside the
    // orb.
    p.translate(anchor);
    p.scale(scale, scale);
    p.translate(-anchor);
    p.setPen(QPen(QBrush(sweep), 1));
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, label);
    p.restore();
}

// ---- PullToSyncHint -----------------------------------------------------------

PullToSyncHint::PullToSyncHint(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pullToSyncHint"));
    m_ringAnimation = new QVariantAnimation(this);
    m_ringAnimation->setDuration(90);
    m_ringAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_ringAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_ring = v.toDouble();
        update();
    });
    followThemeAndLanguage(this, [this] { update(); });
    setAccessibleName(tx(QStringLiteral("pullToSync")));
}

void PullToSyncHint::setProgress(double progress)
{
    const QString value = QString::number(qRound(progress * 100)) + QLatin1Char('%');
    setAccessibleName(tx(QStringLiteral("pullToSync")));
    // A progress of 0.456 reads "46%". The event goes out only when that text changes, so small
    // movements of the drag do not flood a screen reader.
    if (accessibleDescription() != value) {
        setAccessibleDescription(value);
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
    m_ringAnimation->stop();
    // Nobody sees a hidden ring, so it takes the new value without an animation.
    if (!isVisible()) {
        m_ring = progress;
        update();
        return;
    }
    // Starts from where the ring stands now, so quick updates follow on from each other. This must
    // be read before m_ring is overwritten below.
    m_ringAnimation->setStartValue(m_ring);
    m_ringAnimation->setEndValue(progress);
    m_ringAnimation->start();
    // The last value counts at once for readers of the ring.
    m_ring = progress;
}

QSize PullToSyncHint::sizeHint() const
{
    QFont f = WidgetTheme::current().bodyLarge;
    f.setBold(true);
    const QFontMetrics metrics(f);
    // The ring ends at 32 and the text starts at 42, so the 54 pixels added here leave the text 12
    // to spare.
    return {36 + 10 + metrics.horizontalAdvance(tx(QStringLiteral("pullToSync"))) + 8, std::max(32, metrics.height())};
}

void PullToSyncHint::setContentScale(double scale)
{
    if (qFuzzyCompare(m_scale, scale))
        return;
    m_scale = scale;
    update();
}

void PullToSyncHint::paintEvent(QPaintEvent *)
{
    const WidgetTheme &theme = WidgetTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(m_scale, m_scale);
    const QSizeF box = QSizeF(size()) / m_scale;
    const QRectF ring(4, (box.height() - 28) / 2.0, 28, 28);
    p.setPen(QPen(withOpacity(theme.primary, 0.15), 3));
    p.drawEllipse(ring);
    p.setPen(QPen(theme.primary, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, from three o'clock and counterclockwise. The arc
    // therefore starts at the top and the minus sign turns it clockwise: m_ring 0.25 gives -1440,
    // a quarter turn.
    p.drawArc(ring, 90 * 16, -int(360 * 16 * m_ring));
    icons::icon(QStringLiteral("keyboard_arrow_down"), theme.primary, 16)
        .paint(&p, ring.center().x() - 8, ring.center().y() - 8, 16, 16);
    // Must stay the same bold font that sizeHint() measures.
    QFont f = theme.bodyLarge;
    f.setBold(true);
    p.setFont(f);
    p.setPen(theme.onSurface);
    p.drawText(QRectF(ring.right() + 10, 0, box.width() - ring.right() - 10, box.height()),
               Qt::AlignVCenter | Qt::AlignLeft, tx(QStringLiteral("pullToSync")));
}

// ---- PullArea -----------------------------------------------------------------

PullArea::PullArea(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pullArea"));
    m_hint = new PullToSyncHint(this);
    m_card = new HistorySyncCard(this);
    for (QWidget *w : {static_cast<QWidget *>(m_hint), static_cast<QWidget *>(m_card)}) {
        // place() fades each child through this effect, which belongs to the child.
        w->setGraphicsEffect(new QGraphicsOpacityEffect(w));
        w->hide();
    }
    // Index 0 is the hint and index 1 the card, in m_switch, m_presence and m_shown alike.
    for (int i = 0; i < 2; ++i) {
        m_switch[i] = new QVariantAnimation(this);
        connect(m_switch[i], &QVariantAnimation::valueChanged, this, [this, i](const QVariant &v) {
            m_presence[i] = v.toDouble();
            place();
        });
        connect(m_switch[i], &QVariantAnimation::finished, this, [this, i] {
            QWidget *w = i == 0 ? static_cast<QWidget *>(m_hint) : static_cast<QWidget *>(m_card);
            // Compares with m_shown when the fade ends, so a widget called back in the meantime
            // stays visible.
            w->setVisible(m_shown == i);
        });
    }
    // Takes no room until follow() gives it a height.
    setFixedHeight(0);
}

void PullArea::switchTo(int shown)
{
    // `shown` is 0 for the hint, 1 for the card and -1 for neither. A repeated value leaves a
    // running fade alone.
    if (shown == m_shown)
        return;
    const bool motion = !MotionPreference::instance().reducedMotion() && isVisible();
    m_shown = shown;
    // The one coming fades in and grows from 0.92 in 240 ms (cubic ease-out),
    // the one going fades out and shrinks in 180 ms (cubic ease-in).
    for (int i = 0; i < 2; ++i) {
        QWidget *w = i == 0 ? static_cast<QWidget *>(m_hint) : static_cast<QWidget *>(m_card);
        const bool coming = i == shown;
        m_switch[i]->stop();
        // Without motion the presence is set directly and no animation step calls place(), so the
        // caller has to; follow() does.
        if (!motion) {
            m_presence[i] = coming ? 1 : 0;
            w->setVisible(coming);
            continue;
        }
        if (coming)
            w->show();
        // Starts from the present value: a fade turned back at 0.4 goes on from 0.4 instead of
        // jumping to an end.
        m_switch[i]->setStartValue(m_presence[i]);
        m_switch[i]->setEndValue(coming ? 1.0 : 0.0);
        m_switch[i]->setDuration(coming ? 240 : 180);
        m_switch[i]->setEasingCurve(coming ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
        // A widget that is leaving but already hidden has nothing to fade, so its presence drops
        // to 0 at once.
        if (coming || w->isVisible())
            m_switch[i]->start();
        else
            m_presence[i] = 0;
    }
}

void PullArea::follow(const PullController &controller)
{
    m_state = controller.state();
    const bool pulling = m_state == PullState::Drag;
    // Outside a drag the metrics are those of the held height, so the card keeps its look while
    // the area's own height changes.
    m_metrics = pulling ? pullMetrics(controller.distance()) : pullMetrics(kPullHeldHeight);
    setFixedHeight(int(std::round(controller.height())));
    const bool card = m_state == PullState::Armed || m_state == PullState::Refresh || m_state == PullState::Done;
    switchTo(pulling ? 0 : card ? 1 : -1);
    // Updated during the drag only, so the ring keeps its last value while the hint fades out.
    if (pulling)
        m_hint->setProgress(m_metrics.progress);
    // Needed even when the height is unchanged, since no resize event comes then but the metrics
    // or the presence may differ.
    place();
}

void PullArea::resizeEvent(QResizeEvent *) { place(); }

void PullArea::place()
{
    // Content scaled about the area's centre and faded and scaled further
    // while it switches. It is drawn scaled, never cut: where the area is
    // lower or narrower than the content so scaled, it shrinks to fit.
    for (int i = 0; i < 2; ++i) {
        QWidget *w = i == 0 ? static_cast<QWidget *>(m_hint) : static_cast<QWidget *>(m_card);
        const double presence = m_presence[i];
        if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect()))
            fade->setOpacity(m_metrics.opacity * presence);
        const QSize natural = w->sizeHint();
        // Presence 0 gives 0.92 of the pull's scale and presence 1 gives all of it.
        double scale = m_metrics.scale * (0.92 + 0.08 * presence);
        // An empty size hint would mean a division by zero. Content of 200 by 58 in an area of 300
        // by 29 gets the smallest of 1, 1.5 and 0.5, and is drawn at 100 by 29.
        if (!natural.isEmpty())
            scale = std::min({scale, width() / double(natural.width()), height() / double(natural.height())});
        // An area of height 0 would give scale 0, and both paint events divide by the scale.
        scale = std::max(scale, 0.01);
        if (i == 0)
            m_hint->setContentScale(scale);
        else
            m_card->setContentScale(scale);
        const QSizeF scaled(natural.width() * scale, natural.height() * scale);
        const QPointF topLeft((width() - scaled.width()) / 2, (height() - scaled.height()) / 2);
        // Rounding to whole pixels goes outwards, so the result is cut back to the area.
        w->setGeometry(QRectF(topLeft, scaled).toAlignedRect().intersected(rect()));
    }
}

// The area has nothing of its own to paint; the hint and the card draw themselves.
void PullArea::paintEvent(QPaintEvent *) {}
