#pragma once
// The circular theme reveal. The overlay keeps a picture of the application
// as last drawn before each theme change; on a switch it lays that picture
// over the window and grows (to light) or shrinks (to dark) a circle centred
// on the button, over 600 ms.
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <QCoro/QCoroTask>

class CircularRevealOverlay;

class ThemeSwitcherController
{
public:
    static ThemeSwitcherController &instance();
    // Plays the reveal on the registered overlay (if any) and waits for it.
    QCoro::Task<> trigger(bool toDark, QPoint centre);
    void registerOverlay(CircularRevealOverlay *overlay) { m_overlay = overlay; }
    void _unregister(CircularRevealOverlay *overlay);
    CircularRevealOverlay *overlay() const { return m_overlay.data(); }

private:
    QPointer<CircularRevealOverlay> m_overlay;
};

// Wraps the whole application; `app` fills it.
class CircularRevealOverlay : public QWidget
{
    Q_OBJECT
public:
    static constexpr int durationMs = 600;
    static constexpr int settleMs = 32;

    explicit CircularRevealOverlay(QWidget *app, QWidget *parent = nullptr);
    ~CircularRevealOverlay() override;

    QCoro::Task<> trigger(bool toDark, QPoint centre);
    bool isAnimating() const { return m_animating; }
    // The largest distance from `centre` to a corner of `area`.
    static double maxRadius(const QRectF &area, QPointF centre);
    QWidget *application() const { return m_app; }

    // For the screenshot tool: show a frozen frame of a reveal.
    void showFrame(bool toDark, QPoint centre, double value, const QPixmap &oldPicture);

signals:
    void revealStarted();
    void revealFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Layer;
    void keepPicture();

    QWidget *m_app;
    Layer *m_layer;
    QVariantAnimation m_animation;
    QPixmap m_lastFrame; // the application before the latest theme change
    QPixmap m_picture; // shown during a reveal
    QPoint m_centre;
    bool m_animating = false;
    bool m_toDark = false;
    double m_value = 0;
};
