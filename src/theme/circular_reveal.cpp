/*
 * Shows a theme switch as a circle: a picture of the old look lies over the application, which is
 * already restyled, and is clipped away. keepPicture() grabs the picture when the theme is about
 * to change, and trigger() uses it up, waits a moment and runs the animation. The theme therefore
 * has to be set before trigger() is called. The layer holds no state and paints from the overlay's
 * fields.
 */
#include "theme/circular_reveal.h"

#include "platform/async.h"
#include "platform/clock.h"
#include "theme/app_themes.h"

#include <QCoro/QCoroSignal>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

ThemeSwitcherController &ThemeSwitcherController::instance()
{
    static ThemeSwitcherController controller;
    return controller;
}

QCoro::Task<> ThemeSwitcherController::trigger(bool toDark, QPoint centre)
{
    // The guarded pointer is null when no overlay is registered or it has been destroyed; the task
    // then ends at once.
    if (QPointer<CircularRevealOverlay> overlay = m_overlay)
        co_await overlay->trigger(toDark, centre);
}

void ThemeSwitcherController::_unregister(CircularRevealOverlay *overlay)
{
    // The comparison keeps an overlay that goes away from clearing the entry of another one.
    if (m_overlay == overlay)
        m_overlay = nullptr;
}

// Paints the old picture, clipped by the circle, above the live application.
class CircularRevealOverlay::Layer : public QWidget
{
public:
    explicit Layer(CircularRevealOverlay *owner)
        : QWidget(owner)
        , m_owner(owner)
    {
        // Clicks pass through to the live application during the reveal.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QPixmap &picture = m_owner->m_picture;
        if (picture.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF area = rect();
        const QPointF centre = m_owner->m_centre;
        const double radius = maxRadius(area, centre);
        QPainterPath circle;
        QPainterPath shape;
        if (m_owner->m_toDark) {
            // The old light picture shrinks into the button.
            const double r = (1.0 - m_owner->m_value) * radius;
            // At value 0 the circle reaches the farthest corner and the old picture covers
            // everything; at 1 it is gone. With a radius of 400 and a value of 0.25, r is 300.
            shape.addEllipse(centre, r, r);
        } else {
            // The new light theme grows out of the button: the old picture
            // stays outside the circle.
            const double r = m_owner->m_value * radius;
            shape.addRect(area);
            circle.addEllipse(centre, r, r);
            shape = shape.subtracted(circle);
        }
        // The picture covers the overlay, centred.
        const QSizeF logical = QSizeF(picture.size()) / picture.devicePixelRatio();
        // The larger ratio fills the area and lets the rest overhang. A picture of 400 by 300 on
        // an area of 400 by 400 is scaled by 1.33 to a width of 533, and the offset of about -67
        // centres it.
        const double scale = qMax(area.width() / logical.width(), area.height() / logical.height());
        QTransform t;
        t.translate((area.width() - logical.width() * scale) / 2, (area.height() - logical.height() * scale) / 2);
        t.scale(scale / picture.devicePixelRatio(), scale / picture.devicePixelRatio());
        QBrush brush(picture);
        brush.setTransform(t);
        p.fillPath(shape, brush); // a filled path keeps the edge anti-aliased
    }

private:
    CircularRevealOverlay *m_owner;
};

CircularRevealOverlay::CircularRevealOverlay(QWidget *app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
{
    // The application is made a child before the layer is created, so the layer is stacked above
    // it.
    app->setParent(this);
    m_layer = new Layer(this);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    // This curve stays within 0..1; one that overshoots would give a negative radius.
    m_animation.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_value = v.toDouble();
        m_layer->update();
    });
    // The state is reset before revealFinished goes out, so whoever waits for it can start the
    // next reveal.
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        m_picture = QPixmap();
        m_animating = false;
        m_layer->hide();
        m_value = 0;
        emit revealFinished();
    });
    connect(&appThemeNotifier(), &AppThemeNotifier::aboutToChange, this, &CircularRevealOverlay::keepPicture);
    ThemeSwitcherController::instance().registerOverlay(this);
}

CircularRevealOverlay::~CircularRevealOverlay()
{
    ThemeSwitcherController::instance()._unregister(this);
    m_animation.stop();
}

void CircularRevealOverlay::keepPicture()
{
    // During a reveal the picture of the first switch stays.
    if (!m_animating && isVisible())
        m_lastFrame = m_app->grab();
}

// The distance to the farthest corner, so the full circle covers the whole area. From a corner of
// a 300 by 400 area it is 500.
double CircularRevealOverlay::maxRadius(const QRectF &area, QPointF centre)
{
    double best = 0;
    for (const QPointF corner : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()})
        best = qMax(best, std::hypot(corner.x() - centre.x(), corner.y() - centre.y()));
    return best;
}

QCoro::Task<> CircularRevealOverlay::trigger(bool toDark, QPoint centre)
{
    if (m_animating)
        co_return;
    if (m_lastFrame.isNull())
        co_return; // nothing drawn yet: the theme changes without a reveal
    m_picture = m_lastFrame;
    // A picture serves one reveal; another trigger() without a new theme change finds none and
    // returns.
    m_lastFrame = QPixmap();
    m_centre = centre;
    m_toDark = toDark;
    // Set before the wait below, so that a second trigger() or theme change in the meantime leaves
    // this picture alone.
    m_animating = true;
    m_value = 0;
    m_layer->setGeometry(rect());
    m_layer->show();
    m_layer->raise();
    m_layer->update();
    emit revealStarted();
    // The overlay may be destroyed during the delay, and its members must not be touched after
    // that.
    QPointer<CircularRevealOverlay> self(this);
    co_await async::delay(std::chrono::milliseconds(settleMs));
    if (!self)
        co_return;
    // At least 1 ms: an animation of zero length ends inside start(), and revealFinished would be
    // gone before the last line waits for it.
    m_animation.setDuration(
        static_cast<int>(qMax<qint64>(1, Clock::scaled(std::chrono::milliseconds(durationMs)).count())));
    m_animation.start();
    co_await qCoro(this, &CircularRevealOverlay::revealFinished);
}

// Puts up one still frame without the animation; the layer stays visible afterwards.
void CircularRevealOverlay::showFrame(bool toDark, QPoint centre, double value, const QPixmap &oldPicture)
{
    m_picture = oldPicture;
    m_centre = centre;
    m_toDark = toDark;
    m_value = value;
    m_layer->setGeometry(rect());
    m_layer->show();
    m_layer->raise();
}

void CircularRevealOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the two children, so both are fitted to the overlay by hand.
    m_app->setGeometry(rect());
    m_layer->setGeometry(rect());
}
