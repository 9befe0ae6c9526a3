#pragma once
// The state of the sale screen: the open sale (customer, sales
// representative, document action, cart lines, amounts per tender type,
// totals), the reference lists it offers, its loading flags, and the rules
// of money, discounts, payments and price checks that act on them. Plain
// logic: the screen shows it, redraws on `changed` and moves the focus on
// the focus signals. Its fields are read through the getters and change only
// through its operations, each of which recomputes the totals and the
// validity it affects, so no caller has to remember to. Every await resumes
// only while the state lives and its screen is shown.
#include "platform/json.h"
#include "record_store/util/shared_result.h"
#include "shared/session_ui.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/sale/cart_line.h"
#include "views/Home/order/sale/order_service.h"
#include "views/Home/order/sale/order_new_page_args.h"
#include "views/Home/order/sale/payment_method_record.h"
#include "views/Home/order/sale/possibly_sent_order.h"
#include "views/Home/order/sale/product_picker_logic.h"
#include "views/Home/order/sale/sale_bookings.h"
#include "views/Home/order/sale/sale_discounts.h"
#include "views/Home/order/sale/sale_money.h"
#include "views/Home/order/sale/sale_payments.h"
#include "views/Home/order/sale/sale_returned_discount.h"
#include "views/Home/order/sale/tax_record.h"
#include "views/Home/product/product_repository.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <array>
#include <chrono>
#include <functional>
#include <optional>

class QTimer;
struct ReferenceRead;

// Cancels an open QR payment by its transaction id; true when the payment
// service confirmed it. The QR payment fills this in; until then, and in
// tests, it is given.
using QrCancellation = std::function<QCoro::Task<bool>(QString transactionId)>;

// Starts a QR payment for a tender type. The QR payment fills this in.
using QrPaymentRequest = std::function<QCoro::Task<>(qint64 tenderId)>;

// Completes the open sale (the Process button). The completion fills this in.
using InvoiceCreator = std::function<QCoro::Task<>()>;

// The product page read of the suggestions; fetchProductPage by default.
using ProductPageReader = std::function<QCoro::Task<ProductPage>(ProductPageOptions options)>;

// A discount summary row {"Name", "Amount"}.
using DiscountSummaryEntry = Json;

class OrderNewPageState : public QObject
{
    Q_OBJECT
public:
    OrderNewPageState(ScreenContext context, std::function<bool()> isShown, OrderNewPageArgs args = {},
                      QObject *parent = nullptr);
    ~OrderNewPageState() override;

    const OrderNewPageArgs &args() const { return m_args; }

    // ---- Life ---------------------------------------------------------
    // The opening steps: held ticket id, hold action, listeners, payment
    // service flag, expected number. The reference loads start later, with
    // startLoads, after the screen's first frame.
    void open();
    // This sale is the one the drawer holds before it leaves (at the opening,
    // and again when its screen is back on top after another sale closed).
    void takeAutoHold();
    void startLoads();
    // Listeners off, this screen's hold action removed, amount fields
    // released, failed lists no longer read again.
    void close();

    void setQrCancellation(QrCancellation cancel) { m_qrCancellation = std::move(cancel); }
    void setProductPageReader(ProductPageReader reader) { m_productPageReader = std::move(reader); }
    void setQrPaymentRequest(QrPaymentRequest request) { m_qrPaymentRequest = std::move(request); }
    void setInvoiceCreator(InvoiceCreator creator) { m_invoiceCreator = std::move(creator); }
    // Where a hold writes its ticket; the held tickets' store by default.
    void setHeldTicketWriter(std::function<QCoro::Task<>(Json)> writer) { m_heldTicketWriter = std::move(writer); }
    // Runs the QR payment for the tender; nothing when none is set.
    QCoro::Task<> requestQrPayment(qint64 tenderId);
    // The QR row's cancellation of a completed payment (after the cashier
    // confirmed): the field reads "0.0" once the service confirmed.
    QCoro::Task<bool> _cancelQrFromRow(qint64 tenderId);
    // Runs the completion; nothing when none is set.
    QCoro::Task<> createInvoice();
    // The screen's hold action (registered with the held tickets while open).
    void setAutoPutOnHold(std::function<QCoro::Task<bool>()> hold) { m_autoPutOnHold = std::move(hold); }

