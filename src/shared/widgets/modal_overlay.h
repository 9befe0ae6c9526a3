#pragma once
// A dialog drawn inside the window: a dimmed backdrop over everything and a
// centred card holding the content. Clicks on the backdrop do nothing, Tab
// stays inside the card, and the screens beneath get no keys while it is open.
// Enter presses the focused button, else the card's default button. A dialog
// opened for a screen goes away with that screen.
#include <QPointer>
#include <QWidget>
#include <functional>

class ModalOverlay : public QWidget
{
    Q_OBJECT
public:
    // Covers the window of `context`; takes ownership of `content`.
    ModalOverlay(QWidget *context, QWidget *content, int cardWidth);

    // Escape runs `onEscape` (nothing by default: the dialog stays).
    void setEscapeAction(std::function<void()> onEscape) { m_onEscape = std::move(onEscape); }
    void open();
    // Removes the dialog (later, so a button may close its own dialog).
    void dismiss();
    bool isDismissed() const { return m_dismissed; }
    QWidget *content() const { return m_content; }
    QWidget *card() const { return m_card; }

    // Dialogs now open over `window`, the newest last.
    static QList<ModalOverlay *> openOn(QWidget *window);

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void fitToWindow();

    QWidget *m_content;
    QWidget *m_card;
    QPointer<QWidget> m_previousFocus;
    std::function<void()> m_onEscape;
    bool m_dismissed = false;
};
