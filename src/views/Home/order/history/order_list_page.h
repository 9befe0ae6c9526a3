#pragma once
// The history of orders and receipts: a page at once from memory or the
// store, refreshed from the server behind it, with the search drawer, the
// local filter, the cards and their actions, the pager and pull-to-refresh.
#include "views/Home/order/history/order_list_state.h"
#include "views/Home/order/history/pull_to_refresh.h"

#include <QPointer>
#include <QWidget>

class CustomPagination;
class QFrame;
class HistorySearchDrawer;
class HistorySyncCard;
class HistoryCardList;
class PullArea;
class ReadRetry;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;
class TextfieldTheme;

class OrderListPage : public QWidget
{
    Q_OBJECT
public:
    explicit OrderListPage(QWidget *parent = nullptr);
    // With the caller's store and server (tests, the screenshot tool).
    explicit OrderListPage(HistorySource source, QWidget *parent = nullptr);

    OrderListState &state() { return *m_state; }
    // Reads a first page that failed again while the list is shown.
    ReadRetry *readRetry() const { return m_readRetry; }

    // Runs one card action (the values of orderMenuValues).
    QCoro::Task<> onOrderAction(QString value, OrderRecord order);

    // What a user (or a test) sees and reaches.
    // The painted cards of the shown page.
    HistoryCardList *cardList() const { return m_cardList; }
    bool shimmerShown() const;
    bool syncCardShown() const;
    QString rangeText() const;
    QString emptyText() const;
    bool emptyShown() const;
    CustomPagination *pagination() const { return m_pagination; }
    // After a write that may have been done, the failed re-read: its text and
    // the button that reads the page again. Hidden otherwise.
    QFrame *unsureWriteBanner() const { return m_unsureBanner; }
    QString unsureWriteText() const;
    QPushButton *unsureWriteRetryButton() const { return m_unsureRetry; }
    QToolButton *searchButton() const { return m_searchButton; }
    bool searchDotShown() const;
    HistorySearchDrawer *drawer() const { return m_drawer; }
    bool drawerOpen() const { return m_drawerOpen; }
    TextfieldTheme *localFilterField() const { return m_localFilter; }
    QList<QPushButton *> chipButtons() const { return m_chips; }
    QPushButton *addButton() const { return m_addButton; }
    PullArea *pullArea() const { return m_pullArea; }
    QScrollArea *listScroll() const { return m_listScroll; }
    const PullController &pull() const { return m_pull; }
    // The pull moved to `distance` (the drag handler calls this; the wheel
    // goes through the controller's notches).
    void pullTo(double distance);
    void releasePull();
    // The pointer dragged the list `travel` pixels down (up when negative) since its press.
    void followDrag(double travel);

    // The search button's action: the draft back to the applied filter, then the drawer.
    void openSearchDrawer();
    void closeSearchDrawer();
    // Back: the dashboard in place of the history.
    void goBack();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The retry of a first read that failed; its failures are not told
    // again by a toast (the list says it).
    QCoro::Task<> retryFirstRead();
    // The pull area follows the pull; a pull that armed starts the refresh.
    void followPull(bool armed);
    void build();
    void retranslate();
    void refresh();
    void rebuildCards();
    void rebuildChips();
    void placeOverlays();
    void showSyncSlot(bool show);
    void reload();
    QCoro::Task<> runPullRefresh();
    QCoro::Task<> openOrder(OrderRecord order);
    // What the order's detail closed with, or gave later for a write that
    // ended after it was left: the page or the order is read again.
    void takeDetailResult(const QVariant &result);
    void openReceipt(const InvoicePaymentReceipt &receipt);
    void openNewOrder();
    QCoro::Task<> convertOrder(OrderRecord order);
    QCoro::Task<> refundOrder(OrderRecord order);
    QCoro::Task<> creditMemo(OrderRecord order);
    QCoro::Task<> completeOrder(OrderRecord order);
    // The active-return check with its toasts; true when the action may go on.
    QCoro::Task<bool> returnCheckPasses(qint64 orderId, Json invoices);
    // The active-return check, then the credit-note question; true to go on.
    QCoro::Task<bool> confirmReturn(qint64 orderId, Json invoices);

    OrderListState *m_state;
    bool m_started = false;
    ReadRetry *m_readRetry = nullptr;
    bool m_retryRunning = false;
    QLabel *m_title = nullptr;
    QToolButton *m_searchButton = nullptr;
    QLabel *m_searchDot = nullptr;
    QLabel *m_filterTitle = nullptr;
    TextfieldTheme *m_localFilter = nullptr;
    QLabel *m_docTypeLabel = nullptr;
    QWidget *m_chipHolder = nullptr;
    QHBoxLayout *m_chipRow = nullptr;
    QList<QPushButton *> m_chips;
    QFrame *m_unsureBanner = nullptr;
    QLabel *m_unsureText = nullptr;
    QPushButton *m_unsureRetry = nullptr;
    QWidget *m_syncSlot = nullptr;
    HistorySyncCard *m_syncCard = nullptr;
    QVariantAnimation *m_syncAnimation = nullptr;
    bool m_syncSlotShown = false;
    QStackedWidget *m_body = nullptr;
    QScrollArea *m_listScroll = nullptr;
    // The page the list last showed: another page starts at its top.
    qint64 m_listedPage = -1;
    PullArea *m_pullArea = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_range = nullptr;
    CustomPagination *m_pagination = nullptr;
    HistoryCardList *m_cardList = nullptr;
    HistorySearchDrawer *m_drawer = nullptr;
    QWidget *m_scrim = nullptr;
    bool m_drawerOpen = false;
    QPushButton *m_addButton = nullptr;
    PullController m_pull;
    class QTimer *m_wheelRelease = nullptr;
    // A press on the list, until its release: where it was, and where the
    // list stood then; moving once the pointer went past a click's wander.
    struct ListDrag
    {
        QPointF pressedAt;
        int scrollAtPress = 0;
        bool moving = false;
        bool armed = false; // this drag pulled past the trigger
    };
    std::optional<ListDrag> m_drag;
    // What the cards were last built from, so flag changes keep them.
    struct CardsKey
    {
        quint64 itemsVersion = 0;
        bool posMode = false;
        QString filter;
        std::optional<QString> docType;
        bool operator==(const CardsKey &) const = default;
    } m_cardsKey;
};