    // ---- The sale being built (read) ---------------------------------------
    const std::optional<qint64> &customerId() const { return m_customerId; }
    // What the customer field shows (typed, or the chosen customer's name).
    const QString &customerNameText() const { return m_customerNameText; }
    // The name of the customer the order carries: what the customer field
    // shows again when the cashier leaves it without picking anyone.
    const QString &chosenCustomerName() const { return m_chosenCustomerName; }
    bool hasLocationBPartner() const { return m_hasLocationBPartner; }
    const std::optional<qint64> &bpartnerPriceListID() const { return m_bpartnerPriceListID; }
    const std::optional<qint64> &salesRepID() const { return m_salesRepID; }
    const std::optional<QString> &docActionCode() const { return m_docActionCode; }
    const QList<CartLine> &invoiceLines() const { return m_invoiceLines.all(); }
    // Moves whenever line `index` changes (see CartLines); 0 for no line.
    quint64 lineRevision(int index) const { return m_invoiceLines.revision(index); }
    const QSet<qint64> &selectedCategories() const { return m_selectedCategories; }
    const std::optional<TaxRecord> &selectedTax() const { return m_selectedTax; }
    // The default tax a line without its category's tax takes: the sale's
    // default once this screen read the taxes, none before.
    std::optional<TaxRecord> lineDefaultTax() const;
    // One amount text per tender type, in the order of paymentMethods.
    const QList<sale::PaymentField> &paymentControllers() const { return m_paymentControllers; }
    const QSet<qint64> &lockedPayments() const { return m_lockedPayments; }
    const std::optional<QString> &yappyTransactionId() const { return m_yappyTransactionId; }
    double subtotal() const { return m_subtotal; }
    double iva() const { return m_iva; }
    double total() const { return m_total; }
    double changeAmount() const { return m_changeAmount; }
    bool isFormValid() const { return m_isFormValid; }
    const std::optional<QString> &expectedDocumentNo() const { return m_expectedDocumentNo; }
    const std::optional<QString> &activeHeldTicketId() const { return m_activeHeldTicketId; }
    const std::optional<QDateTime> &activeHeldTicketCreatedAt() const { return m_activeHeldTicketCreatedAt; }
    // The order the sale on screen starts from: the screen's argument for
    // its first sale, the ticket's for a resumed one. A return refunds it
    // (its request refers to it, its check and its held returns are that
    // order's). The sale's, not the screen's: a hold or a completion lets go
    // of it, so what is rung next on the screen is a sale of its own.
    const std::optional<qint64> &sourceOrderId() const { return m_sourceOrderId; }
    // The order this return refunds; none for a sale or a plain return.
    std::optional<qint64> refundedOrderId() const;
    // The held tickets' list of the session this screen was opened in (the
    // one a resumed ticket was taken from): every hold and every answer of
    // its sale writes there, whoever is signed in by then.
    const HeldTicketList &heldList() const { return m_heldList; }
    // The order request of this sale went out and its answer was not the
    // server's own: the order may exist, or still come to be. Until that is
    // settled the cart is locked and every press looks the order up first.
    const std::optional<PossiblySentSale> &possiblySent() const { return m_possiblySent; }
    bool isCartLocked() const { return m_possiblySent.has_value(); }
    // What the last look-up of the possibly-sent sale concluded.
    enum class SentCheck { None, Checking, Waiting, BookedNotFound };
    SentCheck sentCheck() const { return m_sentCheck; }
    // Why the cart is locked and how the check stands now (empty when the
    // sale is not possibly sent, or while its request is on its way).
    QString possiblySentNotice() const;
    // Held sales and returns of this namespace whose order request went out
    // without a readable answer (a crash or a lost answer of an earlier run
    // among them), this screen's own sale aside: each waits for its look-up.
    // As stored now (HeldTicketStore::waitingTicketIds); the state reports a
    // change of them as any other. The returns among them alone:
    // waitingSentReturns.
    int waitingSentSales() const;
    int waitingSentReturns() const;
    // What the screen says of them: what waits (sales, returns or both),
    // whatever this screen's own kind; empty when none does.
    QString waitingSentNotice() const;
    // The number the header shows: none while the sale waits for its answer
    // (the number read is the next one, not its own), its own order's once
    // that order is taken; none while another sale of its type may take the
    // next number (SaleBookings); else the number read.
    std::optional<QString> shownDocumentNo() const;
    const QHash<qint64, record_store::SharedResult<>> &priceChecks() const { return m_priceChecks; }

