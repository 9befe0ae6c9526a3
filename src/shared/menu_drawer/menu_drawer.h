#pragma once
// The navigation drawer of the signed-in user's main screens: who is signed
// in, the screens the mode allows, the change of role and the log-out. It is
// built anew each time it opens, so it shows the current mode, document
// types and held tickets.
#include "shared/menu_drawer/drawer_entries.h"

#include <QFrame>
#include <QPointer>
#include <QCoro/QCoroTask>
#include <functional>

class DrawerEntryButton;
class Navigator;
class QVBoxLayout;
class QLabel;

class MenuDrawer : public QFrame
{
    Q_OBJECT
public:
    explicit MenuDrawer(QWidget *parent = nullptr);
    ~MenuDrawer() override;

    // Opens a drawer over `screen` (on the screen's left edge, over a scrim
    // that closes it when tapped).
    static MenuDrawer *openOver(QWidget *screen);
    // Closes the drawer this screen shows, if any.
    static void closeOver(QWidget *screen);
    // The entry a screen stands for, so its drawer highlights it.
    static void markScreen(QWidget *screen, DrawerAction action, std::optional<qint64> docTypeId = std::nullopt);

    bool isBusy() const { return m_busy; }
    bool isCashCloseLoading() const { return m_cashCloseLoading; }
    void setCashCloseLoading(bool loading);

    const QList<DrawerItem> &items() const { return m_items; }
    // The rows in order, log-out last.
    QList<DrawerEntryButton *> entryButtons() const;
    DrawerEntryButton *entryButton(DrawerAction action) const;

    // Runs the row's action as a tap would.
    void activate(const DrawerItem &item);

    // Guarded navigation: ignored while busy; holds an open sale first.
    QCoro::Task<> _runInternalNavigation(std::function<QCoro::Task<>()> action);
    // Pushes `screen` over the current one and waits until it is closed or
    // released. A screen that never closes onto what lies beneath it (a list,
    // the history, the dashboard, a screen led by the menu) releases the
    // screen it was pushed over, and this drawer with it
    // (Navigator::declareNeverClosesOntoBeneath); a sale over a sale takes
    // its place.
    QCoro::Task<> _navigateTo(QWidget *screen);
    // A sale opened from the drawer of a sale screen takes that screen's
    // place (_navigateTo replaces it): the sale there was held and cleared
    // before, and nothing could show it again beneath the new one.
    bool replacesHost(const QWidget *screen) const;
    QCoro::Task<> _handleLogout();
    QCoro::Task<> _handleChangeRole();

    // The navigator that shows the drawer's screen.
    Navigator *navigator() const;

signals:
    void busyChanged(bool busy);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildHeader(QVBoxLayout *layout);
    void rebuildEntries();
    void refreshStates();
    void retranslate();
    void setBusy(bool busy);
    QWidget *hostScreen() const;
    QWidget *screenFor(const DrawerItem &item) const;
    static bool isSaleScreen(const QWidget *screen);

    bool m_busy = false;
    bool m_cashCloseLoading = false;
    QList<DrawerItem> m_items;
    QList<DrawerEntryButton *> m_buttons;
    DrawerEntryButton *m_logout = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_role = nullptr;
    QLabel *m_org = nullptr;
};
