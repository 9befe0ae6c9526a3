/*
 * Holds the state of one sale and the rules that change it, apart from the widgets that show it.
 * open() registers the hold hook and the repository listeners, startLoads() starts the reads that
 * fill the lists, and close() undoes the registrations. Cart lines feed _recalculateSummary(),
 * whose totals feed the discount calculation and then _validateForm(), so a change to the lines
 * needs them in that order. Coroutines that write fields test a QPointer guard after a wait,
 * because the object may be gone by then. The view follows through changed() and the focus, toast
 * and text signals.
 */
#include "views/Home/order/order_new_page_state.h"

#include "API/pos.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "shared/localization/localization.h"
#include "views/Home/bpartner/bpartner_repository.h"
#include "shared/current_log_message.h"
#include "platform/clock.h"
#include "views/Home/order/held_ticket_store.h"
#include "views/Home/order/order_http.h"
#include "views/Home/order/order_service.h"
#include "views/Home/order/product_picker_reads.h"
#include "views/Home/order/sale_prefill.h"
#include "views/Home/order/sale_reference_reads.h"
#include "views/Home/order/tax_record.h"
#include "views/Home/product/product_repository.h"

#include <QPointer>
#include <algorithm>
#include <array>

using namespace std::chrono_literals;

namespace {

using Guard = QPointer<OrderNewPageState>;

// Gives nothing for a value that is not an object or has no "id", so callers can skip such records
// instead of matching them by accident.
std::optional<qint64> idOf(const Json &record)
{
    if (!record.is_object())
        return std::nullopt;
    const auto it = record.find("id");
    return it == record.end() ? std::nullopt : json::integer(*it);
}

// A customer's price list: the "id" of a reference map, or the number itself.
std::optional<qint64> priceListOf(const Json &record)
{
    if (!record.is_object())
        return std::nullopt;
    const auto it = record.find("M_PriceList_ID");
    if (it == record.end() || it->is_null())
        return std::nullopt;
    // {"M_PriceList_ID": {"id": 103}} and {"M_PriceList_ID": 103} both give 103; a reference
    // without an "id" gives no price list.
    if (it->is_object())
        return it->contains("id") ? json::integer(it->at("id")) : std::nullopt;
    return json::integer(*it);
}

QString nameOf(const Json &record)
{
    return json::text(record, "name");
}

} // namespace