    // ---- Reference lists and flags (read) -----------------------------------
    const QList<Json> &customers() const { return m_customers; }
    const QList<Json> &products() const { return m_products; }
    const QList<Json> &productCategories() const { return m_productCategories; }
    // A category's name as its chip shows it ("Categoría" for an id not in the list).
    QString categoryName(qint64 id) const;
    // The names of the selected categories, by id.
    QStringList selectedCategoryNames() const;
    const QList<TaxRecord> &taxes() const { return m_taxes; }
    const QList<Json> &salesReps() const { return m_salesReps; }
    const QList<PaymentMethodRecord> &paymentMethods() const { return m_paymentMethods; }
    const QString &productQueryText() const { return m_productQueryText; }
    const QString &lastCustomerSearchTerm() const { return m_lastCustomerSearchTerm; }
    bool customerNoResults() const { return m_customerNoResults; }
    const std::optional<QString> &customerNoResultTerm() const { return m_customerNoResultTerm; }
    bool productNoResults() const { return m_productNoResults; }
    const std::optional<QString> &productNoResultTerm() const { return m_productNoResultTerm; }
    bool listsReady() const { return m_listsReady; }
    bool isSubmitting() const { return m_isSubmitting; }
    // The press's order is being stored or sent: from then on a hold leaves
    // the sale to its send (the possibly-sent mark keeps it).
    void markSendStarted() { m_sendStarted = true; }
    // A hold was taken while the press ran its checks: the press ends there
    // and sends nothing of the sale.
    bool pressHeld() const { return m_pressHeld; }
    bool isLoadingTaxes() const { return m_isLoadingTaxes; }
    bool isLoadingCategories() const { return m_isLoadingCategories; }
    bool isLoadingSalesReps() const { return m_isLoadingSalesReps; }
    bool isLoadingDocumentActions() const { return m_isLoadingDocumentActions; }
    bool isLoadingPaymentMethods() const { return m_isLoadingPaymentMethods; }
    bool isLoadingCustomers() const { return m_isLoadingCustomers; }
    bool isLoadingInitialProducts() const { return m_isLoadingInitialProducts; }
    bool isRefreshingProducts() const { return m_isRefreshingProducts; }
    bool isRequestingQr() const { return m_isRequestingQr; }
    // A QR payment may be asked for: the payment service's keys were set when
    // the screen opened, and the screen is a sale. A return asks the customer
    // for no payment: its refund on the QR tender is made in the service's
    // own app, and the amount typed there is booked as that tender's.
    bool isYappyEnabled() const { return m_yappyKeysSet && !m_args.isRefund; }
    bool productRefreshRunning() const { return m_productRefreshRunning; }
    bool productRefreshPending() const { return m_productRefreshPending; }

