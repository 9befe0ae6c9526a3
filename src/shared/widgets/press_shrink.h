#pragma once
// Draws a widget smaller about its centre while the mouse holds it down: to
// `pressedScale` on the press, back to full size a moment after the release,
// and at once when the press is cancelled (released or dragged outside the
// widget, or the widget hidden or disabled meanwhile). Both changes take
// 200 ms (scaled by the clock's time scale). Only the drawing shrinks: the
// widget keeps its place in the layout and its whole area takes the clicks.
#include <QGraphicsEffect>
#include <functional>

class QTimer;
class QVariantAnimation;

class PressShrink : public QGraphicsEffect
{
    Q_OBJECT
public:
    // Becomes `widget`'s graphics effect (it must have none) and follows its
    // presses. A press shrinks it only while `pressable` says so (by
    // default, while the widget is enabled).
    static PressShrink *attach(QWidget *widget, qreal pressedScale, std::function<bool()> pressable = {});

    qreal scale() const { return m_scale; }
    qreal pressedScale() const { return m_pressedScale; }

protected:
    void draw(QPainter *painter) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PressShrink(QWidget *widget, qreal pressedScale, std::function<bool()> pressable);
    bool inside(const QEvent *mouseEvent) const;
    void press();
    void release();
    void cancel();
    void animateTo(qreal target);
    void setScale(qreal scale);

    QWidget *m_widget;
    qreal m_pressedScale;
    std::function<bool()> m_pressable;
    qreal m_scale = 1.0;
    bool m_held = false;
    QVariantAnimation *m_animation;
    QTimer *m_returnDelay;
};