OrderNewPageState::OrderNewPageState(ScreenContext context, std::function<bool()> isShown, OrderNewPageArgs args,
                                     QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_isShown(std::move(isShown)), m_args(std::move(args))
{
    // Without a visibility test the sale counts as shown, so the checks after a wait depend on the
    // object's life alone.
    if (!m_isShown)
        m_isShown = [] { return true; };
    m_productPageReader = [](ProductPageOptions options) { return fetchProductPage(std::move(options)); };
    // Until the QR payment exists there is nothing it could cancel.
    m_qrCancellation = [](QString) -> QCoro::Task<bool> { co_return false; };
}

OrderNewPageState::~OrderNewPageState()
{
    // Also runs after an explicit close(): the connections are then already cut and m_opened is
    // false, so the hook is not cleared a second time.
    close();
}

// ---- Life ---------------------------------------------------------------------

void OrderNewPageState::open()
{
    // A second call would register the hook and the listeners twice; close() resets the flag so
    // that the sale can be opened again.
    if (m_opened)
        return;
    m_opened = true;
    // A resumed ticket keeps its id and creation time. An empty id or a date that does not parse
    // leaves the matching field unset.
    if (m_args.heldTicket && m_args.heldTicket->is_object()) {
        const Json &ticket = *m_args.heldTicket;
        const QString id = json::text(ticket, "id");
        if (!id.isEmpty())
            activeHeldTicketId = id;
        const QDateTime created = QDateTime::fromString(json::text(ticket, "createdAt"), Qt::ISODateWithMs);
        if (created.isValid())
            activeHeldTicketCreatedAt = created;
    }
    Guard self(this);
    // A saver set in m_autoPutOnHold takes the place of the built-in one. The owner passed last is
    // what close() uses to clear this registration.
    HeldTicketStore::instance().setActiveOrderSaver(
        [self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            if (self->m_autoPutOnHold)
                co_await self->m_autoPutOnHold();
            else
                co_await self->_autoPutOnHold();
        },
        this);
    m_productListener = connect(&ProductRepository::instance(), &ProductRepository::changed, this,
                                &OrderNewPageState::_onProductRepositoryChanged);
    m_bpartnerListener = connect(&BPartnerRepository::instance(), &BPartnerRepository::changed, this,
                                 &OrderNewPageState::_onBPartnerRepositoryChanged);
    // Both keys are needed; one alone leaves the method off.
    isYappyEnabled = POS::yappyApiKey.has_value() && POS::yappySecretKey.has_value();
    if (m_args.doctypeID)
        async::spawn(_loadSequence(), QStringLiteral("OrderNewPage"));
    // A held ticket takes precedence over the source order, so the prefill does not run when both
    // are given.
    if (m_args.sourceOrderId && !m_args.heldTicket)
        async::spawn(_prefillFromExistingOrder(*this), QStringLiteral("OrderNewPage"));
}

void OrderNewPageState::startLoads()
{
    const QString where = QStringLiteral("OrderNewPage");
    // The reads are spawned side by side and may finish in any order, so none may count on
    // another's list being there. The customer list and the default customer are the exception:
    // _initializeBPartners() runs those two in sequence.
    async::spawn(_initializeBPartners(), where);
    async::spawn(_loadSalesRep(), where);
    async::spawn(_loadDocumentActions(), where);
    // The guard is a parameter rather than a capture, because the lambda is destroyed at the end
    // of this statement while its coroutine may still be waiting.
    async::spawn([](Guard self) -> QCoro::Task<> {
        // A failed first read leaves the placeholder; a later read replaces it.
        try {
            if (self)
                co_await self->_loadProduct();
        } catch (...) {
        }
    }(Guard(this)), where);
    async::spawn(_loadTax(), where);
    async::spawn(_loadProductCategory(), where);
    // referenceLoadsDone() tests the same setting, so it does not wait for a read that was not
    // started.
    if (POS::multiplePayments)
        async::spawn(_loadPayment(), where);
}

void OrderNewPageState::close()
{
    disconnect(m_productListener);
    disconnect(m_bpartnerListener);
    // Clears the hook only if this object registered it in open().
    if (m_opened)
        HeldTicketStore::instance().clearActiveOrderSaver(this);
    m_opened = false;
    // Typed amounts go with the fields; _loadPayment() builds the fields again from the methods it
    // reads.
    paymentControllers.clear();
}

QCoro::Task<> OrderNewPageState::requestQrPayment(qint64 tenderId)
{
    if (!m_qrPaymentRequest)
        co_return;
    // The callable is copied into the coroutine, so it stays alive through the wait even if the
    // member is replaced or this object is destroyed. createInvoice() does the same.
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
    return !isLoadingTaxes && !isLoadingSalesReps && !isLoadingDocumentActions
        && (!POS::multiplePayments || !isLoadingPaymentMethods);
}

void OrderNewPageState::toast(const QString &text, ToastKind kind)
{
    // The signal goes out even without a session UI, so a listener can still learn of the message.
    emit toastRequested(text, kind);
    if (auto *ui = SessionUi::current())
        ui->showToast(m_context, text, kind);
}

// ---- Loads -----------------------------------------------------------------------

QCoro::Task<> OrderNewPageState::_initializeBPartners()
{
    Guard self(this);
    // A term is passed, rather than nullopt, so that the first load does not pick up text from the
    // customer field.
    const QString noSearch;
    // Must finish first: _initialPartner() looks for the default customer in the list this fills.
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
    const QString term = searchTerm ? *searchTerm : customerNameText.trimmed();
    // Kept so that a change in the customer repository can read the same search again.
    lastCustomerSearchTerm = term;
    isLoadingCustomers = true;
    customerNoResults = false;
    customerNoResultTerm.reset();
    emit changed();
    const QList<Json> found = co_await fetchBPartner(m_context, term);
    if (!self || !self->shown())
        co_return;
    customers = found;
    isLoadingCustomers = false;
    // An empty list counts as "no results" only after a search; without a term it just means that
    // there are no customers to show.
    customerNoResults = found.isEmpty() && !term.isEmpty();
    customerNoResultTerm = found.isEmpty() && !term.isEmpty() ? std::optional<QString>(term) : std::nullopt;
    // Tested before the flag is set below, so the load that first makes both lists ready does not
    // pull the focus; later searches do. _loadProduct() keeps the same order.
    if (listsReady)
        emit focusCustomerSearchRequested();
    if (!products.isEmpty() && !customers.isEmpty())
        listsReady = true;
    emit changed();
}

QList<qint64> OrderNewPageState::_findMatchingCategoryIDs(const QString &term) const
{
    return picker::findMatchingCategoryIDs(term, productCategories);
}

QCoro::Task<> OrderNewPageState::_loadProduct(bool requestFieldFocus, bool showLoadingIndicator)
{
    Guard self(this);
    // A refresh without the indicator leaves the earlier "no results" state on screen until the
    // answer arrives.
    if (showLoadingIndicator) {
        isRefreshingProducts = true;
        productNoResults = false;
        productNoResultTerm.reset();
        emit changed();
    }
    const QString term = productQueryText.trimmed();
    const QList<qint64> categories(selectedCategories.begin(), selectedCategories.end());
    // A typed term or a chosen category makes the read narrowed: it does not prefer the cache and
    // it waits for stock. The plain list prefers the cache and does not wait for stock.
    const bool narrowed = !term.isEmpty() || !categories.isEmpty();
    // Categories are matched by name only when the user has typed a term and chosen none; a chosen
    // category is not widened.
    const QList<qint64> matching = categories.isEmpty() && !term.isEmpty() ? _findMatchingCategoryIDs(term) : QList<qint64>();

    ProductPageOptions first;
    first.categoryID = categories;
    first.searchTerm = term;
    first.priceListID = bpartnerPriceListID;
    first.preferCache = !narrowed;
    first.waitForStock = narrowed;
    const ProductPageReader reader = m_productPageReader;
    picker::SearchPages read;
    // The failure is kept as text and handled after the guard test, so an error that arrives after
    // the screen has gone touches nothing.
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
        isRefreshingProducts = false;
        emit changed();
        toast(tx(QStringLiteral("productLoadError")), ToastKind::Failure);
        co_return;
    }
    const ProductPage &firstPage = read.first;
    const ProductPage &secondPage = read.second;

    // Joins both pages in order and drops repeated ids: 5, 8 and then 8, 9 give 5, 8, 9, with the
    // first page's copy of 8. Records without an id are left out because they could not be told
    // apart.
    QList<Json> merged;
    QSet<qint64> seen;
    const std::array<const QList<Json> *, 2> pages{&firstPage.records, &secondPage.records};
    for (const QList<Json> *records : pages)
        for (const Json &record : *records) {
            const auto id = idOf(record);
            if (!id || seen.contains(*id))
                continue;
            seen.insert(*id);
            merged.append(record);
        }
    if (!self || !self->shown())
        co_return;
    products = merged;
    // Cleared by the first successful read; the failure path above ends the refresh but leaves
    // this flag as it is.
    isLoadingInitialProducts = false;
    isRefreshingProducts = false;
    // The field is read again, as its text may have changed during the read; the "no results"
    // state names what the user now sees.
    const QString shownTerm = productQueryText.trimmed();
    productNoResults = merged.isEmpty() && !shownTerm.isEmpty();
    productNoResultTerm = merged.isEmpty() && !shownTerm.isEmpty() ? std::optional<QString>(shownTerm) : std::nullopt;
    if (listsReady && requestFieldFocus)
        emit focusProductSearchRequested();
    if (!products.isEmpty() && !customers.isEmpty())
        listsReady = true;
    emit changed();
}