    // ---- Changes of the sale -------------------------------------------------
    // Each recomputes what depends on it (totals, validity) and asks for a
    // repaint, except the two field texts, which the fields show already.
    // The customer the order carries, with its price list; its field shows `name`.
    void setCustomer(std::optional<qint64> id, const QString &name, bool hasLocation,
                     std::optional<qint64> priceListId);
    // The customer of a source order: its price list is not known there and stays.
    void setCustomerFromOrder(qint64 id, const QString &name, bool hasLocation);
    // No customer: id, price list and the field's text go.
    void clearCustomer();
    void setCustomerText(const QString &text);
    void setProductQueryText(const QString &text);
    void setSalesRep(std::optional<qint64> id);
    void setDocAction(std::optional<QString> code);
    void setLines(QList<CartLine> lines);
    void clearLines();
    // Removes the line at `index` as it stands; the cashier's removal is
    // _deleteLine, which resets the payments first. False for no such line.
    bool removeLine(int index);
    void setSelectedCategories(QSet<qint64> ids);
    void removeCategory(qint64 id);
    // A tender's amount field is read-only (a paid QR amount, a retire discount).
    void lockPayment(qint64 tenderId);
    void setYappyTransactionId(std::optional<QString> transactionId);
    void setRequestingQr(bool requesting);
    // A QR code ended unpaid: its transaction goes unless a newer one replaced it.
    void dropYappyTransaction(const QString &transactionId);
    // A cancelled QR payment: its field reads "0.0" and is usable again.
    void clearQrPayment(qint64 tenderId);
    void setSubmitting(bool submitting);
    // The sale's request may have been booked: the cart locks and the sale
    // is kept as a held ticket at once (see _saveHeldInPlace).
    void markPossiblySent(PossiblySentSale sale);
    // Settled: the order was found, or a send again was refused by the server.
    void clearPossiblySent();
    // Settled as the order found on the server, numbered `documentNo`: the
    // header shows that number until the next sale.
    void takeSentOrder(const QString &documentNo);
    void setSentCheck(SentCheck check);
    // The sale no longer continues a held ticket (it was completed).
    void clearHeldTicket();
    void setExpectedDocumentNo(std::optional<QString> number);
    // Whether the payment service's keys are set; a return offers no QR
    // payment whatever they are.
    void setYappyEnabled(bool enabled);

    // ---- The reference lists a sale is booked with ------------------------------
    // Taxes, tender types, document actions and sellers are read when the
    // screen opens. A read that failed (no answer, a status other than 200, a
    // body that could not be read) keeps what the screen holds and is read
    // again: when Process is pressed, and every readRetryInterval while the
    // screen is shown. An empty list the server sent is read like any other.
    // The first product list, whose placeholder hides the product field, is
    // read again the same way until one read answers.
    enum class ReferenceList { Taxes, TenderTypes, DocumentActions, Sellers };
    // The last read of `list` failed.
    bool isUnread(ReferenceList list) const;
    // A list this sale is booked with failed or is still being read: the
    // taxes and the document actions (when the screen reads them) in both
    // modes, the tender types in point-of-sale mode, the sellers while the
    // sale has none; or a line's tax is not among the taxes read. The sale
    // is not sent meanwhile.
    bool referencesMissing() const;
    // The first line whose tax is not among the taxes read (the taxes
    // unread, answered empty, or without that tax). The order request
    // sends the line's tax id and the server books that tax, so until it is
    // read no total is shown, filled or booked; the taxes are read again
    // as after a failed read. None when every line's tax is known.
    std::optional<int> lineWithUnknownTax() const;
    // The taxes are being read or failed to be: a line without a tax may
    // lack only the default tax that they would give it.
    bool defaultTaxMayBeMissing() const;
    bool isTotalKnown() const { return !lineWithUnknownTax(); }
    // Names that line by its product; empty when every tax is known.
    QString unknownTaxNotice() const;
    // Why the sale is not booked now, as the summary and the refused press
    // say it: a return's discount the terminal cannot give back, the line
    // whose tax is unknown, the lists that failed.
    QString bookingBlockedNotice() const;
    // A press while references are missing: every list whose read failed is
    // read again (only those); completes when no read is running.
    QCoro::Task<> readMissingReferences();
    // Process may be pressed: a valid sale, a possibly-sent sale to look up,
    // or failed lists to read again.
    bool canPressProcess() const;
    // How often failed lists are read again while the screen is shown;
    // zero reads them only on a press.
    void setReadRetryInterval(std::chrono::milliseconds interval);
    static constexpr std::chrono::milliseconds kReadRetryInterval{10000};

    // ---- Results of the reference loads ----------------------------------------
    // What each load applies once its read answered; the loads below call them.
    // A list read late changes nothing the sale already has (its seller, its
    // action, its default tax); the totals follow the taxes' rates.
    // The taxes, and the default among them when the sale has none; the taxes' loading ends.
    // A read never takes away a tax that an earlier read of this session
    // gave: the taxes known before stay beside those it lists. An answer
    // that leaves no tax known counts as a failed read.
    void applyTaxes(QList<TaxRecord> list);
    // Each line without a tax takes the one taxIdForLine gives (a locked
    // cart stays as sent). True when a line changed.
    bool giveTaxToLinesWithout();
    // The tender types, each with an amount field (an existing field keeps
    // its text; a resumed sale's amounts waiting for their rows fill them).
    void applyPaymentMethods(QList<PaymentMethodRecord> list);
    // A non-empty list takes the signed-in user as seller when the sale has none.
    void applySalesReps(QList<Json> list);
    // The document actions of the process-wide list: the first is the
    // default when the sale has no action.
    void applyDocumentActions();
    // The read of `list` failed: what the screen holds stays, its loading ends.
    void referenceReadFailed(ReferenceList list);
    void applyCategories(QList<Json> list);
    // A customer search for `term` found `found`.
    void applyCustomerSearch(const QString &term, QList<Json> found);
    // A product read found `found` (merged, one record per product).
    void applyProducts(QList<Json> found, bool requestFieldFocus);

