#pragma once
// The sale screen: the app bar with the user and the sale's title, and the
// row of cards (main, payments, summary) over the sale state. The screen
// holds the handlers of its controls; the state holds the sale.
#include "platform/json.h"
#include "views/Home/order/sale/order_new_page_state.h"
#include "views/Home/order/sale/product_picker_logic.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

// The name the sale screen and its cards log their background work under.
inline QString saleLogTag() { return QStringLiteral("OrderNewPage"); }

class ElidingLabel;
class QFrame;
class SaleCardFlow;
class SaleMainCard;
class SalePaymentsCard;
class SaleSummaryCard;
class SaleWaitingNotice;
class CustomContainer;
class MenuDrawerButton;

class OrderNewPage : public QWidget
{
    Q_OBJECT
public:
    explicit OrderNewPage(OrderNewPageArgs args, QWidget *parent = nullptr);
    explicit OrderNewPage(bool isRefund, std::optional<qint64> docTypeTargetId = std::nullopt,
                          std::optional<QString> docTypeName = std::nullopt,
                          std::optional<QString> docSubTypeSO = std::nullopt, QWidget *parent = nullptr);
    ~OrderNewPage() override;

    OrderNewPageState &state() { return *m_state; }
    const OrderNewPageArgs &args() const { return m_state->args(); }
    bool isRefund() const { return args().isRefund; }
    std::optional<qint64> docTypeTargetId() const { return args().doctypeID; }
    std::optional<QString> docTypeName() const { return args().orderName; }
    std::optional<QString> docSubTypeSO() const { return args().docSubTypeSO; }

    // The sale's lines, each a line map.
    const QList<Json> &lines() const { return m_state->invoiceLines(); }
    void setLines(QList<Json> lines);
    void setSubmitting(bool submitting);

    // ---- Actions of the controls
    // Holds a sale with lines that is not being sent; the drawer and the
    // back action run it before the screen is left. False when the ticket
    // could not be written.
    QCoro::Task<bool> _autoPutOnHold();
    // The Process button: the completion set on the state.
    QCoro::Task<> _createInvoice();
    // The back action: refused (false) while a sale is sent; otherwise holds
    // a sale with lines and closes the screen.
    QCoro::Task<bool> _onBack();
    // The waiting notice's list of held tickets, opened over this screen
    // once a sale with lines is held: the list releases what lies beneath it.
    QCoro::Task<> _openHeldTickets();
    QCoro::Task<> _onCustomerPicked(Json record);
    QCoro::Task<> _onCustomerCreate(QString typed);
    QCoro::Task<> _removeCustomer();
    QCoro::Task<> _onProductPicked(Json record);
    QCoro::Task<> _onProductCreate(QString typed);
    QCoro::Task<> _chooseCategories();
    void _removeCategory(qint64 id);
    void _onSellerPicked(const Json &item);
    // The line editor for a product (new line) or the line at `index`.
    QCoro::Task<> _showQuantityDialog(Json record, std::optional<int> index = std::nullopt);
    QCoro::Task<> _showProductSelectionPopup();

    // ---- Parts, for keyboard helpers and tests
    QFrame *appBar() const { return m_appBar; }
    ElidingLabel *userLine() const { return m_userLine; }
    ElidingLabel *saleTitle() const { return m_saleTitle; }
    SaleMainCard *mainCard() const { return m_main; }
    SalePaymentsCard *paymentsCard() const { return m_payments; }
    SaleSummaryCard *summaryCard() const { return m_summary; }
    // Says when held sales wait with their request possibly booked.
    SaleWaitingNotice *waitingNotice() const { return m_waiting; }
    // The card boxes as laid out (the payments box hidden when it does not exist).
    QWidget *mainBox() const;
    QWidget *paymentsBox() const;
    QWidget *summaryBox() const;
    static bool hasPaymentsCard();
    QString saleTitleText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The cards tell what the cashier did; the screen runs it.
    void connectCards();
    // The QR row's cancellation, once the cashier confirmed it.
    QCoro::Task<> confirmQrCancellation(qint64 tenderId);
    void refresh();
    void refreshTitle();
    void refreshAppBarTheme();
    // Tab walks the cards in reading order; rows come and go, so the chain
    // is laid again after a rebuild, from the first place where it changed.
    void refreshTabOrder();
    // Whether Tab goes from `from` to `to` with no other stop in between.
    static bool tabGoesStraight(QWidget *from, QWidget *to);
    // A control of the cards that a click presses without taking the keys
    // (a button, a chip, the lines): not a field, not a list that opens,
    // nothing of the customer box, where the cashier may be typing.
    bool pressKeepsKeys(QWidget *control) const;
    // The effective price list: the terminal's, or in back office the customer's.
    std::optional<qint64> effectivePriceList(std::optional<qint64> customerList) const;
    // A dialog or the drawer over this screen went away: once none is left
    // open, the keyboard goes back to the product field.
    void afterPopupClosed();

    OrderNewPageState *m_state;
    QFrame *m_appBar = nullptr;
    MenuDrawerButton *m_menuButton = nullptr;
    ElidingLabel *m_userLine = nullptr;
    ElidingLabel *m_saleTitle = nullptr;
    SaleCardFlow *m_flow = nullptr;
    CustomContainer *m_mainBox = nullptr;
    CustomContainer *m_paymentsBox = nullptr;
    CustomContainer *m_summaryBox = nullptr;
    SaleMainCard *m_main = nullptr;
    SalePaymentsCard *m_payments = nullptr;
    SaleSummaryCard *m_summary = nullptr;
    SaleWaitingNotice *m_waiting = nullptr;
    QPointer<QWidget> m_watchedWindow;
    // The chain as last laid (a widget gone since is null).
    QList<QPointer<QWidget>> m_tabChain;
    bool m_started = false;
    bool m_leaving = false;
};