QCoro::Task<> OrderNewPageState::_initialPartner()
{
    // Without a default customer the sale keeps the customer it has, or none.
    if (!POS::defaultCustomerID)
        co_return;
    Guard self(this);
    const qint64 id = *POS::defaultCustomerID;
    std::optional<Json> record;
    // Looks in the loaded list first, which saves a server call; a customer outside it needs the
    // location query below.
    for (const Json &c : customers)
        if (idOf(c) == id) {
            record = c;
            break;
        }
    bool hasLocation = false;
    if (record) {
        const auto location = record->find("C_BPartner_Location_ID");
        // Either sign is enough: the "hasLocation" flag or a location reference that is not null.
        hasLocation = json::boolean(*record, "hasLocation")
            || (location != record->end() && !location->is_null());
    } else {
        hasLocation = co_await fetchBPartnerHasLocation(m_context, id);
    }
    if (!self || !self->shown())
        co_return;
    // The customer fields are set together after the wait, so the view does not see the new id
    // with the old name or price list.
    customerId = id;
    const QString name = record ? nameOf(*record) : QString();
    // The configured name fills in when the customer is not in the list or its record has no name.
    customerNameText = !name.isEmpty() ? name : POS::defaultCustomerName.value_or(QString());
    // The confirmed name, which _restoreCustomerText() puts back after an abandoned search.
    chosenCustomerName = customerNameText;
    // A customer missing from the list leaves no price list, so products are then read without
    // one.
    bpartnerPriceListID = record ? priceListOf(*record) : std::nullopt;
    hasLocationBPartner = hasLocation;
    _validateForm();
}

bool OrderNewPageState::_restoreCustomerText()
{
    // Undoes typing that chose nobody. With "Cash" chosen and "Cas" in the field the text returns
    // to "Cash" and the result is true; without a customer the field is emptied. False means that
    // the text already matched.
    const QString shown = customerId ? chosenCustomerName : QString();
    if (customerNameText == shown)
        return false;
    customerNameText = shown;
    emit changed();
    return true;
}

QCoro::Task<> OrderNewPageState::_loadSequence()
{
    if (!m_args.doctypeID)
        co_return;
    Guard self(this);
    // Two reads in a chain: the document type gives the sequence id, and the sequence gives the
    // number. Without a sequence the expected number stays as it was.
    const auto sequenceId = co_await getDocNoSequenceID(*m_args.doctypeID);
    if (!self || !self->shown() || !sequenceId)
        co_return;
    // Spawned rather than awaited, so this task ends before the number arrives.
    async::spawn(_readExpectedNumber(*sequenceId), QStringLiteral("OrderNewPage"));
}

QCoro::Task<> OrderNewPageState::_readExpectedNumber(qint64 sequenceId)
{
    Guard self(this);
    const auto number = co_await getDocNoSequence(sequenceId);
    if (!self || !self->shown())
        co_return;
    expectedDocumentNo = number;
    emit changed();
}

QCoro::Task<> OrderNewPageState::_loadSalesRep()
{
    Guard self(this);
    const QList<Json> reps = co_await fetctSalesRep();
    if (!self || !self->shown())
        co_return;
    // An empty answer keeps the earlier list and choice, yet the loading flag still ends, since
    // referenceLoadsDone() depends on it.
    if (!reps.isEmpty()) {
        salesReps = reps;
        salesRepID = UserData::id;
    }
    isLoadingSalesReps = false;
    emit changed();
}

