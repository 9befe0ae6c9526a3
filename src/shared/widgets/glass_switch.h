#pragma once
// A switch that shows the value its owner gives it: a tap asks the owner
// (through the action) for the opposite value, and the knob moves only when
// the owner sets it.
#include <QWidget>
#include <functional>

class QVariantAnimation;

class GlassSwitch : public QWidget
{
    Q_OBJECT
public:
    GlassSwitch(bool value, std::function<void(bool)> onChanged, QWidget *parent = nullptr);

    bool value() const { return m_value; }
    void setValue(bool value);
    void setAction(std::function<void(bool)> onChanged) { m_onChanged = std::move(onChanged); }
    QSize sizeHint() const override { return {62, 38}; }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void animateTo(bool value);

    bool m_value;
    std::function<void(bool)> m_onChanged;
    qreal m_knob; // 0 at the left end, 1 at the right end (may overshoot)
    qreal m_tone; // 0 off colours, 1 on colours
    qreal m_mark; // size of the check mark, 0..1
    QVariantAnimation *m_knobAnim;
    QVariantAnimation *m_toneAnim;
    QVariantAnimation *m_markAnim;
};