    // ---- Loads ------------------------------------------------------------
    QCoro::Task<> _initializeBPartners();
    QCoro::Task<> _loadBPartner(std::optional<QString> searchTerm = std::nullopt);
    QCoro::Task<> _loadProduct(bool requestFieldFocus = true, bool showLoadingIndicator = false);
    QCoro::Task<> _initialPartner();
    // The customer field was left: a typed text that picked nobody gives way
    // to the chosen customer's name (empty without one). True when it changed.
    bool _restoreCustomerText();
    QCoro::Task<> _loadSequence();
    QCoro::Task<> _loadSalesRep();
    QCoro::Task<> _loadDocumentActions();
    QCoro::Task<> _loadTax();
    QCoro::Task<> _loadProductCategory();
    QCoro::Task<> _loadPayment();
    void _onProductRepositoryChanged();
    void _onBPartnerRepositoryChanged();
    // Category ids whose names contain the term (case-insensitive).
    QList<qint64> _findMatchingCategoryIDs(const QString &term) const;
    // True once the taxes, sellers, document actions and (with multiple
    // payments) tender types have loaded.
    bool referenceLoadsDone() const;

    // ---- Money --------------------------------------------------------------
    static double _r2(double x) { return sale::r2(x); }
    void _recalculateSummary();
    sale::GroupedTaxes getGroupedTaxTotals() const;
    double getTotalTaxAmount() const;
    sale::TaxGroups _productTaxGroups() const;
    double lineDiscountTotal() const;
    double listSubtotal() const;

    // ---- Discounts ------------------------------------------------------------
    QList<PaymentMethodRecord> _orderedDiscountMethods() const;
    double _simulatedTotalForDiscountBase(double base) const;
    double _effectiveDiscountForBase(double base, double applied) const;
    double _baseDiscountForGross(double gross, double applied) const;
    QList<Json> _buildDiscountLines() const;
    double _normalizedDiscountAmount(double gross) const;
    double retireDiscountAmount() const;
    QCoro::Task<> _applyRetireDiscount(qint64 tenderId);
    void _clearRetireDiscount(qint64 tenderId);
    void _clampGlobalDiscount(qint64 tenderId, const QString &newText);
    QList<DiscountSummaryEntry> specialDiscountSummary() const;

    // ---- A return's discount ---------------------------------------------------
    // A return of a discounted order carries the order's discount (from the
    // prefill, or a resumed held return): its discount lines are the share
    // of the order's that the cart keeps, recomputed at every change of the
    // cart and never emptied with the payments; the discount fields and
    // buttons take nothing meanwhile.
    void carryOrderDiscount(sale::ReturnedDiscount discount);
    bool carriesOrderDiscount() const { return m_returnedDiscount.has_value(); }
    // Why this return is not booked: it keeps lines of a discounted order
    // and the terminal cannot book that discount back. Empty otherwise.
    QString returnedDiscountRefusal() const;
    // A held return of an order resumed without the order's discount (held
    // by a version that did not keep it) reads its order as the prefill does:
    // a discounted order's discount is carried, each held line marked with
    // the order line it matches (matchedSoldLines). Until that read answers
    // the return is not booked (referencesMissing): it is read again on a
    // press and by the read retry.
    bool orderDiscountUnread() const;