QCoro::Task<> OrderNewPageState::_loadDocumentActions()
{
    Guard self(this);
    isLoadingDocumentActions = true;
    // Without a document type nothing is fetched, but the first action already in
    // POS::documentActions is still chosen below.
    if (m_args.doctypeID) {
        try {
            co_await fetchDocumentActions(*m_args.doctypeID);
        } catch (...) {
            // The list stays empty; the restore waiting for it goes on.
        }
    }
    if (!self || !self->shown())
        co_return;
    isLoadingDocumentActions = false;
    // With no actions the current code is kept, not cleared.
    if (!POS::documentActions.isEmpty())
        docActionCode = POS::documentActions.first().value(QStringLiteral("code"));
    emit changed();
}

QCoro::Task<> OrderNewPageState::_loadTax()
{
    Guard self(this);
    const QList<TaxRecord> list = co_await fetchTax();
    if (!self || !self->shown())
        co_return;
    const auto fallback = sale::defaultTax(list);
    // Assigned before the recalculation, which works out the line taxes from this list.
    taxes = list;
    // A list without a default leaves both the selected tax and the totals as they were.
    if (fallback) {
        selectedTax = fallback;
        _recalculateSummary();
        _validateForm();
    }
    isLoadingTaxes = false;
    emit changed();
}

QCoro::Task<> OrderNewPageState::_loadProductCategory()
{
    Guard self(this);
    const QList<Json> list = co_await fetchProductCategory();
    if (!self || !self->shown())
        co_return;
    // Product searches match typed terms against this list, so a search made before it arrives
    // uses the earlier one.
    productCategories = list;
    isLoadingCategories = false;
    emit changed();
}

