#pragma once
// The secondary, full-width action button: card background with a thin
// primary border. Always enabled; a press runs the action.
#include <QAbstractButton>
#include <functional>

class ButtonSecondary : public QAbstractButton
{
    Q_OBJECT
public:
    ButtonSecondary(const QString &text, std::function<void()> action, QWidget *parent = nullptr);
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::function<void()> m_action;
};