    // ---- Payments -------------------------------------------------------------
    QString paymentText(qint64 tenderId) const;
    // A field's text, then validation; false when the tender has no field.
    bool setPaymentText(qint64 tenderId, const QString &text);
    // A typed amount: the global discount's clamp first, then validation.
    void onPaymentTyped(qint64 tenderId, const QString &text);
    PaymentMethodRecord _paymentMethod(qint64 tenderId) const;
    static bool _isDiscountMethod(const PaymentMethodRecord &method) { return sale::isDiscountMethod(method); }
    double _controllerAmount(qint64 tenderId) const;
    double netTotalAmount() const;
    void _validateForm();
    void _fillRemainingAmount(const PaymentMethodRecord &method);
    QCoro::Task<bool> _resetPaymentsForProductChange();

    // ---- Price checks -----------------------------------------------------------
    void _startPriceValidation(int lineIndex);
    QCoro::Task<> _validateProductPrice(qint64 productId);
    QCoro::Task<bool> _ensurePricesValid();
    void _acceptServerPrice(int lineIndex);
    // Appends a line made from a product, starts its price check, recomputes.
    void _addCartLine(CartLine line);

    // ---- Lines from the line editor, the suggestions and the picker -------
    // Each changes the lines only after the payments reset agreed; false
    // when it refused (or the screen went away).
    // A line confirmed in the line editor: replaces the line at `index`, or
    // is appended; its price check starts.
    QCoro::Task<bool> _submitLine(CartLine line, std::optional<int> index);
    QCoro::Task<bool> _deleteLine(int index);
    // A product picked in the suggestions with a terminal id: one new line
    // of quantity 1.
    QCoro::Task<bool> _addProductFromSuggestion(Json product);
    // The picker's result merged into the cart (its categories applied
    // first, whatever the reset answers).
    QCoro::Task<bool> _applyProductSelection(picker::ProductSelectionResult result);
    // The product field's remote suggestions; failures reach the caller.
    QCoro::Task<QList<Json>> _searchProductSuggestions(QString text);
    static QString _normalizeSearchText(const QString &text) { return picker::normalizeSearchText(text); }

    // ---- Hold and restore -------------------------------------------------------
    // Lines, or an amount other than zero typed for any tender type.
    bool _hasMeaningfulContent() const;
    Json _heldTicketData() const;
    // Stores the sale as a held ticket and starts a new one; a failed write
    // keeps the sale on screen (and no toast). True when stored.
    QCoro::Task<bool> _putOnHold(bool showConfirmation = true);
    // Holds a sale with lines, also while a press runs its checks (which
    // ends that press); a sale whose send has started keeps its mark. True
    // when the sale is kept: held, or nothing to hold; false when the
    // ticket could not be written (the sale stays on screen).
    QCoro::Task<bool> _autoPutOnHold();
    // A press is storing or sending the order, or looking up one sent before.
    bool holdWaitsForTheSend() const;
    // Writes the sale as its held ticket and keeps it on screen (a
    // possibly-sent sale survives a restart so). True when stored.
    QCoro::Task<bool> _saveHeldInPlace();
    // The held ticket of the sale as it stands (its id kept or made now).
    Json heldTicketJson(const QDateTime &now);
    // Puts the ticket's sale back at once: its lines, customer, tenders and
    // mark; what needs a list not read yet follows that list's answer.
    QCoro::Task<> _restoreHeldTicket(Json ticket);
    void _applyHeldTicketData(const Json &data);

