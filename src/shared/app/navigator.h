#pragma once
// The application's navigator: a stack of screens (widgets) over the window.
// Screens are pushed, replaced or cleared away; a pushed screen's caller can
// await the value the screen is popped with. A screen that can never be shown
// again is released: one removed from the stack, and every screen beneath a
// screen that never closes onto what lies beneath it.
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <functional>
#include <map>

class QStackedLayout;
class AppOverlaySlots;

class RouteCompletion : public QObject
{
    Q_OBJECT
public:
    // A screen's caller is awaiting the answer: the completion then lives
    // until that caller has it (the answer comes queued, and a completion
    // deleted first would drop it and leave the caller waiting for ever).
    bool awaited = false;
signals:
    void finished(const QVariant &result);
};

class Navigator : public QWidget
{
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // Shows `screen` on top; the task gives the value it is popped with
    // (an invalid QVariant when it is removed any other way). The navigator
    // owns the screen from here on. Awaiting is optional.
    QCoro::Task<QVariant> push(QWidget *screen);
    // Closes the top screen with `result`; the first screen is never popped.
    bool pop(const QVariant &result = {});
    bool canPop() const { return m_screens.size() > 1; }
    // Puts `screen` in place of the top screen.
    void replace(QWidget *screen);
    // Pushes `screen` and removes every screen beneath it.
    void replaceAll(QWidget *screen);
    // Pushes `screen`, then removes screens beneath it from the top down
    // until `keep` accepts one.
    void pushAndRemoveUntil(QWidget *screen, const std::function<bool(QWidget *)> &keep);

    QWidget *current() const { return m_screens.isEmpty() ? nullptr : m_screens.last().data(); }
    QList<QWidget *> screens() const;
    int depth() const { return static_cast<int>(m_screens.size()); }

    // The application-wide slots above every screen.
    AppOverlaySlots *overlays() const { return m_overlays; }

    // Declared by a screen whose back never closes onto what lies beneath
    // it (it replaces itself with the dashboard, or leaves the session): once
    // it is on top, the screens beneath it can never be shown again, and the
    // navigator releases them. A screen a drawer left has done what the
    // drawer does first (its sale held) before it is pushed over.
    static void declareNeverClosesOntoBeneath(QWidget *screen);
    static bool neverClosesOntoBeneath(const QWidget *screen);

signals:
    void screensChanged();
    // `screen` has left the stack for good: popped, replaced, removed beneath
    // another or deleted by its owner (a screen kept hidden while its work
    // runs included). Not said while the navigator itself goes.
    void screenLetGo(QWidget *screen);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    RouteCompletion *add(QWidget *screen);
    void remove(QWidget *screen, const QVariant &result);
    // Takes `screen` off the stack, answers its caller with `result` and
    // deletes it, once its running work has ended (ScreenWork).
    void release(QWidget *screen, const QVariant &result);
    void showTop();

    QStackedLayout *m_stack;
    QList<QPointer<QWidget>> m_screens;
    std::map<QWidget *, RouteCompletion *> m_completions;
    AppOverlaySlots *m_overlays;
};

// Work a screen has running whose outcome must still be given when the
// screen is left meanwhile (a write on its way to the server: its toasts, a
// sale's change and ticket). Held while the work runs: a screen that leaves
// the navigator meanwhile (released by the drawer, closed by its back
// action) is hidden at once and counts as gone (`isScreenShown`), but lives
// on until its last work ends, and is deleted then.
class ScreenWork
{
public:
    // `onScreen` is the screen, or a widget on it (a card of a page).
    explicit ScreenWork(QWidget *onScreen);
    ~ScreenWork();
    ScreenWork(const ScreenWork &) = delete;
    ScreenWork &operator=(const ScreenWork &) = delete;

    static bool runsOn(const QWidget *screen);

private:
    QPointer<QWidget> m_screen;
};

// What `opener`'s screen laid over the window (a sheet, `cover`) goes with
// that screen when the navigator lets it go (`Navigator::screenLetGo`):
// `cover` hides at once, so it never shows over the next screen, and `close`
// (its answer: none) runs once the navigator's change of screens is done. A
// widget on no navigator's screen ties nothing; the tie ends with `cover`.
void closeWithScreen(QWidget *opener, QWidget *cover, std::function<void()> close);

// The process-wide handle of the application's navigator: the deep link and
// the update prompt reach the navigator through it. Empty until the main
// application makes its navigator.
class NavigatorKey
{
public:
    Navigator *currentState() const { return m_navigator.data(); }
    void attach(Navigator *navigator) { m_navigator = navigator; }

private:
    QPointer<Navigator> m_navigator;
};

NavigatorKey &navigatorKey();
