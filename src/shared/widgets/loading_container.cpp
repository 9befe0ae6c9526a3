/*
 * Covers its parent with a half-transparent layer and a turning arc. An event filter on the parent
 * keeps the two the same size, and the animation runs only between show and hide, so a hidden
 * layer causes no repaints.
 */
#include "shared/widgets/loading_container.h"

#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

LoadingContainer::LoadingContainer(QWidget *parent)
    : QWidget(parent)
{
    // Swallows clicks meant for the screen underneath.
    setAttribute(Qt::WA_NoMousePropagation);
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1100);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toReal();
        update();
    });
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
        raise();
    }
    followTheme(this);
}

bool LoadingContainer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void LoadingContainer::showEvent(QShowEvent *)
{
    // Siblings created after this layer would otherwise lie above it.
    raise();
    m_spin->start();
}

void LoadingContainer::hideEvent(QHideEvent *) { m_spin->stop(); }

void LoadingContainer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 128));
    const qreal r = 18;
    const QRectF ring(rect().center().x() - r, rect().center().y() - r, 2 * r, 2 * r);
    QPen pen(WidgetTheme::current().primary, 4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // The arc breathes between a short and a long sweep as it turns.
    const qreal sweep = 60 + 200 * std::abs(std::sin(m_angle * M_PI / 360.0));
    // drawArc counts in sixteenths of a degree, counter-clockwise, so the minus sign turns the arc
    // clockwise. The sweep is 60 degrees at angle 0, 260 at 180 and 60 again at 360, which makes
    // the loop seamless.
    p.drawArc(ring, int(-m_angle * 16), int(sweep * 16));
}