    // ---- Order entries and resets --------------------------------------------------
    QList<Json> orderLineEntries() const { return sale::orderLineEntries(m_invoiceLines.all()); }
    QList<Json> paymentEntries() const;
    // The order request of the sale as it stands ("DR" without an action,
    // 0 without a seller).
    SalesOrderInput orderInput() const;
    // The reset after a completed order.
    void _resetAfterCompletion();
    // The reset after the sale was put on hold.
    void _resetForNewOrder();
    // The cash customer of the next sale, then the keys back to the products.
    QCoro::Task<> _initialPartnerThenProductFocus();

signals:
    void changed();
    void focusCustomerSearchRequested();
    void focusProductSearchRequested();
    // A field's text was rewritten by the program; its caret goes to the end.
    void paymentTextRewritten(qint64 tenderId);
    void toastRequested(const QString &text, ToastKind kind);
    // The product field's text was set by the state (emptied after an add).
    void productQueryRewritten();

private:
    bool shown() const { return m_isShown(); }
    // The sale `sale` of `docTypeId` went out; its number was settled.
    void onSaleSendingStarted(qint64 docTypeId, const SentSaleKey &sale);
    void onSaleSettled(qint64 docTypeId, const SentSaleKey &sale);
    // The sale this screen shows, when its request went out: the one send
    // whose number is its own. A sale it showed before counts as another's.
    std::optional<SentSaleKey> shownSentSale() const;
    bool numberMayBeTakenByAnother() const;
    sale::DiscountCalculator discountCalculator() const;
    sale::PaymentField *field(qint64 tenderId);
    // Writes a field's text (no validation); false when the tender has no field.
    bool writePaymentText(qint64 tenderId, const QString &text);
    void clearInvoiceFields();
    // True, with the reason shown, while the sale is possibly sent.
    bool refusedWhileSent();
    // Through the writer given, else the held tickets' store, into the
    // screen's list; throws as they do.
    QCoro::Task<> writeHeldTicket(Json ticket);
    void toast(const QString &text, ToastKind kind);
    QCoro::Task<> _runProductRefresh();
    enum class ReadStatus { NotAsked, Reading, Read, Failed };
    using ReferenceReader = std::function<QCoro::Task<ReferenceRead>()>;
    // Reads a list through `read` and applies it, or marks its read failed.
    // An answer that comes after its screen or its session ended fills nothing.
    QCoro::Task<> readReferenceList(ReferenceList list, ReferenceReader read,
                                    void (OrderNewPageState::*apply)(QList<Json>));
    // The loading flag the screen shows for a list.
    bool &loadingFlag(ReferenceList list);
    ReadStatus &readStatus(ReferenceList list) { return m_readStatus[size_t(list)]; }
    ReadStatus readStatus(ReferenceList list) const { return m_readStatus[size_t(list)]; }
    // The lists this sale is booked with, as referencesMissing names them.
    QList<ReferenceList> neededLists() const;
    bool anyListIs(ReadStatus status) const;
    // The taxes were read and a line's tax is not among them.
    bool taxesLackALine() const;
    // The light retry runs while a list failed, the taxes lack a line's tax
    // or the first product list is unread.
    void keepRetryingReads();
    // The first product list's read (at the opening and again after a failure).
    void readInitialProducts();
    // Starts the read of every list whose read failed, and of the taxes
    // while they lack a line's tax.
    void readFailedListsAgain();
    // The light retry: failed lists read again while the screen is shown.
    void retryFailedReads();
    // A resumed sale's amounts whose tender rows are not there yet go into
    // the rows that came; none wait after the tender types were read.
    void placeHeldAmounts();
    // The read of a held return's order for its discount (orderDiscountUnread).
    QCoro::Task<> readHeldReturnDiscount();
    bool heldReturnDiscountFailed() const { return m_heldReturnDiscountRead == ReadStatus::Failed; }
    // Carries a read order's discount on the held return, its lines marked.
    void takeHeldReturnDiscount(const QList<CartLine> &soldLines, sale::ReturnedDiscount discount);
    QCoro::Task<bool> cancelQr(QString transactionId);