QCoro::Task<> OrderNewPageState::_loadPayment()
{
    Guard self(this);
    isLoadingPaymentMethods = true;
    QString failure;
    try {
        const QList<PaymentMethodRecord> list = co_await fetchPaymentMethods();
        if (!self || !self->shown())
            co_return;
        paymentMethods = list;
        // Adds a field only for a method that has none, so reading the methods again keeps the
        // amounts already typed.
        for (const PaymentMethodRecord &method : list)
            if (const auto id = idOf(method); id && !field(*id))
                paymentControllers.append({*id, QString()});
        isLoadingPaymentMethods = false;
        emit changed();
        co_return;
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    // Unlike the success path this does not ask whether the screen is shown: the flag must end
    // even then, or referenceLoadsDone() would stay false.
    if (!self)
        co_return;
    isLoadingPaymentMethods = false;
    orderhttp::printLine(QStringLiteral("Error al cargar métodos de pago: ") + failure);
    emit changed();
}

void OrderNewPageState::_onBPartnerRepositoryChanged()
{
    // Reads the cache with the last search term, so the list on screen stays the one the user
    // asked for. The chosen customer's location flag follows the new record; if that customer is
    // not in the result, the flag is kept.
    async::spawn([](Guard self, QString term) -> QCoro::Task<> {
        const QList<Json> cached = co_await BPartnerRepository::instance().readCached(term);
        if (!self || !self->shown())
            co_return;
        self->customers = cached;
        if (self->customerId)
            for (const Json &c : cached)
                if (idOf(c) == self->customerId) {
                    self->hasLocationBPartner = json::boolean(c, "hasLocation");
                    break;
                }
        emit self->changed();
    }(Guard(this), lastCustomerSearchTerm), QStringLiteral("OrderNewPage"));
}

void OrderNewPageState::_onProductRepositoryChanged()
{
    // Until a first list exists there is nothing to refresh; _loadProduct() will bring it.
    if (!shown() || products.isEmpty())
        return;
    // Signals that arrive during a read are merged: five of them lead to one further read, not
    // five.
    if (productRefreshRunning) {
        productRefreshPending = true;
        return;
    }
    productRefreshRunning = true;
    async::spawn(_runProductRefresh(), QStringLiteral("OrderNewPage"));
}

QCoro::Task<> OrderNewPageState::_runProductRefresh()
{
    Guard self(this);
    while (true) {
        // Built anew in each round, so a repeat uses the text, categories and price list of that
        // moment.
        ProductPageOptions options;
        options.categoryID = QList<qint64>(selectedCategories.begin(), selectedCategories.end());
        options.searchTerm = productQueryText.trimmed();
        options.priceListID = bpartnerPriceListID;
        try {
            const ProductPage page = co_await m_productPageReader(options);
            if (self && self->shown()) {
                products = page.records;
                emit changed();
            }
        } catch (...) {
            // The suggestions stay as they were.
        }
        if (!self)
            co_return;
        // Cleared before the exit tests, so whichever way the loop ends the next repository signal
        // can start it again. A pending signal sets it back and goes round once more.
        productRefreshRunning = false;
        if (!productRefreshPending || !shown())
            co_return;
        productRefreshPending = false;
        productRefreshRunning = true;
    }
}

// ---- Money ----------------------------------------------------------------------

void OrderNewPageState::_recalculateSummary()
{
    // Recomputed from the lines instead of adjusted, so no rounding builds up over edits. Callers
    // run _validateForm() afterwards, as the amount to pay depends on these totals.
    const sale::SummaryTotals totals = sale::CartMoney(invoiceLines, taxes).summary();
    subtotal = totals.subtotal;
    iva = totals.iva;
    total = totals.total;
    emit changed();
}

sale::GroupedTaxes OrderNewPageState::getGroupedTaxTotals() const
{
    return sale::CartMoney(invoiceLines, taxes).groupedTaxTotals();
}

double OrderNewPageState::getTotalTaxAmount() const
{
    return sale::CartMoney(invoiceLines, taxes).totalTaxAmount();
}

sale::TaxGroups OrderNewPageState::_productTaxGroups() const
{
    return sale::CartMoney(invoiceLines, taxes).productTaxGroups();
}

double OrderNewPageState::lineDiscountTotal() const
{
    return sale::CartMoney(invoiceLines, taxes).lineDiscountTotal();
}

double OrderNewPageState::listSubtotal() const
{
    // The subtotal already has the line discounts taken off, so adding them back gives the sum at
    // list prices: 90.00 plus 10.00 is 100.00.
    return sale::r2(subtotal + lineDiscountTotal());
}

// ---- Discounts ---------------------------------------------------------------------

sale::DiscountCalculator OrderNewPageState::discountCalculator() const
{
    // Built on each call from the current lines and subtotal, so there is no stored result to go
    // out of date. The subtotal must be current, which means _recalculateSummary() has run since
    // the last change to the lines.
    return sale::DiscountCalculator(_productTaxGroups(), subtotal, sale::DiscountSettings::fromPos());
}

QList<PaymentMethodRecord> OrderNewPageState::_orderedDiscountMethods() const
{
    return sale::orderedDiscountMethods(paymentMethods);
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
    // The amounts are read from the payment fields through the callback, so the lines reflect what
    // is typed at this moment.
    return discountCalculator().buildDiscountLines(
        _orderedDiscountMethods(), [this](qint64 id) { return _controllerAmount(id); }, !invoiceLines.isEmpty());
}

double OrderNewPageState::_normalizedDiscountAmount(double gross) const
{
    return discountCalculator().normalizedAmount(gross);
}

double OrderNewPageState::retireDiscountAmount() const
{
    // A quarter of the total, rounded and then normalised by the calculator: a total of 80.00 asks
    // for 20.00 before that last step.
    return _normalizedDiscountAmount(sale::r2(total * 0.25));
}

QCoro::Task<> OrderNewPageState::_applyRetireDiscount(qint64 tenderId)
{
    Guard self(this);
    // Works out the outcome before changing anything. With a total of 100, a discount of 25, other
    // discounts of 10 and payments of 80, the discounts make 35 and 65 remains; 80 is more than
    // 65, so the payments have to be emptied.
    const double amount = retireDiscountAmount();
    double others = 0;
    double paid = 0;
    for (const sale::PaymentField &f : paymentControllers) {
        const PaymentMethodRecord method = _paymentMethod(f.id);
        if (sale::isDiscountMethod(method)) {
            // The field of this same discount is left out, because its old amount is about to be
            // replaced.
            if (f.id != tenderId)
                others += _controllerAmount(f.id);
        } else {
            paid += _controllerAmount(f.id);
        }
    }
    others = sale::r2(others);
    paid = sale::r2(paid);
    const double discounts = sale::r2(sale::keepBetween(amount + others, 0, total));
    const double remaining = sale::r2(total - discounts);
    const bool emptyPayments = paid > remaining;

    // The QR payment is cancelled before any field changes, so a refusal leaves the sale as it
    // was. When the payments still fit under the remaining amount, the transaction is left alone.
    if (emptyPayments && yappyTransactionId) {
        const bool cancelled = co_await cancelQr(*yappyTransactionId);
        if (!self)
            co_return;
        if (!cancelled) {
            if (shown())
                toast(QStringLiteral("No se pudo anular el pago Yappy. El descuento no fue aplicado."), ToastKind::Failure);
            co_return;
        }
    }
    if (!shown())
        co_return;

    setPaymentText(tenderId, sale::moneyText(amount));
    // Retire discounts come first and global discounts share what is left. With a total of 100 and
    // 25 retired, room is 75: a global discount of 80 is cut to 75, and the next one gets 0.
    double retireSum = 0;
    for (const PaymentMethodRecord &m : paymentMethods)
        if (sale::flag(m, "isRetireDiscount"))
            if (const auto id = idOf(m))
                retireSum += _controllerAmount(*id);
    double room = sale::keepBetween(sale::r2(total - retireSum), 0, total);
    for (const PaymentMethodRecord &m : paymentMethods) {
        if (!sale::flag(m, "isGlobalDiscount"))
            continue;
        const auto id = idOf(m);
        if (!id)
            continue;
        double globalAmount = _controllerAmount(*id);
        if (globalAmount > room) {
            setPaymentText(*id, sale::moneyText(room));
            globalAmount = room;
        }
        room = sale::keepBetween(sale::r2(room - globalAmount), 0, room);
    }
    if (emptyPayments) {
        // Payments go back to zero and are unlocked so that they can be entered again for the
        // lower amount; discount fields keep theirs.
        for (sale::PaymentField &f : paymentControllers)
            if (!sale::isDiscountMethod(_paymentMethod(f.id))) {
                f.text = QStringLiteral("0.00");
                lockedPayments.remove(f.id);
            }
        yappyTransactionId.reset();
    }
    // Locks the discount's own field; _clearRetireDiscount() unlocks it.
    lockedPayments.insert(tenderId);
    emit changed();
    _validateForm();
}

void OrderNewPageState::_clearRetireDiscount(qint64 tenderId)
{
    // Takes back the discount alone: payments that applying it emptied, and global discounts it
    // cut, are not restored.
    setPaymentText(tenderId, QStringLiteral("0.00"));
    lockedPayments.remove(tenderId);
    emit changed();
    _validateForm();
}

void OrderNewPageState::_clampGlobalDiscount(qint64 tenderId, const QString &newText)
{
    double others = 0;
    for (const sale::PaymentField &f : paymentControllers)
        if (f.id != tenderId && sale::isDiscountMethod(_paymentMethod(f.id)))
            others += _controllerAmount(f.id);
    others = sale::r2(others);
    // The most this discount may take once the others are counted: with a total of 50 and 20 in
    // other discounts, typing 40 is cut to 30.
    const double room = sale::keepBetween(sale::r2(total - others), 0, total);
    if (_controllerAmount(tenderId) > room) {
        setPaymentText(tenderId, sale::moneyText(room));
        // Tells the view that the stored text now differs from what was typed.
        emit paymentTextRewritten(tenderId);
    }
    const QStringList parts = QString(newText).replace(QLatin1Char(','), QLatin1Char('.')).split(QLatin1Char('.'));
    // Waits for two decimals before correcting, so that half-typed input is not rewritten under
    // the user: "12,5" is left alone and "12,50" is checked. A comma counts as a decimal point.
    if (parts.size() == 2 && parts[1].size() >= 2 && _controllerAmount(tenderId) > 0) {
        // The discount lines may not reach the typed amount exactly; the field then takes the
        // amount they do reach.
        const double reached = sale::reachedDiscount(_buildDiscountLines(), tenderId);
        if (reached != _controllerAmount(tenderId)) {
            setPaymentText(tenderId, sale::moneyText(reached));
            emit paymentTextRewritten(tenderId);
        }
    }
    _validateForm();
}

QList<DiscountSummaryEntry> OrderNewPageState::specialDiscountSummary() const
{
    const QList<Json> lines = _buildDiscountLines();
    QList<DiscountSummaryEntry> out;
    for (const PaymentMethodRecord &m : _orderedDiscountMethods()) {
        const auto id = idOf(m);
        if (!id)
            continue;
        const double amount = sale::reachedDiscount(lines, *id);
        // Written as a negation so that NaN is skipped along with zero and negative amounts.
        if (!(amount > 0))
            continue;
        const QString name = json::text(m, "name");
        // The general label is used when "name" is absent or not text; an empty text stays empty.
        out.append(Json{{"Name", (name.isEmpty() && !m.value("name", Json()).is_string() ? tx(QStringLiteral("discount")) : name)
                                     .toStdString()},
                        {"Amount", amount}});
    }
    return out;
}

// ---- Payments ------------------------------------------------------------------------

sale::PaymentField *OrderNewPageState::field(qint64 tenderId)
{
    // The pointer leads into the list and is good only until the list changes.
    for (sale::PaymentField &f : paymentControllers)
        if (f.id == tenderId)
            return &f;
    return nullptr;
}

QString OrderNewPageState::paymentText(qint64 tenderId) const
{
    for (const sale::PaymentField &f : paymentControllers)
        if (f.id == tenderId)
            return f.text;
    return QString();
}

bool OrderNewPageState::setPaymentText(qint64 tenderId, const QString &text)
{
    sale::PaymentField *f = field(tenderId);
    // False means the method has no field, so the text was not kept.
    if (!f)
        return false;
    f->text = text;
    return true;
}

void OrderNewPageState::onPaymentTyped(qint64 tenderId, const QString &text)
{
    // Stored first, because the clamp and the validation read the amount back from the field and
    // not from the argument.
    setPaymentText(tenderId, text);
    if (sale::flag(_paymentMethod(tenderId), "isGlobalDiscount"))
        _clampGlobalDiscount(tenderId, text);
    else
        _validateForm();
}

PaymentMethodRecord OrderNewPageState::_paymentMethod(qint64 tenderId) const
{
    return sale::paymentMethodById(paymentMethods, tenderId);
}

double OrderNewPageState::_controllerAmount(qint64 tenderId) const
{
    return sale::controllerAmount(paymentText(tenderId));
}

double OrderNewPageState::netTotalAmount() const
{
    const sale::DiscountCalculator calculator = discountCalculator();
    // Typed amounts become discount lines, their base amounts are summed, and the calculator gives
    // the total after that base discount. The result is rounded and kept between 0 and the total,
    // so discounts cannot turn it negative.
    const QList<Json> lines = calculator.buildDiscountLines(
        _orderedDiscountMethods(), [this](qint64 id) { return _controllerAmount(id); }, !invoiceLines.isEmpty());
    const double simulated = calculator.simulatedTotal(sale::discountBaseSum(lines));
    return sale::r2(sale::keepBetween(simulated, 0, total));
}

void OrderNewPageState::_validateForm()
{
    // Gathers the inputs by pointer, which is enough because the check finishes within this call.
    // It sets both isFormValid and changeAmount, so it must follow a change to the customer, the
    // lines or the payments.
    sale::FormInputs in;
    in.fields = &paymentControllers;
    in.methods = &paymentMethods;
    in.lines = &invoiceLines;
    in.net = netTotalAmount();
    in.customerChosen = customerId.has_value();
    in.posMode = POS::isPOSMode;
    const sale::FormCheck check = sale::checkForm(in);
    isFormValid = check.valid;
    changeAmount = check.change;
    emit changed();
}

void OrderNewPageState::_fillRemainingAmount(const PaymentMethodRecord &method)
{
    const auto id = idOf(method);
    // A method without an id or a field is left alone; the form is validated either way.
    if (id && field(*id))
        setPaymentText(*id, sale::moneyText(sale::remainingFor(*id, paymentControllers, paymentMethods, netTotalAmount())));
    _validateForm();
}

QCoro::Task<bool> OrderNewPageState::cancelQr(QString transactionId)
{
    // With nothing to cancel through, the answer is false, which callers treat as a payment that
    // still stands.
    if (!m_qrCancellation)
        co_return false;
    co_return co_await m_qrCancellation(std::move(transactionId));
}

QCoro::Task<bool> OrderNewPageState::_resetPaymentsForProductChange()
{
    Guard self(this);
    // The payment must be cancelled before the cart may change, since its amount belongs to the
    // old cart. True means that the payments were cleared and the caller may go on; false means
    // that it must leave the products alone.
    if (yappyTransactionId) {
        const bool cancelled = co_await cancelQr(*yappyTransactionId);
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
    // Discount fields are zeroed as well, because their limits depend on the total that is about
    // to change.
    for (sale::PaymentField &f : paymentControllers)
        f.text = QStringLiteral("0.00");
    lockedPayments.clear();
    yappyTransactionId.reset();
    emit changed();
    _validateForm();
    co_return true;
}

// ---- Price checks ---------------------------------------------------------------------

void OrderNewPageState::_addCartLine(CartLine line)
{
    invoiceLines.append(std::move(line));
    // The line must already be in the list, as the check finds it by index.
    _startPriceValidation(int(invoiceLines.size()) - 1);
    _recalculateSummary();
    _validateForm();
}

void OrderNewPageState::_startPriceValidation(int lineIndex)
{
    if (lineIndex < 0 || lineIndex >= invoiceLines.size())
        return;
    CartLine &line = invoiceLines[lineIndex];
    const auto id = sale::lineProductId(line);
    // A line without a product id, or whose price did not come from the cache, has nothing to
    // compare and counts as valid at once.
    if (!id || !json::boolean(line, "fromCache")) {
        line["priceSyncState"] = "valid";
        return;
    }
    line["priceSyncState"] = "pending";
    record_store::SharedResult<> done;
    // Registered before the check starts, because the coroutine may run to its end inside spawn
    // and then has to find its entry to remove it. A second check of the same product replaces the
    // entry.
    priceChecks.insert(*id, done);
    async::spawn([](Guard self, qint64 productId, record_store::SharedResult<> result) -> QCoro::Task<> {
        try {
            if (self)
                co_await self->_validateProductPrice(productId);
        } catch (...) {
        }
        // Completed after a failure too, otherwise _ensurePricesValid() would wait for ever.
        result.complete();
        // A newer check of the same product, still running, keeps its entry.
        if (self) {
            const auto it = self->priceChecks.find(productId);
            if (it != self->priceChecks.end() && it->isDone())
                self->priceChecks.erase(it);
        }
    }(Guard(this), *id, done), QStringLiteral("OrderNewPage"));
}

QCoro::Task<> OrderNewPageState::_validateProductPrice(qint64 productId)
{
    Guard self(this);
    const std::optional<qint64> priceList = bpartnerPriceListID;
    std::optional<ProductRecord> record;
    bool failed = false;
    try {
        // One read per product; its answer is applied to all the lines that carry it.
        record = co_await ProductRepository::instance().refreshProduct(priceList, productId);
    } catch (...) {
        failed = true;
    }
    if (!self || !self->shown())
        co_return;
    // A failed read and a product that was not found are treated alike: the lines become "error",
    // and _ensurePricesValid() tries them again.
    if (failed || !record) {
        for (CartLine &line : invoiceLines)
            if (sale::lineProductId(line) == productId)
                line["priceSyncState"] = "error";
        emit changed();
        _validateForm();
        co_return;
    }
    const double serverPrice = sale::r2(sale::numberOf(record->value("price", Json())).value_or(0));
    const auto listValue = sale::numberOf(record->value("priceList", Json()));
    // Without a list price the server's sale price serves as both.
    const double serverPriceList = sale::r2(listValue.value_or(serverPrice));
    for (CartLine &line : invoiceLines) {
        if (sale::lineProductId(line) != productId)
            continue;
        // Compares with the catalogue price noted when the line was added, not with a price set by
        // hand. Added at 10.00 and sold at 8.00, a line stays valid while the server says 10.00
        // and becomes "changed" at 11.00.
        auto catalogue = sale::numberOf(line.value("catalogPriceAtAdd", Json()));
        if (!catalogue)
            catalogue = sale::numberOf(line.value("price", Json()));
        const double atAdd = sale::r2(catalogue.value_or(0));
        line["serverPrice"] = serverPrice;
        line["serverPriceList"] = serverPriceList;
        const bool same = serverPrice == atAdd;
        line["priceSyncState"] = same ? "valid" : "changed";
        // Only a matching line stops counting as cached; a changed one waits for
        // _acceptServerPrice().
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
    for (int i = 0; i < invoiceLines.size(); ++i) {
        const QString state = sale::priceSyncState(invoiceLines[i]);
        const auto id = sale::lineProductId(invoiceLines[i]);
        if (!id)
            continue;
        // A "pending" line restored from a held ticket has no check running:
        // without one it could never pass.
        if (state == QLatin1String("error") || (state == QLatin1String("pending") && !priceChecks.contains(*id)))
            _startPriceValidation(i);
    }
    // A copy, since checks remove their own entries as they finish, which would disturb a loop
    // over the map itself.
    const QList<record_store::SharedResult<>> checks = priceChecks.values();
    for (const auto &check : checks)
        co_await check;
    if (!self || !self->shown())
        co_return false;
    bool changedLine = false;
    bool unsettled = false;
    for (const CartLine &line : invoiceLines) {
        const QString state = sale::priceSyncState(line);
        changedLine = changedLine || state == QLatin1String("changed");
        unsettled = unsettled || state == QLatin1String("error") || state == QLatin1String("pending");
    }
    // Changed prices are reported before failed checks, as the user has to accept them; one
    // message is shown at a time. An empty cart passes.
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
    if (lineIndex < 0 || lineIndex >= invoiceLines.size())
        return;
    CartLine &line = invoiceLines[lineIndex];
    // Without a server price the line's current price is taken instead.
    const double price = sale::r2(sale::firstNumber(line, {"serverPrice", "price"}).value_or(0));
    const double list = sale::r2(sale::firstNumber(line, {"serverPriceList"}).value_or(price));
    // A price set by hand survives outside POS mode, and inside it when price changes are allowed;
    // otherwise the server price replaces it.
    const bool keepHandSet = json::boolean(line, "manualPriceOverride")
        && ((POS::isPOSMode && POS::isModifyPrice) || !POS::isPOSMode);
    if (!keepHandSet)
        line["price"] = price;
    line["PriceList"] = list;
    line["priceList"] = list;
    // The accepted price becomes the base for later checks, so the same server price then counts
    // as valid.
    line["catalogPriceAtAdd"] = price;
    const double current = sale::r2(sale::firstNumber(line, {"price"}).value_or(0));
    // Percentage off the list price: a list of 20 and a price of 15 give (1 - 0.75) * 100 = 25. A
    // list price of zero gives 0 and avoids the division.
    line["Discount"] = list > 0 ? sale::r2((1 - current / list) * 100) : 0.0;
    line["priceSyncState"] = "valid";
    line["fromCache"] = false;
    emit changed();
    _recalculateSummary();
    _validateForm();
}

// ---- Order entries and resets -------------------------------------------------------

QList<Json> OrderNewPageState::paymentEntries() const
{
    // Uses the change worked out by the last _validateForm(), so that must have run after the
    // latest payment edit.
    return sale::paymentEntries(paymentControllers, paymentMethods, changeAmount, yappyTransactionId);
}

void OrderNewPageState::clearInvoiceFields()
{
    // Shared by both resets; lines, totals and payment texts are left to them.
    customerNameText.clear();
    chosenCustomerName.clear();
    productQueryText.clear();
    yappyTransactionId.reset();
    customerId.reset();
    lockedPayments.clear();
    possiblySentAt.reset();
}

void OrderNewPageState::_resetAfterCompletion()
{
    // Cleared before _initialPartnerThenProductFocus() starts: that task may set the default
    // customer at once, and clearing later would wipe it. Chosen categories and the selected tax
    // stay, unlike in _resetForNewOrder().
    clearInvoiceFields();
    if (m_args.doctypeID)
        async::spawn(_loadSequence(), QStringLiteral("OrderNewPage"));
    async::spawn(_initialPartnerThenProductFocus(), QStringLiteral("OrderNewPage"));
    invoiceLines.clear();
    subtotal = 0;
    iva = 0;
    total = 0;
    // The texts are emptied but the fields stay, one per payment method, ready for the next sale.
    for (sale::PaymentField &f : paymentControllers)
        f.text.clear();
    // Back to the first action, or to none when the list is empty.
    docActionCode = POS::documentActions.isEmpty()
        ? std::nullopt
        : std::optional<QString>(POS::documentActions.first().value(QStringLiteral("code")));
    salesRepID = UserData::id;
    emit changed();
    _validateForm();
    // The next sale starts with a scan.
    emit focusProductSearchRequested();
}

void OrderNewPageState::_resetForNewOrder()
{
    clearInvoiceFields();
    invoiceLines.clear();
    selectedCategories.clear();
    // Reset before the customer task below, which sets the price list again when the default
    // customer has one.
    bpartnerPriceListID.reset();
    // Chosen again from the taxes already loaded, so no new read is needed.
    selectedTax = sale::defaultTax(taxes);
    subtotal = 0;
    iva = 0;
    total = 0;
    changeAmount = 0;
    for (sale::PaymentField &f : paymentControllers)
        f.text.clear();
    lockedPayments.clear();
    docActionCode = POS::documentActions.isEmpty()
        ? std::nullopt
        : std::optional<QString>(POS::documentActions.first().value(QStringLiteral("code")));
    salesRepID = UserData::id;
    emit changed();
    _validateForm();
    emit focusProductSearchRequested();
    if (m_args.doctypeID)
        async::spawn(_loadSequence(), QStringLiteral("OrderNewPage"));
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
