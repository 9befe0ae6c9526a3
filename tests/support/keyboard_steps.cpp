/*
 * Sends keys to widgets and windows with the times the caller wants them to carry, and works a
 * dropdown by keyboard. The stamped keys, the scanned codes and the typed text all pass through
 * clickStamped to deliverStampedKey, which builds the event and hands it to the application.
 * KeyClock gives the time base, so stamps taken from it fit in with keys from the window system's
 * path. pickByKeyboard uses plain QTest clicks instead.
 */
#include "support/keyboard_steps.h"

#include "shared/widgets/searchable_dropdown.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListWidget>
#include <QWindow>
#include <QtTest>

namespace {

// What a window's key event is stamped with when the window system path
// stamps it itself: read once from such an event, then kept by a steady timer.
class KeyClock
{
public:
    // The probe runs once, at the first call, so the whole process shares one origin. It makes a
    // window, so the application object must exist by then.
    static KeyClock &instance()
    {
        static KeyClock clock;
        return clock;
    }
    unsigned long now() const { return m_origin + static_cast<unsigned long>(m_since.elapsed()); }

private:
    // A window of its own takes one key release (no widget sees it) and
    // tells the time the path stamped it with.
    class Probe : public QWindow
    {
    public:
        unsigned long stamp = 0;

    protected:
        bool event(QEvent *event) override
        {
            if (event->type() == QEvent::KeyRelease)
                stamp = static_cast<QKeyEvent *>(event)->timestamp();
            return QWindow::event(event);
        }
    };

    KeyClock()
    {
        Probe probe;
        // Started right before the probe's key, so that zero on the timer falls close to the stamp
        // that becomes the origin: an origin of 5000 reads 5020 after 20 ms.
        m_since.start();
        qt_handleKeyEvent(&probe, QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier);
        m_origin = probe.stamp;
    }

    QElapsedTimer m_since;
    unsigned long m_origin = 0;
};

void deliverStampedKey(QEvent::Type type, int key, const QString &text, unsigned long at, QObject *target,
                       bool repeated)
{
    // Looked up for each event, so a press that moves the focus sends its release to the new
    // widget.
    if (!target)
        target = QApplication::focusWidget();
    // A failure leaves only this function; loops that send several keys must check
    // currentTestFailed() themselves.
    QVERIFY2(target, "no widget has the keyboard");
    QKeyEvent event(type, key, Qt::NoModifier, text, repeated);
    event.setTimestamp(at);
    // Marks the event as coming from the window system, not from the program.
    QSpontaneKeyEvent::setSpontaneous(&event);
    // As the window system's path does it: a shortcut first, then the key.
    if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(target, at, key, Qt::NoModifier, text, repeated))
        return;
    QApplication::instance()->notify(target, &event);
}

void clickStamped(QObject *target, int key, const QString &text, unsigned long at, bool repeated)
{
    deliverStampedKey(QEvent::KeyPress, key, text, at, target, repeated);
    deliverStampedKey(QEvent::KeyRelease, key, text, at, target, repeated);
}

} // namespace

namespace steps {

void pickByKeyboard(SearchableDropdown *dropdown, const QString &text)
{
    dropdown->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dropdown, Qt::Key_Space);
    QVERIFY(QTest::qWaitFor([&] { return dropdown->isMenuOpen(); }, 2000));
    // -1 when the menu lacks the text, which fails the next check.
    const int row = dropdown->menuTexts().indexOf(text);
    QVERIFY2(row >= 0, qPrintable(text));
    QListWidget *list = dropdown->menuList();
    list->setFocus();
    // The walk must start at row 0 for the number of presses to equal the row: a text at index 2
    // takes two.
    list->setCurrentRow(0);
    for (int i = 0; i < row; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return !dropdown->isMenuOpen(); }, 2000));
}

unsigned long keyClockNow() { return KeyClock::instance().now(); }

void stampedKey(int key, const QString &text, unsigned long at, QWindow *window)
{
    clickStamped(window, key, text, at, false);
}

void stampedKey(QChar c, unsigned long at, QWindow *window, bool repeated)
{
    // Qt's codes for Latin letters are those of the capitals, so 'a' is sent as Key_A with the
    // text "a".
    clickStamped(window, c.toUpper().unicode(), QString(c), at, repeated);
}

void stampedKey(QWidget *widget, QChar c, unsigned long at, bool repeated)
{
    clickStamped(widget, c.toUpper().unicode(), QString(c), at, repeated);
}

void stampedKey(QWidget *widget, int key, const QString &text, unsigned long at)
{
    clickStamped(widget, key, text, at, false);
}

void scanCode(const QString &code, ScanPace pace)
{
    unsigned long at = pace.from ? pace.from : keyClockNow();
    // Starts as the null character, so the first key of a code is not marked as repeated.
    QChar previous;
    int sent = 0;
    for (const QChar c : code) {
        const bool inFlight = pace.sentTo && sent < pace.inFlight;
        // 0, 1 and 2 ms in turn: the scanner's pace, whatever the loop took.
        const int gap = sent % 3;
        // From 1000, four keys are stamped 1000, 1001, 1003 and 1003, and Return 1004.
        at += static_cast<unsigned long>(gap);
        if (!inFlight && pace.paced)
            QTest::qWait(gap);
        QObject *target = inFlight ? static_cast<QObject *>(pace.sentTo) : pace.into;
        clickStamped(target, c.toUpper().unicode(), QString(c), at, c == previous);
        // Stops at the first failed key, so one lost focus does not fail again for each character
        // left.
        if (QTest::currentTestFailed())
            return;
        previous = c;
        ++sent;
    }
    const int gap = sent % 3;
    at += static_cast<unsigned long>(gap);
    if (pace.paced)
        QTest::qWait(gap);
    if (pace.beforeReturn)
        pace.beforeReturn();
    // Return never goes through `sentTo`, even when the characters before it did.
    clickStamped(pace.into, Qt::Key_Return, QStringLiteral("\r"), at, false);
}

void typeAsPerson(const QString &text, int gapMs, QWidget *into)
{
    for (const QChar c : text) {
        QTest::qWait(gapMs);
        // The stamp is read after the wait, so real time and the keys' clock advance together.
        clickStamped(into, c.toUpper().unicode(), QString(c), keyClockNow(), false);
        if (QTest::currentTestFailed())
            return;
    }
}

} // namespace steps
