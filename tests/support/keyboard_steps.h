// Steps a user takes with the keyboard, shared by the screen tests.
//
// Keys typed as a scanner or as a person carry the time they were made, as
// the window system's key events do, so that what judges keys by their times
// (the scan catchers) sees the pace the test meant, however busy the machine
// is while the test runs. The times are on the clock the keys sent through
// the window system's own path (`qt_handleKeyEvent`) carry, so keys sent both
// ways form one run.
#pragma once

#include <QString>
#include <functional>

class QWidget;
class QWindow;
class SearchableDropdown;

namespace steps {

// Opens the dropdown with Enter, moves down to `text` and presses Enter;
// a failed step fails the running test.
void pickByKeyboard(SearchableDropdown *dropdown, const QString &text);

// Now on the keys' clock, in ms. A key stamped before the last one starts a
// new run of keys, as after a pause.
unsigned long keyClockNow();

// Presses and lets go of the key of `c` (or `key` with `text`) made at `at`:
// sent to whatever has the keyboard, or through `window`, the window the
// display server sent it to. `repeated` marks it auto-repeated, as the
// display server marks a character pressed again at once.
void stampedKey(QChar c, unsigned long at, QWindow *window = nullptr, bool repeated = false);
void stampedKey(int key, const QString &text, unsigned long at, QWindow *window = nullptr);
// The same into `widget`.
void stampedKey(QWidget *widget, QChar c, unsigned long at, bool repeated = false);
void stampedKey(QWidget *widget, int key, const QString &text, unsigned long at);

// Options of a bar code sent as a scanner sends it.
struct ScanPace
{
    // The event loop runs between the keys (0-2 ms of real time), as it does
    // between a real scanner's keys: what the last key started runs while
    // the next ones come. Else the keys come with no turn of the loop.
    bool paced = false;
    // The first `inFlight` keys were typed before the screen had taken the
    // last code: they come at once, before the loop runs again, through
    // `sentTo`, the window that had the keyboard then.
    QWindow *sentTo = nullptr;
    int inFlight = 0;
    // Every key to this widget, not to whatever has the keyboard.
    QWidget *into = nullptr;
    // The first key's time on the keys' clock; now when 0.
    unsigned long from = 0;
    // Runs between the last key and Return, the keys' clock staying at the
    // scanner's pace (the loop busy that long as the keys came).
    std::function<void()> beforeReturn = {};
};

// A bar code as a scanner sends it, then Return: its keys 0-2 ms apart on
// the keys' clock, each to whatever has the keyboard then. A character
// pressed again at once comes marked as auto-repeated (a scanner's "00").
void scanCode(const QString &code, ScanPace pace = {});

// How long a walkthrough waits for a scanned code's line: the program's own
// transfer time-out (60 s), after which the search fails and says so. On a
// busy two-core machine the search may wait that long behind reads that the
// screens a previous user left still have on their way.
inline constexpr int kScannedLineWaitMs = 60000;

// `text` typed by a person into whatever has the keyboard (or `into`):
// `gapMs` between the keys, on the keys' clock and in real time (the screen
// runs meanwhile).
void typeAsPerson(const QString &text, int gapMs = 150, QWidget *into = nullptr);

} // namespace steps
