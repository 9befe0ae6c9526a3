#pragma once
// A square icon button that shrinks while pressed and, while busy, turns
// its icon counter-clockwise once a second.
#include <QColor>
#include <QIcon>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

class AnimatedActionButton : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        std::optional<QColor> background;
        std::optional<QColor> iconColor;
        bool busy = false;
    };

    AnimatedActionButton(const QIcon &icon, const QString &tooltip, std::function<void()> action,
                         QWidget *parent = nullptr);
    AnimatedActionButton(const QIcon &icon, const QString &tooltip, std::function<void()> action,
                         const Options &options, QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setAction(std::function<void()> action);
    qreal pressScale() const { return m_scale; }
    qreal turnAngle() const { return m_angle; }
    // 1.0, or 0.5 when it has no action and is not busy.
    qreal drawOpacity() const;

    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void shrink(bool down);

    QIcon m_icon;
    std::function<void()> m_action;
    Options m_options;
    bool m_busy = false;
    bool m_pressed = false;
    qreal m_scale = 1.0;
    qreal m_angle = 0.0;
    QVariantAnimation *m_press;
    QVariantAnimation *m_turn;
};