    // The sale being built.
    std::optional<qint64> m_customerId;
    QString m_customerNameText;
    QString m_chosenCustomerName;
    bool m_hasLocationBPartner = false;
    std::optional<qint64> m_bpartnerPriceListID;
    std::optional<qint64> m_salesRepID;
    std::optional<QString> m_docActionCode;
    CartLines m_invoiceLines;
    QSet<qint64> m_selectedCategories;
    std::optional<TaxRecord> m_selectedTax;
    QList<sale::PaymentField> m_paymentControllers;
    // Amounts of a resumed held sale whose tender rows are not there (the
    // tender types could not be read): kept, in the ticket's order, until
    // the rows come, and held again with the sale.
    struct HeldAmount
    {
        qint64 id = 0;
        QString text;
        Json name;
    };
    QList<HeldAmount> m_heldAmounts;
    QSet<qint64> m_lockedPayments;
    std::optional<sale::ReturnedDiscount> m_returnedDiscount;
    // A held return's read of its order's discount: NotAsked when none is
    // needed; an answer for an earlier need (the sale held, completed) is dropped.
    ReadStatus m_heldReturnDiscountRead = ReadStatus::NotAsked;
    int m_heldReturnDiscountNeed = 0;
    std::optional<QString> m_yappyTransactionId;
    double m_subtotal = 0;
    double m_iva = 0;
    double m_total = 0;
    double m_changeAmount = 0;
    bool m_isFormValid = false;
    std::optional<QString> m_expectedDocumentNo;
    // The expected number's read: at most one counts, the one for the
    // latest need (_loadSequence); an older one's answer is dropped.
    int m_numberNeed = 0;
    bool m_numberReading = false;
    // The lists were read again while the number's read was out.
    bool m_numberAskedWhileReading = false;
    HeldTicketList m_heldList = HeldTicketList::ofSession();
    std::optional<QString> m_activeHeldTicketId;
    std::optional<QDateTime> m_activeHeldTicketCreatedAt;
    std::optional<qint64> m_sourceOrderId;
    std::optional<PossiblySentSale> m_possiblySent;
    SentCheck m_sentCheck = SentCheck::None;
    // The number of the order found for the possibly-sent sale.
    std::optional<QString> m_takenDocumentNo;
    QHash<qint64, record_store::SharedResult<>> m_priceChecks;

    // Reference lists and flags.
    QList<Json> m_customers;
    QList<Json> m_products;
    QList<Json> m_productCategories;
    QList<TaxRecord> m_taxes;
    // Moves with every list of taxes applied.
    quint64 m_taxesChanges = 0;
    // lineWithUnknownTax for the lines and taxes as they were at these counts:
    // a keystroke on a long sale asks it several times and changes neither.
    struct UnknownTaxLine
    {
        quint64 lines = ~quint64(0);
        quint64 taxes = ~quint64(0);
        bool defaultMayBeMissing = false;
        std::optional<int> index;
    };
    mutable UnknownTaxLine m_unknownTaxLine;
    QList<Json> m_salesReps;
    QList<PaymentMethodRecord> m_paymentMethods;
    QString m_productQueryText;
    QString m_lastCustomerSearchTerm;
    bool m_customerNoResults = false;
    std::optional<QString> m_customerNoResultTerm;
    bool m_productNoResults = false;
    std::optional<QString> m_productNoResultTerm;
    bool m_listsReady = false;
    bool m_isSubmitting = false;
    bool m_sendStarted = false;
    bool m_pressHeld = false;
    bool m_isLoadingTaxes = true;
    bool m_isLoadingCategories = true;
    bool m_isLoadingSalesReps = true;
    bool m_isLoadingDocumentActions = true;
    bool m_isLoadingPaymentMethods = true;
    bool m_isLoadingCustomers = false;
    bool m_isLoadingInitialProducts = true;
    // The first product read failed and none has answered since: the read
    // retry reads it again, so the placeholder does not stand for ever.
    bool m_initialProductsUnread = false;
    bool m_isRefreshingProducts = false;
    bool m_isRequestingQr = false;
    bool m_yappyKeysSet = false;
    bool m_productRefreshRunning = false;
    bool m_productRefreshPending = false;
    std::array<ReadStatus, 4> m_readStatus{ReadStatus::NotAsked, ReadStatus::NotAsked, ReadStatus::NotAsked,
                                           ReadStatus::NotAsked};
    QTimer *m_readRetry = nullptr;

    ScreenContext m_context;
    std::function<bool()> m_isShown;
    // How many of `waitingIds` are not this screen's own ticket.
    int waitingOthers(const QStringList &waitingIds) const;
    OrderNewPageArgs m_args;
    QrCancellation m_qrCancellation;
    ProductPageReader m_productPageReader;
    QrPaymentRequest m_qrPaymentRequest;
    InvoiceCreator m_invoiceCreator;
    std::function<QCoro::Task<>(Json)> m_heldTicketWriter;
    std::function<QCoro::Task<bool>()> m_autoPutOnHold;
    QMetaObject::Connection m_productListener;
    QMetaObject::Connection m_bpartnerListener;
    QMetaObject::Connection m_heldListener;
    QMetaObject::Connection m_bookingListener;
    QMetaObject::Connection m_bookedListener;
    bool m_opened = false;
};
