#pragma once
// A dialog drawn inside the window: a dimmed backdrop over everything and a
// centred card holding the content. Clicks on the backdrop do nothing, Tab
// stays inside the card, and the screens beneath get no keys while it is open.
// The keys go to the field the content focused, else to its first field.
// Enter presses the focused button, else the card's default button; the
// Return of a scanner's code answers nothing (`CardScanGuard`). A dialog
// opened for a screen goes away with that screen, and calls nothing of it
// on its way: `dismissed` comes once the screen's destruction is over.
#include <QPointer>
#include <QWidget>
#include <functional>

class QDialog;
class QPushButton;

class ModalOverlay : public QWidget
{
    Q_OBJECT
public:
    // Covers the window of `context`; takes ownership of `content`.
    ModalOverlay(QWidget *context, QWidget *content, int cardWidth);
    ~ModalOverlay() override;

    // Escape runs `onEscape` (nothing by default: the dialog stays).
    void setEscapeAction(std::function<void()> onEscape) { m_onEscape = std::move(onEscape); }
    // A press on the backdrop, outside the card, runs `onTap` (by default
    // such a press does nothing).
    void setTapOutsideAction(std::function<void()> onTap) { m_onTapOutside = std::move(onTap); }
    // The backdrop's black, 0..1 (by default a little darker in the dark theme).
    void setBarrierOpacity(qreal opacity);
    qreal barrierOpacity() const;
    // The card's size from the window's size, in place of its width and
    // its content's height.
    void setCardSize(std::function<QSize(QSize window)> size) { m_cardSize = std::move(size); }
    void setCardMargins(int margin);
    // At open the backdrop and the card fade in over `ms` while the card
    // grows from `fromScale` to its size (not with reduced motion).
    void setEntrance(int ms, qreal fromScale);
    bool entranceRunning() const { return m_veil != nullptr; }
    void open();
    // Removes the dialog (later, so a button may close its own dialog).
    void dismiss();
    bool isDismissed() const { return m_dismissed; }
    QWidget *content() const { return m_content; }
    QWidget *card() const { return m_card; }

    // Dialogs now open over `window`, the newest last.
    static QList<ModalOverlay *> openOn(QWidget *window);

    // Shows `dialog` inside the window of `context` rather than as a window
    // of its own: it becomes the card's content, Escape and a tap outside
    // reject it, and the backdrop goes when the dialog finishes. The dialog
    // stays its owner's to delete; the overlay goes with it (or with
    // `context`). Returns the overlay, already open.
    static ModalOverlay *embed(QDialog *dialog, QWidget *context, int cardWidth,
                               const std::function<void(ModalOverlay *)> &configure = {});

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
    void close(bool destroy);
    void finishClosing(bool destroy);
    // Its context is being destroyed: hides now, and finishes closing once
    // that destruction is over.
    void closeWithContext();
    void startEntrance();
    // The field the content gave the focus to, when it still can take it.
    QWidget *chosenFocus() const;

    QWidget *m_content;
    QWidget *m_card;
    QPointer<QWidget> m_previousFocus;
    QPointer<QWidget> m_contentFocus;
    // The default button as the card opened: a dialog's own buttons stop
    // being its default once the keyboard leaves them for the backdrop.
    QPointer<QPushButton> m_openingDefault;
    std::function<void()> m_onEscape;
    std::function<void()> m_onTapOutside;
    std::function<QSize(QSize)> m_cardSize;
    qreal m_barrierOpacity = -1;
    int m_entranceMs = 0;
    qreal m_entranceScale = 1;
    QPointer<QWidget> m_veil;
    bool m_dismissed = false;
    bool m_closingWithContext = false;
    bool m_fitting = false;
};
