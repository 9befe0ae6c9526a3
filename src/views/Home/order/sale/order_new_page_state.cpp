/*
 * Holds one sale or return while it is on screen and turns it into the order input that is sent.
 * Reference lists, products, customers and the document number arrive through coroutines that keep
 * a QPointer to the state and test it after waiting, since the screen may be gone by then. Edits
 * first ask refusedWhileSent, then change lines, customer or tender texts, after which
 * _recalculateSummary derives the totals and _validateForm the net total, change and validity.
 * That order matters, because the net total is bounded by m_total. Results reach the widgets
 * through changed() and the focus and rewrite signals; open() connects the shared stores and
 * close() lets go of them.
 */
#include "views/Home/order/sale/order_new_page_state.h"

#include "API/pos.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/json_read.h"
#include "shared/localization/localization.h"
#include "views/Home/bpartner/bpartner_repository.h"
#include "shared/current_log_message.h"
#include "platform/clock.h"
#include "platform/server_clock.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/order_http.h"
#include "views/Home/order/sale/order_service.h"
#include "views/Home/order/sale/product_picker_reads.h"
#include "views/Home/order/sale/sale_bookings.h"
#include "views/Home/order/sale/sale_prefill.h"
#include "views/Home/order/sale/sale_reference_reads.h"
#include "views/Home/order/sale/tax_record.h"
#include "views/Home/product/product_repository.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <array>
#include <utility>

using namespace std::chrono_literals;

namespace {

using Guard = QPointer<OrderNewPageState>;

} // namespace

