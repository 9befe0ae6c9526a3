#pragma once
// The main action button: primary colour, rounded, its text scaled to one
// line. It is active only when enabled and given an action; otherwise it
// shows grey at half opacity and ignores presses.
#include <QAbstractButton>
#include <QIcon>
#include <functional>

class QVariantAnimation;

class ButtonPrimary : public QAbstractButton
{
    Q_OBJECT
public:
    struct Options
    {
        QIcon icon; // drawn in the card colour before the text
        bool fullWidth = true;
        bool enabled = true;
    };

    ButtonPrimary(const QString &text, std::function<void()> action, QWidget *parent = nullptr);
    ButtonPrimary(const QString &text, std::function<void()> action, const Options &options, QWidget *parent = nullptr);

    void setAction(std::function<void()> action);
    void setButtonEnabled(bool enabled);
    void setFullWidth(bool fullWidth);
    bool isActive() const;
    qreal currentOpacity() const { return m_opacity; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refreshActive(bool animate);

    std::function<void()> m_action;
    bool m_enabledFlag = true;
    bool m_fullWidth = true;
    qreal m_opacity = 1.0;
    QVariantAnimation *m_fade = nullptr;
};
