#pragma once
// A sheet that rises from the bottom of a window over a dimmed backdrop. It
// is a child of that window, not a window of its own: it covers the screen
// beneath it (its menu button too), and Escape or a click outside its panel
// closes it without a choice. So does the navigator letting go of the screen
// that opened it (a session ended, the screen replaced): the sheet belongs to
// that screen, not to the next one. The sheets built on it fill `column()`.
// While it is open it keeps the keyboard: Tab and Shift+Tab cycle through
// its own entries, no key reaches a widget or a shortcut beneath it (Escape
// there closes it too), and on closing the focus goes back to the widget
// that had it when the sheet opened.
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

class BottomSheet : public QWidget
{
    Q_OBJECT
public:
    // `opener` is the screen that opens the sheet, or a widget on it; the
    // sheet covers its window.
    explicit BottomSheet(QWidget *opener);
    ~BottomSheet() override;

    QWidget *panel() const { return m_panel; }
    bool isFinished() const { return m_done; }
    // Closes the sheet with the chosen entry, -1 for none; only the first call counts.
    void finish(int index);
    // Shows the sheet on top with the keyboard in it (on `first` when given).
    void open(QWidget *first = nullptr);

signals:
    // The chosen entry, or -1 when the sheet closed without a choice.
    void finished(int index);

protected:
    QVBoxLayout *column() const { return m_column; }
    // The panel takes its height from its content, at most two thirds of the window.
    void place();
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The widgets of the sheet that Tab stops at, in the focus chain's order.
    QList<QWidget *> tabStops() const;
    // The first (or last) of them; the sheet itself when it has none.
    QWidget *edgeStop(bool last) const;
    // `w` lies under the sheet: in its window, neither in it nor on a cover raised above it.
    bool isBeneath(const QWidget *w) const;
    // A key sent to a widget beneath the sheet: Escape closes, Tab and
    // Shift+Tab come back into the sheet, the rest goes nowhere.
    void keyFromBeneath(const QKeyEvent *event);
    void keepTheKeyboard(bool keep);

    QWidget *m_panel;
    QVBoxLayout *m_column;
    bool m_done = false;
    bool m_keepsKeyboard = false;
    QPointer<QWidget> m_returnFocus;
};