OrderNewPageState::OrderNewPageState(ScreenContext context, std::function<bool()> isShown, OrderNewPageArgs args,
                                     QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_isShown(std::move(isShown))
    , m_args(std::move(args))
{
    // A copy, because clearInvoiceFields drops it once the first sale leaves the screen while
    // m_args stays as given. _initializeBPartners still looks at the one in m_args, as it belongs
    // to the opening of the screen.
    m_sourceOrderId = m_args.sourceOrderId;
    // An empty std::function throws when called, so a missing callback is replaced by one that
    // answers true and later calls need no test.
    if (!m_isShown)
        m_isShown = [] { return true; };
    m_productPageReader = [](ProductPageOptions options) { return fetchProductPage(std::move(options)); };
    m_readRetry = new QTimer(this);
    m_readRetry->setInterval(async::scaledLimit(kReadRetryInterval));
    connect(m_readRetry, &QTimer::timeout, this, &OrderNewPageState::retryFailedReads);
    // Until the QR payment exists there is nothing it could cancel.
    m_qrCancellation = [](QString) -> QCoro::Task<bool> { co_return false; };
}

// close() may already have run. Disconnecting a connection twice does nothing, and m_opened, false
// by then, keeps the order saver from being cleared a second time.
OrderNewPageState::~OrderNewPageState() { close(); }

// ---- Life ---------------------------------------------------------------------

void OrderNewPageState::open()
{
    // A second call would connect the store signals again and run their handlers twice per change.
    // close() resets the flag, so a closed state can be opened again.
    if (m_opened)
        return;
    m_opened = true;
    if (m_args.heldTicket && m_args.heldTicket->is_object()) {
        const Json &ticket = *m_args.heldTicket;
        const QString id = json::text(ticket, "id");
        if (!id.isEmpty())
            m_activeHeldTicketId = id;
        // A missing or malformed date gives an invalid QDateTime, and the member then stays empty
        // rather than holding an invalid date.
        const QDateTime created = QDateTime::fromString(json::text(ticket, "createdAt"), Qt::ISODateWithMs);
        if (created.isValid())
            m_activeHeldTicketCreatedAt = created;
    }
    // Has to follow m_opened = true: takeAutoHold does nothing on a state that is not open.
    takeAutoHold();
    m_productListener = connect(&ProductRepository::instance(), &ProductRepository::changed, this,
                                &OrderNewPageState::_onProductRepositoryChanged);
    m_bpartnerListener = connect(&BPartnerRepository::instance(), &BPartnerRepository::changed, this,
                                 &OrderNewPageState::_onBPartnerRepositoryChanged);
    // A sale of an earlier run may wait with its request possibly booked;
    // one of this run waits from the moment it is held.
    m_heldListener = connect(&HeldTicketStore::instance(), &HeldTicketStore::waitingChanged, this,
                             &OrderNewPageState::changed);
    async::spawn(HeldTicketStore::instance().refresh(), QStringLiteral("OrderNewPage"));
    m_bookingListener = connect(&SaleBookings::instance(), &SaleBookings::sendingStarted, this,
                                &OrderNewPageState::onSaleSendingStarted);
    m_bookedListener
        = connect(&SaleBookings::instance(), &SaleBookings::settled, this, &OrderNewPageState::onSaleSettled);
    m_yappyKeysSet = POS::yappyApiKey.has_value() && POS::yappySecretKey.has_value();
    if (m_args.doctypeID)
        async::spawn(_loadSequence(), QStringLiteral("OrderNewPage"));
    // A held ticket wins over a source order. With both given no prefill runs, so the order's
    // content is not written over the resumed sale.
    if (m_sourceOrderId && !m_args.heldTicket)
        async::spawn(_prefillFromExistingOrder(*this), QStringLiteral("OrderNewPage"));
}

// Makes this state the one whose sale the store's active order saver holds. It can be called again
// later to take that place back, but does nothing before open() or after close(). The state passes
// itself as owner, the same pointer close() uses to clear the saver.
void OrderNewPageState::takeAutoHold()
{
    if (!m_opened)
        return;
    Guard self(this);
    HeldTicketStore::instance().setActiveOrderSaver(
        [self]() -> QCoro::Task<bool> {
            // The saver can outlive the state. With no state there is no sale left to keep, so it
            // answers true and does not stop whoever asked. Otherwise a set m_autoPutOnHold goes
            // before the state's own _autoPutOnHold.
            if (!self)
                co_return true;
            bool kept = false;
            if (self->m_autoPutOnHold)
                kept = co_await self->m_autoPutOnHold();
            else
                kept = co_await self->_autoPutOnHold();
            co_return kept;
        },
        this);
}

// Starts the loads side by side; none waits for another, so their answers may come in any order
// and the code that applies them cannot assume, for example, that taxes are there before products.
// Payment methods are read only when the terminal takes multiple payments.
void OrderNewPageState::startLoads()
{
    const QString where = QStringLiteral("OrderNewPage");
    async::spawn(_initializeBPartners(), where);
    async::spawn(_loadSalesRep(), where);
    async::spawn(_loadDocumentActions(), where);
    readInitialProducts();
    async::spawn(_loadTax(), where);
    async::spawn(_loadProductCategory(), where);
    if (POS::multiplePayments)
        async::spawn(_loadPayment(), where);
}

void OrderNewPageState::readInitialProducts()
{
    m_initialProductsUnread = false; // set again if this read fails too
    // The guard is passed as a parameter and not captured: the lambda object is gone after this
    // statement, and captures would go with it, while parameters are kept in the coroutine's own
    // frame. The other spawned lambdas here follow the same pattern.
    async::spawn(
        [](Guard self) -> QCoro::Task<> {
            // A failed first read leaves the placeholder until a read answers.
            try {
                if (self)
                    co_await self->_loadProduct();
            } catch (...) {}
        }(Guard(this)),
        QStringLiteral("OrderNewPage"));
}

// Stops what could still call into the state: store signals, the retry timer and the order saver.
// With m_opened false, takeAutoHold and onSaleSettled do nothing from here on. The tender rows go
// as well, so paymentText answers an empty string afterwards and the amounts have to be read
// before closing.
void OrderNewPageState::close()
{
    disconnect(m_productListener);
    disconnect(m_bpartnerListener);
    disconnect(m_heldListener);
    disconnect(m_bookingListener);
    disconnect(m_bookedListener);
    m_readRetry->stop();
    if (m_opened)
        HeldTicketStore::instance().clearActiveOrderSaver(this);
    m_opened = false;
    m_paymentControllers.clear();
}

QCoro::Task<> OrderNewPageState::requestQrPayment(qint64 tenderId)
{
    if (refusedWhileSent() || !m_qrPaymentRequest)
        co_return;
    // The callable is copied into the coroutine before the wait. Its captures then live until it
    // finishes, even if the member is replaced or the state destroyed meanwhile. createInvoice
    // does the same with its creator.
    const QrPaymentRequest request = m_qrPaymentRequest;
    co_await request(tenderId);
}

QCoro::Task<> OrderNewPageState::createInvoice()
{
    if (!m_invoiceCreator)
        co_return;
    const InvoiceCreator creator = m_invoiceCreator;
    co_await creator();
}

bool OrderNewPageState::referenceLoadsDone() const
{
    // Payment methods count only where startLoads reads them. Without that condition a terminal
    // without multiple payments could wait for a load that was never started.
    return !m_isLoadingTaxes && !m_isLoadingSalesReps && !m_isLoadingDocumentActions
        && (!POS::multiplePayments || !m_isLoadingPaymentMethods);
}

void OrderNewPageState::toast(const QString &text, ToastKind kind)
{
    emit toastRequested(text, kind);
    if (auto *ui = SessionUi::current())
        ui->showToast(m_context, text, kind);
}

// ---- Loads -----------------------------------------------------------------------

QCoro::Task<> OrderNewPageState::_initializeBPartners()
{
    Guard self(this);
    // An empty string, not nullopt: nullopt tells _loadBPartner to search for the text in the
    // customer field, while the first load wants the unfiltered list.
    const QString noSearch;
    co_await _loadBPartner(noSearch);
    // A sale from an existing order takes that order's customer (the prefill
    // chooses the cash customer itself when the order has none).
    if (!self || !self->shown() || m_args.heldTicket || m_args.sourceOrderId)
        co_return;
    co_await _initialPartner();
}

QCoro::Task<> OrderNewPageState::_loadBPartner(std::optional<QString> searchTerm)
{
    Guard self(this);
    QString term;
    if (searchTerm) {
        term = *searchTerm;
    } else {
        term = m_customerNameText.trimmed();
    }
    // Remembered so that _onBPartnerRepositoryChanged can read the cache again for the list on
    // show, whatever has been typed since.
    m_lastCustomerSearchTerm = term;
    m_isLoadingCustomers = true;
    m_customerNoResults = false;
    m_customerNoResultTerm.reset();
    emit changed();
    QList<Json> found = co_await fetchBPartner(m_context, term);
    if (!self || !self->shown())
        co_return;
    applyCustomerSearch(term, std::move(found));
}

void OrderNewPageState::applyCustomerSearch(const QString &term, QList<Json> found)
{
    // An empty answer counts as "no results" only for a search with a term. An empty list without
    // one just means there is nothing to list.
    m_customerNoResults = found.isEmpty() && !term.isEmpty();
    m_customerNoResultTerm = found.isEmpty() && !term.isEmpty() ? std::optional<QString>(term) : std::nullopt;
    m_customers = std::move(found);
    m_isLoadingCustomers = false;
    // Tested before it is set below, so the answer that first completes both lists asks for no
    // focus; only later searches do. The flag needs products and customers both non-empty,
    // whichever comes last.
    if (m_listsReady)
        emit focusCustomerSearchRequested();
    if (!m_products.isEmpty() && !m_customers.isEmpty())
        m_listsReady = true;
    emit changed();
}

QList<qint64> OrderNewPageState::_findMatchingCategoryIDs(const QString &term) const
{
    return picker::findMatchingCategoryIDs(term, m_productCategories);
}

QCoro::Task<> OrderNewPageState::_loadProduct(bool requestFieldFocus, bool showLoadingIndicator)
{
    Guard self(this);
    if (showLoadingIndicator) {
        m_isRefreshingProducts = true;
        m_productNoResults = false;
        m_productNoResultTerm.reset();
        emit changed();
    }
    const QString term = m_productQueryText.trimmed();
    const QList<qint64> categories(m_selectedCategories.begin(), m_selectedCategories.end());
    const bool narrowed = !term.isEmpty() || !categories.isEmpty();
    QList<qint64> matching;
    // With no category chosen, a typed term is also matched against the category names, and
    // readSearchPages gets the matching ids beside the plain search. Once the cashier has chosen
    // categories, those alone narrow the search.
    if (categories.isEmpty() && !term.isEmpty()) {
        matching = _findMatchingCategoryIDs(term);
    }

    ProductPageOptions first;
    first.categoryID = categories;
    first.searchTerm = term;
    first.priceListID = m_bpartnerPriceListID;
    // The plain, unfiltered list may come from the cache and does not wait for stock. A search by
    // term or category asks for the opposite on both counts.
    first.preferCache = !narrowed;
    first.waitForStock = narrowed;
    const ProductPageReader reader = m_productPageReader;
    picker::SearchPages read;
    // The error is kept as text and dealt with after the guard is tested, so a read that fails
    // once the screen is gone touches no member and shows no toast.
    std::optional<QString> failure;
    try {
        read = co_await picker::readSearchPages(reader, first, matching, narrowed);
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    if (!self || !self->shown())
        co_return;
    if (failure) {
        // A failed read changes no list or field: the load ends and says so.
        CurrentLogMessage::add(QStringLiteral("No se pudieron cargar los productos: ") + *failure,
                               QStringLiteral("_loadProduct"), QStringLiteral("ERROR"));
        m_isRefreshingProducts = false;
        // Still true only while no product read has succeeded. Such a failure is marked for
        // retrying; a later one leaves the list already shown in place.
        if (m_isLoadingInitialProducts) {
            m_initialProductsUnread = true;
            keepRetryingReads();
        }
        emit changed();
        toast(tx(QStringLiteral("productLoadError")), ToastKind::Failure);
        co_return;
    }
    const ProductPage &firstPage = read.first;
    const ProductPage &secondPage = read.second;

    // The first page keeps its order and the second adds what it lacks: ids 5, 7 and then 7, 9
    // become 5, 7, 9. A record without an id is dropped, since it could not be told from another.
    QList<Json> merged;
    QSet<qint64> seen;
    const std::array<const QList<Json> *, 2> pages{&firstPage.records, &secondPage.records};
    for (const QList<Json> *records : pages)
        for (const Json &record : *records) {
            const auto id = json::idOf(record);
            if (!id || seen.contains(*id))
                continue;
            seen.insert(*id);
            merged.append(record);
        }
    if (!self || !self->shown())
        co_return;
    applyProducts(std::move(merged), requestFieldFocus);
}

void OrderNewPageState::applyProducts(QList<Json> found, bool requestFieldFocus)
{
    const QString shownTerm = m_productQueryText.trimmed();
    m_productNoResults = found.isEmpty() && !shownTerm.isEmpty();
    m_productNoResultTerm = found.isEmpty() && !shownTerm.isEmpty() ? std::optional<QString>(shownTerm) : std::nullopt;
    m_products = std::move(found);
    m_isLoadingInitialProducts = false;
    m_initialProductsUnread = false;
    m_isRefreshingProducts = false;
    // As with the customers, the focus is asked for before m_listsReady can turn true below, so
    // the first fill of the lists does not move the keyboard.
    if (m_listsReady && requestFieldFocus)
        emit focusProductSearchRequested();
    if (!m_products.isEmpty() && !m_customers.isEmpty())
        m_listsReady = true;
    emit changed();
}

// Puts the terminal's default customer on the sale, or does nothing when none is configured. A
// customer already in the loaded list spares a request; otherwise only the location is asked for,
// the name comes from the POS settings and no customer price list is set.
QCoro::Task<> OrderNewPageState::_initialPartner()
{
    if (!POS::defaultCustomerID)
        co_return;
    Guard self(this);
    const qint64 id = *POS::defaultCustomerID;
    std::optional<Json> record;
    for (const Json &c : m_customers)
        if (json::idOf(c) == id) {
            record = c;
            break;
        }
    bool hasLocation = false;
    if (record) {
        // Either sign is enough: the record's own flag, or a location id that is present and not
        // null.
        const auto location = record->find("C_BPartner_Location_ID");
        hasLocation = json::boolean(*record, "hasLocation") || (location != record->end() && !location->is_null());
    } else {
        hasLocation = co_await fetchBPartnerHasLocation(m_context, id);
    }
    // A possibly-sent sale restored meanwhile keeps the customer it was sent with.
    if (!self || !self->shown() || m_possiblySent)
        co_return;
    m_customerId = id;
    QString name;
    if (record) {
        name = json::text(*record, "name");
    }
    if (!name.isEmpty()) {
        m_customerNameText = name;
    } else {
        m_customerNameText = POS::defaultCustomerName.value_or(QString());
    }
    m_chosenCustomerName = m_customerNameText;
    m_bpartnerPriceListID = record ? json::refId(*record, "M_PriceList_ID") : std::nullopt;
    m_hasLocationBPartner = hasLocation;
    _validateForm();
}

// Undoes text typed in the customer field without picking anyone. With "Ana" chosen and "Anab"
// typed the field goes back to "Ana"; with no customer it is emptied. True is returned only when
// the text had to change, and only then is changed() emitted.
bool OrderNewPageState::_restoreCustomerText()
{
    const QString shown = m_customerId ? m_chosenCustomerName : QString();
    if (m_customerNameText == shown)
        return false;
    m_customerNameText = shown;
    emit changed();
    return true;
}

// Each call takes a new value of m_numberNeed, and after its waits a read compares the value it
// took with the current one. If reads 4 and 5 are both out, only 5 may set the number, in
// whichever order they answer.
QCoro::Task<> OrderNewPageState::_loadSequence()
{
    if (!m_args.doctypeID)
        co_return;
    // A new sale needs the number the server gives next: the one shown was
    // the last sale's, and a read still out for it answers for no sale now.
    const int need = ++m_numberNeed;
    m_numberReading = true;
    m_numberAskedWhileReading = false;
    if (m_expectedDocumentNo) {
        m_expectedDocumentNo.reset();
        emit changed();
    }
    // Another sale of this type on its way may take the next number: it is
    // read once that sale's number is settled (onSaleSettled).
    if (numberMayBeTakenByAnother()) {
        m_numberReading = false;
        co_return;
    }
    Guard self(this);
    const qint64 docTypeId = *m_args.doctypeID;
    const std::optional<qint64> sequenceId = co_await getDocNoSequenceID(docTypeId);
    std::optional<QString> number;
    if (self && need == self->m_numberNeed && sequenceId) {
        const qint64 sequence = *sequenceId;
        number = co_await getDocNoSequence(sequence);
    }
    if (!self)
        co_return;
    // A read that was overtaken leaves m_numberReading alone, because the flag now speaks for the
    // newer need and not for this one.
    if (need != self->m_numberNeed) {
        CurrentLogMessage::add(QStringLiteral("Número esperado leído para una venta anterior: descartado"),
                               QStringLiteral("_loadSequence"), QStringLiteral("INFO"));
        co_return;
    }
    self->m_numberReading = false;
    if (!self->shown())
        co_return;
    // The flag is cleared by the same step that tests it, so one request made during the read
    // leads to one further read. When a number did arrive the request is already met.
    if (number)
        self->setExpectedDocumentNo(number);
    else if (std::exchange(self->m_numberAskedWhileReading, false))
        // A re-read was asked for while this one was out (the server may be
        // back by now): it is made once this one has failed.
        async::spawn(self->_loadSequence(), QStringLiteral("OrderNewPage"));
}

// Identifies the sale on screen among those being sent. It has a key only when it is possibly sent
// and has a held ticket; otherwise nullopt equals no key, and the sending handlers below treat a
// reported sale as another one.
std::optional<SentSaleKey> OrderNewPageState::shownSentSale() const
{
    if (!m_possiblySent || !m_activeHeldTicketId)
        return std::nullopt;
    return SentSaleKey{m_heldList.key(), *m_activeHeldTicketId};
}

bool OrderNewPageState::numberMayBeTakenByAnother() const
{
    return m_args.doctypeID && SaleBookings::instance().numberMayBeTaken(*m_args.doctypeID, shownSentSale());
}

void OrderNewPageState::onSaleSendingStarted(qint64 docTypeId, const SentSaleKey &sale)
{
    // Another sale of this type takes a number now, maybe the one shown
    // here: none is shown, and a read still out answers for no sale.
    if (sale == shownSentSale() || m_args.doctypeID != docTypeId)
        return;
    // Raising the need without starting a read makes a waiting _loadSequence drop its answer. That
    // read will not reset m_numberReading, so it is done here; the next number is read from
    // onSaleSettled.
    ++m_numberNeed;
    m_numberReading = false;
    m_numberAskedWhileReading = false;
    if (m_expectedDocumentNo) {
        m_expectedDocumentNo.reset();
        emit changed();
    }
}

void OrderNewPageState::onSaleSettled(qint64 docTypeId, const SentSaleKey &sale)
{
    // Another sale of this type took its number or gave it up (this
    // screen's earlier one among them): the next is read, once no other sale
    // of the type may still take it. The sale on screen keeps its number
    // until its reset reads the next.
    if (sale == shownSentSale() || m_args.doctypeID != docTypeId || !m_opened)
        return;
    // _loadSequence asks again whether another sale may take the number. With two others still
    // out, the first to settle therefore reads nothing and the second brings the number.
    async::spawn(_loadSequence(), QStringLiteral("OrderNewPage"));
}

QCoro::Task<> OrderNewPageState::_loadProductCategory()
{
    Guard self(this);
    QList<Json> list = co_await fetchProductCategory();
    if (!self || !self->shown())
        co_return;
    applyCategories(std::move(list));
}

void OrderNewPageState::applyCategories(QList<Json> list)
{
    m_productCategories = std::move(list);
    m_isLoadingCategories = false;
    emit changed();
}

void OrderNewPageState::_onBPartnerRepositoryChanged()
{
    // Reads the cache for the last searched term and replaces the suggestions. The chosen
    // customer's location flag is renewed only if that customer is in the result; otherwise it
    // keeps its value.
    async::spawn(
        [](Guard self, QString term) -> QCoro::Task<> {
            const QList<Json> cached = co_await BPartnerRepository::instance().readCached(term);
            if (!self || !self->shown())
                co_return;
            self->m_customers = cached;
            if (self->m_customerId)
                for (const Json &c : cached)
                    if (json::idOf(c) == self->m_customerId) {
                        self->m_hasLocationBPartner = json::boolean(c, "hasLocation");
                        break;
                    }
            emit self->changed();
        }(Guard(this), m_lastCustomerSearchTerm),
        QStringLiteral("OrderNewPage"));
}

// Joins bursts of changes: while one refresh runs, further changes only set the pending flag.
// Three changes during one read thus cause one more read, not three. An empty product list is left
// to _loadProduct, which also handles the "no results" state.
void OrderNewPageState::_onProductRepositoryChanged()
{
    if (!shown() || m_products.isEmpty())
        return;
    if (m_productRefreshRunning) {
        m_productRefreshPending = true;
        return;
    }
    m_productRefreshRunning = true;
    async::spawn(_runProductRefresh(), QStringLiteral("OrderNewPage"));
}

QCoro::Task<> OrderNewPageState::_runProductRefresh()
{
    Guard self(this);
    while (true) {
        // Built anew on each pass, so a repeated read uses the term, categories and price list of
        // that moment and not those of the first change.
        ProductPageOptions options;
        options.categoryID = QList<qint64>(m_selectedCategories.begin(), m_selectedCategories.end());
        options.searchTerm = m_productQueryText.trimmed();
        options.priceListID = m_bpartnerPriceListID;
        try {
            const ProductPage page = co_await m_productPageReader(options);
            if (self && self->shown()) {
                m_products = page.records;
                emit changed();
            }
        } catch (...) {
            // The suggestions stay as they were.
        }
        if (!self)
            co_return;
        // Cleared before the return below, or the next repository change would only be marked
        // pending with no loop left to serve it. It is set again when the loop goes on.
        m_productRefreshRunning = false;
        if (!m_productRefreshPending || !shown())
            co_return;
        m_productRefreshPending = false;
        m_productRefreshRunning = true;
    }
}

// ---- Money ----------------------------------------------------------------------

void OrderNewPageState::_recalculateSummary()
{
    const sale::SummaryTotals totals = sale::CartMoney(m_invoiceLines.all(), m_taxes).summary();
    m_subtotal = totals.subtotal;
    m_iva = totals.iva;
    m_total = totals.total;
    // Taxes that lack a line's tax are read again, as a failed read is.
    keepRetryingReads();
    emit changed();
}

sale::GroupedTaxes OrderNewPageState::getGroupedTaxTotals() const
{
    // Worked out anew from the lines and taxes, as are the three figures that follow, so they
    // cannot lag behind an edit. Only m_subtotal, m_iva and m_total are stored, and those need
    // _recalculateSummary.
    return sale::CartMoney(m_invoiceLines.all(), m_taxes).groupedTaxTotals();
}

double OrderNewPageState::getTotalTaxAmount() const
{
    return sale::CartMoney(m_invoiceLines.all(), m_taxes).totalTaxAmount();
}

sale::TaxGroups OrderNewPageState::_productTaxGroups() const
{
    return sale::CartMoney(m_invoiceLines.all(), m_taxes).productTaxGroups();
}

double OrderNewPageState::lineDiscountTotal() const
{
    return sale::CartMoney(m_invoiceLines.all(), m_taxes).lineDiscountTotal();
}

// Adds the line discounts back onto the subtotal: 90.00 after 10.00 of line discounts gives
// 100.00.
double OrderNewPageState::listSubtotal() const { return sale::r2(m_subtotal + lineDiscountTotal()); }

// ---- Discounts ---------------------------------------------------------------------

sale::DiscountCalculator OrderNewPageState::discountCalculator() const
{
    return sale::DiscountCalculator(_productTaxGroups(), m_subtotal, sale::DiscountSettings::fromPos());
}

QList<PaymentMethodRecord> OrderNewPageState::_orderedDiscountMethods() const
{
    return sale::orderedDiscountMethods(m_paymentMethods);
}

double OrderNewPageState::_simulatedTotalForDiscountBase(double base) const
{
    return discountCalculator().simulatedTotal(base);
}

double OrderNewPageState::_effectiveDiscountForBase(double base, double applied) const
{
    return discountCalculator().effectiveDiscount(base, applied);
}

double OrderNewPageState::_baseDiscountForGross(double gross, double applied) const
{
    return discountCalculator().baseForGross(gross, applied);
}

QList<Json> OrderNewPageState::_buildDiscountLines() const
{
    // A return that carries its order's discount takes its discount lines from there, and the
    // amounts in the discount tenders play no part. Otherwise the lines are built from what each
    // discount tender's text holds.
    if (m_returnedDiscount)
        return m_returnedDiscount->discountLines(m_invoiceLines.all(), discountCalculator());
    return discountCalculator().buildDiscountLines(
        _orderedDiscountMethods(), [this](qint64 id) { return _controllerAmount(id); }, !m_invoiceLines.isEmpty());
}

void OrderNewPageState::carryOrderDiscount(sale::ReturnedDiscount discount)
{
    if (refusedWhileSent())
        return;
    m_returnedDiscount = std::move(discount);
    emit changed();
    _validateForm();
}

// An empty text means nothing stands in the way, which includes a return without a carried
// discount or whose lines are no longer the sold ones. The switch has no default, so a compiler
// can warn when a new refusal lacks its text.
QString OrderNewPageState::returnedDiscountRefusal() const
{
    if (!m_returnedDiscount || !m_returnedDiscount->holdsSoldLines(m_invoiceLines.all()))
        return QString();
    switch (m_returnedDiscount->refusalFor(sale::DiscountSettings::fromPos())) {
    case sale::ReturnedDiscount::Refusal::None: return QString();
    case sale::ReturnedDiscount::Refusal::NotSetUp: return tx(QStringLiteral("returnDiscountNotSetUp"));
    case sale::ReturnedDiscount::Refusal::OtherTax: return tx(QStringLiteral("returnDiscountOtherTax"));
    }
    return QString();
}

double OrderNewPageState::_normalizedDiscountAmount(double gross) const
{
    return discountCalculator().normalizedAmount(gross);
}

double OrderNewPageState::retireDiscountAmount() const { return _normalizedDiscountAmount(sale::r2(m_total * 0.25)); }

QCoro::Task<> OrderNewPageState::_applyRetireDiscount(qint64 tenderId)
{
    // Its 25 % is of a total that a line's unknown tax leaves unknown; a
    // return gives back the order's discount, not one of its own.
    if (refusedWhileSent() || !isTotalKnown() || m_returnedDiscount)
        co_return;
    Guard self(this);
    const double amount = retireDiscountAmount();
    double others = 0;
    double paid = 0;
    // Sorts the amounts into other discounts and real payments. The tender being applied is left
    // out of the discounts, because its old amount is about to be replaced and would count twice.
    for (const sale::PaymentField &f : m_paymentControllers) {
        const PaymentMethodRecord method = _paymentMethod(f.id);
        if (sale::isDiscountMethod(method)) {
            if (f.id != tenderId)
                others += _controllerAmount(f.id);
        } else {
            paid += _controllerAmount(f.id);
        }
    }
    others = sale::r2(others);
    paid = sale::r2(paid);
    // What the discounts leave decides whether the payments can stay. With a total of 100, this
    // discount 25 and others 10, 65 remains: payments of 70 no longer fit and are emptied,
    // payments of 65 are kept.
    const double discounts = sale::r2(sale::keepBetween(amount + others, 0, m_total));
    const double remaining = sale::r2(m_total - discounts);
    const bool emptyPayments = paid > remaining;

    // The QR payment is cancelled before a single field is changed, so a refused cancellation
    // leaves the sale exactly as it was.
    if (emptyPayments && m_yappyTransactionId) {
        const bool cancelled = co_await cancelQr(*m_yappyTransactionId);
        if (!self)
            co_return;
        if (!cancelled) {
            if (shown())
                toast(QStringLiteral("No se pudo anular el pago Yappy. El descuento no fue aplicado."),
                      ToastKind::Failure);
            co_return;
        }
    }
    if (!shown())
        co_return;

    writePaymentText(tenderId, sale::moneyText(amount));
    double retireSum = 0;
    for (const PaymentMethodRecord &m : m_paymentMethods)
        if (sale::flag(m, "isRetireDiscount"))
            if (const auto id = json::idOf(m))
                retireSum += _controllerAmount(*id);
    // Global discounts share what the retire discounts leave, in the order of the methods. With a
    // total of 100 and 25 retired, 75 is free: globals of 50 and 40 become 50 and 25. The retire
    // sum is read after the new amount was written, so it already includes it.
    double room = sale::keepBetween(sale::r2(m_total - retireSum), 0, m_total);
    for (const PaymentMethodRecord &m : m_paymentMethods) {
        if (!sale::flag(m, "isGlobalDiscount"))
            continue;
        const auto id = json::idOf(m);
        if (!id)
            continue;
        double globalAmount = _controllerAmount(*id);
        if (globalAmount > room) {
            writePaymentText(*id, sale::moneyText(room));
            globalAmount = room;
        }
        room = sale::keepBetween(sale::r2(room - globalAmount), 0, room);
    }
    if (emptyPayments) {
        for (sale::PaymentField &f : m_paymentControllers)
            if (!sale::isDiscountMethod(_paymentMethod(f.id))) {
                f.text = QStringLiteral("0.00");
                m_lockedPayments.remove(f.id);
            }
        m_yappyTransactionId.reset();
    }
    m_lockedPayments.insert(tenderId);
    emit changed();
    _validateForm();
}

// Takes back only this tender's own amount and lock. Payments that _applyRetireDiscount emptied
// and global discounts it cut down are not restored and have to be entered again.
void OrderNewPageState::_clearRetireDiscount(qint64 tenderId)
{
    if (refusedWhileSent() || m_returnedDiscount)
        return;
    writePaymentText(tenderId, QStringLiteral("0.00"));
    m_lockedPayments.remove(tenderId);
    emit changed();
    _validateForm();
}

void OrderNewPageState::_clampGlobalDiscount(qint64 tenderId, const QString &newText)
{
    double others = 0;
    for (const sale::PaymentField &f : m_paymentControllers)
        if (f.id != tenderId && sale::isDiscountMethod(_paymentMethod(f.id)))
            others += _controllerAmount(f.id);
    others = sale::r2(others);
    // A global discount may take what the other discounts leave of the total. With a total of 50
    // and 20 in other discounts, a typed 35 is written back as 30.
    const double room = sale::keepBetween(sale::r2(m_total - others), 0, m_total);
    if (_controllerAmount(tenderId) > room) {
        writePaymentText(tenderId, sale::moneyText(room));
        emit paymentTextRewritten(tenderId);
    }
    // The amount is replaced by what the discount lines really reach only once two decimals are
    // typed, as in "12.34" or "12,34". Doing it at "12.3" would rewrite the field under the
    // cashier's fingers. The test looks at the text as typed, not at one clamped above.
    const QStringList parts = QString(newText).replace(QLatin1Char(','), QLatin1Char('.')).split(QLatin1Char('.'));
    if (parts.size() == 2 && parts[1].size() >= 2 && _controllerAmount(tenderId) > 0) {
        const double reached = sale::reachedDiscount(_buildDiscountLines(), tenderId);
        if (reached != _controllerAmount(tenderId)) {
            writePaymentText(tenderId, sale::moneyText(reached));
            emit paymentTextRewritten(tenderId);
        }
    }
    _validateForm();
}

QList<DiscountSummaryEntry> OrderNewPageState::specialDiscountSummary() const
{
    const QList<Json> lines = _buildDiscountLines();
    QList<DiscountSummaryEntry> out;
    if (m_returnedDiscount) {
        // The order's discount lines do not say which tender asked for them:
        // the share given back is one row.
        double given = 0;
        for (const Json &entry : lines)
            given += entry.value("EffectiveAmount", 0.0);
        given = sale::r2(given);
        if (given > 0)
            out.append(Json{{"Name", tx(QStringLiteral("returnedDiscount")).toStdString()}, {"Amount", given}});
        return out;
    }
    for (const PaymentMethodRecord &m : _orderedDiscountMethods()) {
        const auto id = json::idOf(m);
        if (!id)
            continue;
        const double amount = sale::reachedDiscount(lines, *id);
        // Written as a negation so that a NaN is left out too, along with zero and negative
        // amounts.
        if (!(amount > 0))
            continue;
        const QString name = json::text(m, "name");
        // The general word for a discount stands in only when the method's name is not a string. A
        // name that is present but empty stays empty.
        out.append(
            Json{{"Name",
                  (name.isEmpty() && !m.value("name", Json()).is_string() ? tx(QStringLiteral("discount")) : name)
                      .toStdString()},
                 {"Amount", amount}});
    }
    return out;
}

// ---- Payments ------------------------------------------------------------------------

sale::PaymentField *OrderNewPageState::field(qint64 tenderId)
{
    // The pointer leads into m_paymentControllers, so it must not be kept past a change of that
    // list or across a wait. A tender without a row gives null.
    for (sale::PaymentField &f : m_paymentControllers)
        if (f.id == tenderId)
            return &f;
    return nullptr;
}

QString OrderNewPageState::paymentText(qint64 tenderId) const
{
    for (const sale::PaymentField &f : m_paymentControllers)
        if (f.id == tenderId)
            return f.text;
    return QString();
}

// Answers false when the sale is locked or the tender has no row; in both cases nothing was
// written and the form was not checked again.
bool OrderNewPageState::setPaymentText(qint64 tenderId, const QString &text)
{
    if (refusedWhileSent())
        return false;
    if (!writePaymentText(tenderId, text))
        return false;
    _validateForm();
    return true;
}

// The bare write, without the lock test or the form check. Methods here that change several texts
// use it for each and call _validateForm once at the end.
bool OrderNewPageState::writePaymentText(qint64 tenderId, const QString &text)
{
    sale::PaymentField *f = field(tenderId);
    if (!f)
        return false;
    f->text = text;
    return true;
}

void OrderNewPageState::onPaymentTyped(qint64 tenderId, const QString &text)
{
    // The field already shows what was typed while the stored text has not changed. The signal
    // makes the field go back to the stored text.
    if (refusedWhileSent()) {
        emit paymentTextRewritten(tenderId);
        return;
    }
    // A return's discount is the order's share: its fields take nothing.
    if (m_returnedDiscount && sale::isDiscountMethod(_paymentMethod(tenderId))) {
        emit paymentTextRewritten(tenderId);
        return;
    }
    writePaymentText(tenderId, text);
    // A global discount goes through the clamp, which runs _validateForm itself, so neither branch
    // checks the form twice.
    if (sale::flag(_paymentMethod(tenderId), "isGlobalDiscount"))
        _clampGlobalDiscount(tenderId, text);
    else
        _validateForm();
}

PaymentMethodRecord OrderNewPageState::_paymentMethod(qint64 tenderId) const
{
    return sale::paymentMethodById(m_paymentMethods, tenderId);
}

double OrderNewPageState::_controllerAmount(qint64 tenderId) const
{
    // The text is what is stored and the amount is parsed from it on each call, so writing a text
    // needs no second update. A tender without a row is read as an empty text.
    return sale::controllerAmount(paymentText(tenderId));
}

double OrderNewPageState::netTotalAmount() const
{
    // The total is simulated from the discount lines and not simply reduced by the typed amounts,
    // as the discount also affects the tax. The result is kept between 0 and m_total, so m_total
    // has to be up to date first.
    const double simulated = _simulatedTotalForDiscountBase(sale::discountBaseSum(_buildDiscountLines()));
    return sale::r2(sale::keepBetween(simulated, 0, m_total));
}

// Has to run after a change of lines, customer, methods or amounts. It renews m_isFormValid and
// also m_changeAmount, which paymentEntries later puts into the order, so skipping it would send
// the change of an earlier state. The inputs are plain pointers to members, which is fine as the
// check finishes before the function returns.
void OrderNewPageState::_validateForm()
{
    sale::FormInputs in;
    in.fields = &m_paymentControllers;
    in.methods = &m_paymentMethods;
    in.lines = &m_invoiceLines.all();
    in.net = netTotalAmount();
    in.customerChosen = m_customerId.has_value();
    in.posMode = POS::isPOSMode;
    in.tenderTypesUnread = isUnread(ReferenceList::TenderTypes);
    in.totalUnknown = !isTotalKnown();
    const sale::FormCheck check = sale::checkForm(in);
    m_isFormValid = check.valid;
    m_changeAmount = check.change;
    emit changed();
}

void OrderNewPageState::_fillRemainingAmount(const PaymentMethodRecord &method)
{
    // Without a line's tax the amount due is not known: nothing is filled.
    if (refusedWhileSent() || !isTotalKnown())
        return;
    const auto id = json::idOf(method);
    if (id && field(*id))
        writePaymentText(
            *id, sale::moneyText(sale::remainingFor(*id, m_paymentControllers, m_paymentMethods, netTotalAmount())));
    _validateForm();
}

// False means the payment still stands, and both callers then give up their change. The default
// set in the constructor answers false, so until a real cancellation is provided a sale with a QR
// transaction keeps its lines.
QCoro::Task<bool> OrderNewPageState::cancelQr(QString transactionId)
{
    if (!m_qrCancellation)
        co_return false;
    co_return co_await m_qrCancellation(std::move(transactionId));
}

// To be awaited before the lines are changed, and only true allows the change. Amounts entered for
// the old total no longer fit the new one, so the tenders go back to 0.00 and lose their locks.
// The QR payment is cancelled first, so a failure leaves payments and lines untouched.
QCoro::Task<bool> OrderNewPageState::_resetPaymentsForProductChange()
{
    // Every change of the lines passes here.
    if (refusedWhileSent())
        co_return false;
    Guard self(this);
    if (m_yappyTransactionId) {
        const bool cancelled = co_await cancelQr(*m_yappyTransactionId);
        if (!self)
            co_return false;
        if (!cancelled) {
            if (shown())
                toast(QStringLiteral("No se pudo anular el pago Yappy. Los productos no fueron modificados."),
                      ToastKind::Failure);
            co_return false;
        }
    }
    if (!shown())
        co_return false;
    for (sale::PaymentField &f : m_paymentControllers)
        f.text = QStringLiteral("0.00");
    // Amounts still waiting for their tender rows go with the others.
    m_heldAmounts.clear();
    m_lockedPayments.clear();
    m_yappyTransactionId.reset();
    emit changed();
    _validateForm();
    co_return true;
}

// ---- Price checks ---------------------------------------------------------------------

void OrderNewPageState::_addCartLine(CartLine line)
{
    if (refusedWhileSent())
        return;
    m_invoiceLines.append(std::move(line));
    giveTaxToLinesWithout();
    // Marks the new line "pending" or "valid" before the form is checked below, so the first check
    // already sees the line's price state.
    _startPriceValidation(int(m_invoiceLines.size()) - 1);
    _recalculateSummary();
    _validateForm();
}

void OrderNewPageState::_startPriceValidation(int lineIndex)
{
    if (lineIndex < 0 || lineIndex >= m_invoiceLines.size())
        return;
    CartLine &line = m_invoiceLines.edit(lineIndex);
    const auto id = sale::lineProductId(line);
    // Only a line with a product id whose data came from the cache needs the server's price.
    // Others count as valid at once, and no check is started for them.
    if (!id || !json::boolean(line, "fromCache")) {
        line["priceSyncState"] = "valid";
        return;
    }
    line["priceSyncState"] = "pending";
    record_store::SharedResult<> done;
    // Checks are kept by product, not by line: one answer settles all lines of that product, and a
    // newer check takes the place of an older entry.
    m_priceChecks.insert(*id, done);
    async::spawn(
        [](Guard self, qint64 productId, record_store::SharedResult<> result) -> QCoro::Task<> {
            try {
                if (self)
                    co_await self->_validateProductPrice(productId);
            } catch (...) {}
            // Completed even if the check threw or the state is gone, since _ensurePricesValid may
            // be waiting on this result and would otherwise never go on.
            result.complete();
            // A newer check of the same product, still running, keeps its entry.
            if (self) {
                const auto it = self->m_priceChecks.find(productId);
                if (it != self->m_priceChecks.end() && it->isDone())
                    self->m_priceChecks.erase(it);
            }
        }(Guard(this), *id, done),
        QStringLiteral("OrderNewPage"));
}

QCoro::Task<> OrderNewPageState::_validateProductPrice(qint64 productId)
{
    Guard self(this);
    const std::optional<qint64> priceList = m_bpartnerPriceListID;
    std::optional<ProductRecord> record;
    bool failed = false;
    try {
        record = co_await ProductRepository::instance().refreshProduct(priceList, productId);
    } catch (...) {
        failed = true;
    }
    if (!self || !self->shown())
        co_return;
    if (failed || !record) {
        for (int i = 0; i < m_invoiceLines.size(); ++i)
            if (sale::lineProductId(m_invoiceLines[i]) == productId)
                m_invoiceLines.edit(i)["priceSyncState"] = "error";
        emit changed();
        _validateForm();
        co_return;
    }
    const double serverPrice = sale::r2(sale::numberOf(record->value("price", Json())).value_or(0));
    const auto listValue = sale::numberOf(record->value("priceList", Json()));
    const double serverPriceList = sale::r2(listValue.value_or(serverPrice));
    for (int i = 0; i < m_invoiceLines.size(); ++i) {
        if (sale::lineProductId(m_invoiceLines[i]) != productId)
            continue;
        CartLine &line = m_invoiceLines.edit(i);
        // The comparison uses the catalogue price from when the line was added, not its current
        // price, which may have been set by hand. Added at 10 and set to 8 by hand, the line is
        // valid while the server says 10 and "changed" once it says 11. Only a line without that
        // record falls back to its price.
        auto catalogue = sale::numberOf(line.value("catalogPriceAtAdd", Json()));
        if (!catalogue)
            catalogue = sale::numberOf(line.value("price", Json()));
        const double atAdd = sale::r2(catalogue.value_or(0));
        line["serverPrice"] = serverPrice;
        line["serverPriceList"] = serverPriceList;
        const bool same = serverPrice == atAdd;
        line["priceSyncState"] = same ? "valid" : "changed";
        // Only a confirmed line stops counting as cached and takes the server's stock figure. A
        // changed one keeps its mark and its old price, with the server's beside it, until
        // _acceptServerPrice.
        if (same) {
            line["fromCache"] = false;
            line["QtyAvailable"] = record->value("QtyAvailable", Json());
        }
    }
    emit changed();
    _validateForm();
}

QCoro::Task<bool> OrderNewPageState::_ensurePricesValid()
{
    Guard self(this);
    for (int i = 0; i < m_invoiceLines.size(); ++i) {
        const QString state = sale::priceSyncState(m_invoiceLines[i]);
        const auto id = sale::lineProductId(m_invoiceLines[i]);
        if (!id)
            continue;
        // A "pending" line restored from a held ticket has no check running:
        // without one it could never pass.
        if (state == QLatin1String("error") || (state == QLatin1String("pending") && !m_priceChecks.contains(*id)))
            _startPriceValidation(i);
    }
    // Copied out of the map because a finishing check removes its own entry from m_priceChecks
    // while this loop is waiting; iterating over the map itself would break.
    const QList<record_store::SharedResult<>> checks = m_priceChecks.values();
    for (const auto &check : checks)
        co_await check;
    if (!self || !self->shown())
        co_return false;
    bool changedLine = false;
    bool unsettled = false;
    // The states are read again, since the checks changed them during the wait. A changed price is
    // reported before a failed check, and "pending" counts as unsettled: a check that ended
    // without an answer does not let the sale through.
    for (const CartLine &line : m_invoiceLines) {
        const QString state = sale::priceSyncState(line);
        changedLine = changedLine || state == QLatin1String("changed");
        unsettled = unsettled || state == QLatin1String("error") || state == QLatin1String("pending");
    }
    if (changedLine) {
        toast(tx(QStringLiteral("priceValidationRequired")), ToastKind::Warning);
        co_return false;
    }
    if (unsettled) {
        toast(tx(QStringLiteral("priceValidationFailed")), ToastKind::Failure);
        co_return false;
    }
    co_return true;
}

void OrderNewPageState::_acceptServerPrice(int lineIndex)
{
    if (refusedWhileSent())
        return;
    if (lineIndex < 0 || lineIndex >= m_invoiceLines.size())
        return;
    CartLine &line = m_invoiceLines.edit(lineIndex);
    const double price = sale::r2(sale::firstNumber(line, {"serverPrice", "price"}).value_or(0));
    const double list = sale::r2(sale::firstNumber(line, {"serverPriceList"}).value_or(price));
    // A price set by hand survives acceptance where hand-set prices are allowed: always outside
    // POS mode, and in POS mode only with isModifyPrice. The list price and the catalogue price
    // are taken from the server either way.
    const bool keepHandSet
        = json::boolean(line, "manualPriceOverride") && ((POS::isPOSMode && POS::isModifyPrice) || !POS::isPOSMode);
    if (!keepHandSet)
        line["price"] = price;
    line["PriceList"] = list;
    line["priceList"] = list;
    // The accepted price becomes the new basis, so a later check of this line compares with it and
    // does not report the same change again.
    line["catalogPriceAtAdd"] = price;
    const double current = sale::r2(sale::firstNumber(line, {"price"}).value_or(0));
    // The discount is measured against the new list price: a list of 20.00 with a price of 15.00
    // gives 25. A list price of zero gives 0 and avoids the division.
    line["Discount"] = list > 0 ? sale::r2((1 - current / list) * 100) : 0.0;
    line["priceSyncState"] = "valid";
    line["fromCache"] = false;
    emit changed();
    _recalculateSummary();
    _validateForm();
}

// ---- Changes of the sale -----------------------------------------------------------

void OrderNewPageState::setCustomer(std::optional<qint64> id, const QString &name, bool hasLocation,
                                    std::optional<qint64> priceListId)
{
    if (refusedWhileSent())
        return;
    m_bpartnerPriceListID = priceListId;
    m_customerId = id;
    m_customerNameText = name;
    m_chosenCustomerName = name;
    m_hasLocationBPartner = hasLocation;
    _validateForm();
}

// Unlike setCustomer it leaves m_bpartnerPriceListID as it is; a caller that needs the customer's
// list has to set it separately.
void OrderNewPageState::setCustomerFromOrder(qint64 id, const QString &name, bool hasLocation)
{
    if (refusedWhileSent())
        return;
    m_customerId = id;
    m_customerNameText = name;
    m_chosenCustomerName = name;
    m_hasLocationBPartner = hasLocation;
    _validateForm();
}

void OrderNewPageState::clearCustomer()
{
    if (refusedWhileSent())
        return;
    m_customerId.reset();
    m_bpartnerPriceListID.reset();
    m_customerNameText.clear();
    m_chosenCustomerName.clear();
    _validateForm();
}

// Only what is typed, not a choice of customer: m_customerId stays, no signal is sent, and
// _restoreCustomerText can put the chosen name back.
void OrderNewPageState::setCustomerText(const QString &text) { m_customerNameText = text; }

void OrderNewPageState::setProductQueryText(const QString &text) { m_productQueryText = text; }

void OrderNewPageState::setSalesRep(std::optional<qint64> id)
{
    if (refusedWhileSent())
        return;
    m_salesRepID = id;
    emit changed();
}

void OrderNewPageState::setDocAction(std::optional<QString> code)
{
    if (refusedWhileSent())
        return;
    m_docActionCode = std::move(code);
    emit changed();
}

void OrderNewPageState::setLines(QList<CartLine> lines)
{
    if (refusedWhileSent())
        return;
    m_invoiceLines.assign(std::move(lines));
    giveTaxToLinesWithout();
    _recalculateSummary();
    _validateForm();
}

void OrderNewPageState::clearLines() { setLines({}); }

bool OrderNewPageState::removeLine(int index)
{
    if (refusedWhileSent())
        return false;
    if (index < 0 || index >= m_invoiceLines.size())
        return false;
    m_invoiceLines.removeAt(index);
    _recalculateSummary();
    _validateForm();
    return true;
}

void OrderNewPageState::setSelectedCategories(QSet<qint64> ids)
{
    m_selectedCategories = std::move(ids);
    emit changed();
}

QString OrderNewPageState::categoryName(qint64 id) const
{
    for (const Json &c : m_productCategories)
        if (json::integer(c, "id") == id)
            return json::text(c, "name");
    return QStringLiteral("Categoría");
}

QStringList OrderNewPageState::selectedCategoryNames() const
{
    QList<qint64> ids(m_selectedCategories.begin(), m_selectedCategories.end());
    // QSet has no fixed order. Sorting the ids keeps the names in the same order from one call to
    // the next.
    std::sort(ids.begin(), ids.end());
    QStringList names;
    for (const qint64 id : ids)
        names << categoryName(id);
    return names;
}

void OrderNewPageState::removeCategory(qint64 id)
{
    m_selectedCategories.remove(id);
    emit changed();
}

void OrderNewPageState::lockPayment(qint64 tenderId)
{
    m_lockedPayments.insert(tenderId);
    _validateForm();
}

void OrderNewPageState::setYappyTransactionId(std::optional<QString> transactionId)
{
    m_yappyTransactionId = std::move(transactionId);
    _validateForm();
}

void OrderNewPageState::setRequestingQr(bool requesting)
{
    m_isRequestingQr = requesting;
    emit changed();
}

void OrderNewPageState::dropYappyTransaction(const QString &transactionId)
{
    // Compared by id, so a late message about an earlier transaction does not drop the one that
    // has replaced it.
    if (m_yappyTransactionId == transactionId)
        m_yappyTransactionId.reset();
    _validateForm();
}

void OrderNewPageState::clearQrPayment(qint64 tenderId)
{
    writePaymentText(tenderId, QStringLiteral("0.0"));
    m_yappyTransactionId.reset();
    m_lockedPayments.remove(tenderId);
    emit paymentTextRewritten(tenderId);
    _validateForm();
}

void OrderNewPageState::setSubmitting(bool submitting)
{
    m_isSubmitting = submitting;
    // Both flags belong to a single attempt, so they are cleared when sending begins as well as
    // when it ends.
    m_sendStarted = false;
    m_pressHeld = false;
    emit changed();
}

// From here on refusedWhileSent turns edits away, until clearPossiblySent, takeSentOrder or a
// reset lifts the lock. The check state starts over, as an earlier result was about another
// sending.
void OrderNewPageState::markPossiblySent(PossiblySentSale sale)
{
    m_possiblySent = std::move(sale);
    m_sentCheck = SentCheck::None;
    emit changed();
}

void OrderNewPageState::clearPossiblySent()
{
    m_possiblySent.reset();
    m_sentCheck = SentCheck::None;
    emit changed();
}

void OrderNewPageState::takeSentOrder(const QString &documentNo)
{
    // The number has to be kept before the lock is lifted: shownDocumentNo prefers it to the
    // expected one until clearInvoiceFields drops it. An empty number leaves the earlier one in
    // place.
    if (!documentNo.isEmpty())
        m_takenDocumentNo = documentNo;
    clearPossiblySent();
}

void OrderNewPageState::setSentCheck(SentCheck check)
{
    m_sentCheck = check;
    emit changed();
}

// True means the caller must stop without changing anything. It is not a silent query: it shows a
// toast and emits changed(), so it belongs at the start of an actual edit. The text depends on
// whether the request is still out, is known to be booked, or neither.
bool OrderNewPageState::refusedWhileSent()
{
    if (!m_possiblySent)
        return false;
    const bool isReturn = m_args.isRefund;
    QString key = isReturn ? QStringLiteral("returnLockedWhileSent") : QStringLiteral("saleLockedWhileSent");
    if (m_possiblySent->out)
        key = isReturn ? QStringLiteral("returnLockedWhileSending") : QStringLiteral("saleLockedWhileSending");
    else if (m_possiblySent->booked)
        key = isReturn ? QStringLiteral("returnLockedWhileUnreadable") : QStringLiteral("saleLockedWhileUnreadable");
    toast(tx(key), ToastKind::Warning);
    // Whatever a field shows already goes back to the sale as it is.
    emit changed();
    return true;
}

QString OrderNewPageState::possiblySentNotice() const
{
    if (!m_possiblySent || m_possiblySent->out)
        return QString();
    const QString elapsed = elapsedSinceSent(*m_possiblySent);
    // The same notices name a return on a return's screen.
    const bool isReturn = m_args.isRefund;
    QString key = isReturn ? QStringLiteral("returnSentNoticeLocked") : QStringLiteral("saleSentNoticeLocked");
    if (m_possiblySent->booked)
        key = isReturn ? QStringLiteral("returnSentNoticeUnreadable") : QStringLiteral("saleSentNoticeUnreadable");
    // The first case that applies replaces the text chosen above: a running check, then a booked
    // order that was not found, then another active return, then waiting. Waiting gives way once
    // the working time is over, and the locked or unreadable text then shows again.
    if (m_sentCheck == SentCheck::Checking)
        key = isReturn ? QStringLiteral("returnSentNoticeChecking") : QStringLiteral("saleSentNoticeChecking");
    else if (m_sentCheck == SentCheck::BookedNotFound)
        key = isReturn ? QStringLiteral("returnSentNoticeBookedNotFound")
                       : QStringLiteral("saleSentNoticeBookedNotFound");
    else if (m_possiblySent->otherReturnActive)
        key = QStringLiteral("saleSentNoticeOtherReturn");
    else if (m_sentCheck == SentCheck::Waiting && !m_possiblySent->workingTimeOver(ServerClock::now()))
        key = isReturn ? QStringLiteral("returnSentNoticeWaiting") : QStringLiteral("saleSentNoticeWaiting");
    return tx(key, {{QStringLiteral("elapsed"), elapsed}});
}

int OrderNewPageState::waitingOthers(const QStringList &waitingIds) const
{
    // An id is compared with an optional, and an empty optional differs from each id. With A, B
    // and C waiting the count is 2 while B is on screen, and 3 when no ticket is active.
    const auto others = std::count_if(waitingIds.cbegin(), waitingIds.cend(),
                                      [this](const QString &id) { return id != m_activeHeldTicketId; });
    return int(others);
}

int OrderNewPageState::waitingSentSales() const { return waitingOthers(HeldTicketStore::instance().waitingTicketIds()); }

namespace {

QString waitingCountText(int count, const char *oneKey, const char *manyKey)
{
    if (count == 1)
        return tx(QLatin1String(oneKey));
    return tx(QLatin1String(manyKey), {{QStringLiteral("count"), QString::number(count)}});
}

} // namespace

QString OrderNewPageState::waitingSentNotice() const
{
    const int returns = waitingSentReturns();
    // The count of waiting sales includes the returns, so they are taken off: 5 waiting with 2
    // returns among them reads as 3 sales and 2 returns.
    const int sales = waitingSentSales() - returns;
    if (sales > 0 && returns > 0)
        return tx(QStringLiteral("salesAndReturnsWaitingSent"),
                  {{QStringLiteral("sales"), waitingCountText(sales, "waitingSaleCountOne", "waitingSaleCount")},
                   {QStringLiteral("returns"),
                    waitingCountText(returns, "waitingReturnCountOne", "waitingReturnCount")}});
    if (returns > 0)
        return waitingCountText(returns, "returnWaitingSent", "returnWaitingSentMany");
    if (sales > 0)
        return waitingCountText(sales, "saleWaitingSent", "saleWaitingSentMany");
    return QString();
}

int OrderNewPageState::waitingSentReturns() const
{
    return waitingOthers(HeldTicketStore::instance().waitingReturnIds());
}

// A number taken over from the sent order comes first. A possibly-sent sale whose request is no
// longer out shows none, since the expected number may not be the one it got. The expected number
// also stays hidden while another sale of the type may take it.
std::optional<QString> OrderNewPageState::shownDocumentNo() const
{
    if (m_takenDocumentNo)
        return m_takenDocumentNo;
    if (m_possiblySent && !m_possiblySent->out)
        return std::nullopt;
    if (numberMayBeTakenByAnother())
        return std::nullopt;
    return m_expectedDocumentNo;
}

std::optional<qint64> OrderNewPageState::refundedOrderId() const
{
    return m_args.isRefund ? m_sourceOrderId : std::nullopt;
}

void OrderNewPageState::clearHeldTicket()
{
    m_activeHeldTicketId.reset();
    m_activeHeldTicketCreatedAt.reset();
}

void OrderNewPageState::setExpectedDocumentNo(std::optional<QString> number)
{
    m_expectedDocumentNo = std::move(number);
    emit changed();
}

void OrderNewPageState::setYappyEnabled(bool enabled)
{
    m_yappyKeysSet = enabled;
    emit changed();
}

// ---- Order entries and resets -------------------------------------------------------

QList<Json> OrderNewPageState::paymentEntries() const
{
    return sale::paymentEntries(m_paymentControllers, m_paymentMethods, m_changeAmount, m_yappyTransactionId);
}

// Reads the change found by the last _validateForm, so the form has to be checked after the final
// edit. A missing customer or sales representative goes in as 0, and without a chosen action the
// code is "DR". The source order is that of the current sale, empty after a reset.
SalesOrderInput OrderNewPageState::orderInput() const
{
    SalesOrderInput input;
    input.customerId = m_customerId.value_or(0);
    input.discountLines = _buildDiscountLines();
    input.docAction = m_docActionCode.value_or(QStringLiteral("DR"));
    input.doctypeId = m_args.doctypeID;
    input.productLines = orderLineEntries();
    input.isRefund = m_args.isRefund;
    input.payments = paymentEntries();
    input.bpartnerPriceListId = m_bpartnerPriceListID;
    input.salesRepId = m_salesRepID.value_or(0);
    input.sourceOrderId = m_sourceOrderId;
    return input;
}

// The part both resets share. Lines, totals and tender texts are left to the callers. It also
// lifts the possibly-sent lock, without which _initialPartner would refuse to set the customer of
// the next sale.
void OrderNewPageState::clearInvoiceFields()
{
    m_customerNameText.clear();
    m_chosenCustomerName.clear();
    m_productQueryText.clear();
    m_yappyTransactionId.reset();
    m_customerId.reset();
    m_lockedPayments.clear();
    m_possiblySent.reset();
    m_sentCheck = SentCheck::None;
    m_takenDocumentNo.reset();
    // The order the sale started from, its discount and a held return's
    // read of it were the leaving sale's: the next one on this screen is a
    // sale of its own (a plain return, on a return's screen), typing its
    // own discounts.
    m_sourceOrderId.reset();
    m_returnedDiscount.reset();
    m_heldReturnDiscountRead = ReadStatus::NotAsked;
    ++m_heldReturnDiscountNeed;
}

void OrderNewPageState::_resetAfterCompletion()
{
    clearInvoiceFields();
    if (m_args.doctypeID)
        async::spawn(_loadSequence(), QStringLiteral("OrderNewPage"));
    // Must come after clearInvoiceFields: a default customer found in the loaded list is set at
    // once, without a wait, and clearing afterwards would wipe it. The form check it triggers may
    // still see the old lines, so the form is checked again below.
    async::spawn(_initialPartnerThenProductFocus(), QStringLiteral("OrderNewPage"));
    m_invoiceLines.clear();
    m_subtotal = 0;
    m_iva = 0;
    m_total = 0;
    for (sale::PaymentField &f : m_paymentControllers)
        f.text.clear();
    m_heldAmounts.clear();
    // The first configured action is the default. first() must not be called on an empty list,
    // hence the test.
    m_docActionCode = POS::documentActions.isEmpty()
        ? std::nullopt
        : std::optional<QString>(POS::documentActions.first().value(QStringLiteral("code")));
    m_salesRepID = UserData::id;
    emit changed();
    _validateForm();
    // The next sale starts with a scan.
    emit focusProductSearchRequested();
}

// Goes further than _resetAfterCompletion: the chosen categories, the price list, the selected tax
// and the change are reset too, so nothing picked for the abandoned order carries over.
void OrderNewPageState::_resetForNewOrder()
{
    clearInvoiceFields();
    m_invoiceLines.clear();
    m_selectedCategories.clear();
    m_bpartnerPriceListID.reset();
    m_selectedTax = sale::defaultTax(m_taxes);
    m_subtotal = 0;
    m_iva = 0;
    m_total = 0;
    m_changeAmount = 0;
    for (sale::PaymentField &f : m_paymentControllers)
        f.text.clear();
    m_heldAmounts.clear();
    m_lockedPayments.clear();
    m_docActionCode = POS::documentActions.isEmpty()
        ? std::nullopt
        : std::optional<QString>(POS::documentActions.first().value(QStringLiteral("code")));
    m_salesRepID = UserData::id;
    emit changed();
    _validateForm();
    emit focusProductSearchRequested();
    if (m_args.doctypeID)
        async::spawn(_loadSequence(), QStringLiteral("OrderNewPage"));
    // Started last because it can set the customer and price list right away, and the resets above
    // would otherwise undo them.
    async::spawn(_initialPartnerThenProductFocus(), QStringLiteral("OrderNewPage"));
}

QCoro::Task<> OrderNewPageState::_initialPartnerThenProductFocus()
{
    Guard self(this);
    co_await _initialPartner();
    // The products hide while no customer is set, and the keys leave them:
    // they come back once the cash customer is in place.
    if (self && self->shown())
        emit self->focusProductSearchRequested();
}
