/*
 * Keeps the state and the rules for paying a customer's open invoices. Customers, payment methods,
 * sales reps and invoices are read through the replaceable m_source; choosing a customer clears
 * the earlier choices and reads its invoices, the dialog sets what is paid on each, and the
 * amounts per method are kept as typed text. Totals, the warning and the permission to process are
 * computed from these fields on demand, and changed() tells the view to ask again. processPayments
 * copies everything into a request, sends it and stores the receipt. The coroutines that touch the
 * state after a wait first check through a QPointer that it still exists.
 */
#include "views/Home/invoice/invoice_payment_state.h"

#include "API/pos.h"
#include "API/possibly_done_write.h"
#include "API/token.h"
#include "API/user_data.h"
#include "API/write_session.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/json_read.h"
#include "shared/current_log_message.h"
#include "shared/format/money_text.h"
#include "shared/format/notice_text.h"
#include "shared/localization/localization.h"
#include "views/Home/invoice/invoice_allocation.h"
#include "views/Home/invoice/open_invoices.h"
#include "views/Home/order/history/order_history_repository.h"
#include "views/Home/order/sale/sale_reference_reads.h"

#include <QPointer>
#include <algorithm>

namespace {

double parsed(const QString &text, bool commaAsPoint)
{
    // The invoice card reads its numbers without taking "," for the point.
    if (!commaAsPoint && text.contains(QLatin1Char(',')))
        return 0.0;
    return parseAmount(text);
}

// Numbers are taken as they are and strings go through parsed; null, booleans, arrays and objects
// count as 0, so a missing field never stops a total.
double read(const Json &value, bool commaAsPoint)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return parsed(QString::fromStdString(value.get<std::string>()), commaAsPoint);
    return 0.0;
}

// A record without the key adds 0 instead of failing.
double sumOf(const QList<Json> &records, const char *key)
{
    double sum = 0;
    for (const Json &r : records) {
        const auto it = r.find(key);
        sum += it == r.end() ? 0.0 : invoiceScreenAmount(*it);
    }
    return sum;
}

} // namespace

// The two invoiceScreenAmount forms accept a comma as the point, invoiceScreenNumber does not:
// "12,50" as a string gives 0 there.
double invoiceScreenAmount(const Json &value) { return read(value, true); }
double invoiceScreenAmount(const QString &text) { return parsed(text, true); }
double invoiceScreenNumber(const Json &value) { return read(value, false); }
QString invoiceScreenMoney(double amount) { return QStringLiteral("$") + moneyText(amount); }

// The lambdas capture nothing on purpose to keep: a coroutine reaches captures through its lambda
// object, which may be gone before the read ends. What they need comes in as by-value parameters.
InvoicePaymentSource InvoicePaymentSource::server()
{
    InvoicePaymentSource source;
    source.searchCustomers = [](ScreenContext context, QString text) -> QCoro::Task<QList<Json>> {
        QList<Json> found = co_await fetchBPartner(context, text);
        co_return found;
    };
    source.paymentMethods = []() -> QCoro::Task<QList<Json>> {
        const ReferenceRead methods = co_await fetchPaymentMethods();
        const QList<Json> rows = methods.rows;
        co_return rows;
    };
    source.salesReps = []() -> QCoro::Task<QList<Json>> {
        const ReferenceRead reps = co_await fetctSalesRep();
        const QList<Json> rows = reps.rows;
        co_return rows;
    };
    source.openInvoices = [](qint64 customerId, ScreenContext context) -> QCoro::Task<invoicepay::OpenInvoicesRead> {
        invoicepay::OpenInvoicesRead read = co_await invoicepay::readOpenCustomerInvoices(customerId, context);
        co_return read;
    };
    return source;
}

InvoicePaymentPageState::InvoicePaymentPageState(InvoicePaymentSource source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
{}

// ---- Loads and choices ----

QCoro::Task<> InvoicePaymentPageState::_loadCustomers()
{
    // The state can be destroyed while the search runs, so no member may be touched after the wait
    // until self has been checked.
    QPointer<InvoicePaymentPageState> self(this);
    // Copied before the wait: the decision below is about the text that was searched, not about
    // what the field holds by then.
    const QString text = m_customerText.trimmed();
    m_loadingCustomers = true;
    emit changed();
    QList<Json> found;
    if (m_source.searchCustomers)
        found = co_await m_source.searchCustomers(m_context, text);
    if (!self)
        co_return;
    m_customers = found;
    m_loadingCustomers = false;
    emit changed();
    // A single hit is chosen at once, but only for a real search term; an empty search that
    // happens to find one customer just lists it. The focus is released before the choice changes
    // the text.
    if (!text.isEmpty() && found.size() == 1) {
        emit customerFocusReleased();
        const Json only = found.first();
        co_await _selectCustomer(only);
    }
}

// Unlike _loadCustomers it takes its own text, hands the hits back and never chooses a customer.
// The hits are local, so the caller gets them even when the state is gone.
QCoro::Task<std::vector<Json>> InvoicePaymentPageState::_searchCustomers(QString text)
{
    QPointer<InvoicePaymentPageState> self(this);
    m_loadingCustomers = true;
    emit changed();
    QList<Json> found;
    if (m_source.searchCustomers) {
        const QString term = text.trimmed();
        found = co_await m_source.searchCustomers(m_context, term);
    }
    if (self) {
        m_customers = found;
        m_loadingCustomers = false;
        emit changed();
    }
    std::vector<Json> out(found.begin(), found.end());
    co_return out;
}

QCoro::Task<> InvoicePaymentPageState::_selectCustomer(Json customer)
{
    // A record without an integer id is ignored and the present choice stays.
    const std::optional<qint64> id = json::integerIdOf(customer);
    if (!id)
        co_return;
    QPointer<InvoicePaymentPageState> self(this);
    m_selectedCustomerId = id;
    m_selectedCustomerName = json::textOrEmpty(customer, "name");
    m_selectedCustomerTaxId = json::textOrEmpty(customer, "TaxID");
    m_selectedCustomerLocationName = json::textOrEmpty(customer, "locationName");
    // Set after the name, so this change of text does not clear the choice.
    m_customerText = *m_selectedCustomerName;
    // Everything that belonged to the previous customer goes before the read starts, so the screen
    // cannot combine one customer with another's invoices or amounts.
    m_invoices.clear();
    m_invoicesElsewhere = false;
    m_invoicesReadWhileBatchOut = false;
    m_selectedInvoices.clear();
    m_invoiceLoadError.reset();
    m_loadingInvoices = true;
    clearAmounts();
    emit changed();

    const qint64 customerId = *id;
    const invoicepay::PossiblySentBatches batchesOut = m_source.batchesOut;
    // Remembered from before the read: a batch that is answered meanwhile is no longer in
    // batchesOut afterwards, yet the invoices read may still show what it paid.
    const bool outWhenStarted = batchesOut.of(customerId).has_value();
    // Must be taken before the request goes out; together with the server's answer time it lets
    // settledBy judge whether this read is late enough.
    api::ReadTime readTime = api::ReadTime::startingNow();
    invoicepay::OpenInvoicesRead read;
    // The failure is only noted here, so that the check for a changed customer comes first and an
    // old read cannot put its error on the new customer.
    bool failed = false;
    try {
        if (m_source.openInvoices)
            read = co_await m_source.openInvoices(customerId, m_context);
    } catch (...) {
        failed = true;
    }
    // An answer for a customer that is no longer the selected one is dropped.
    if (!self || m_selectedCustomerId != customerId)
        co_return;
    // A failed read settles nothing: a batch that is still out stays in batchesOut, and the
    // invoice list stays empty.
    if (failed) {
        m_invoiceLoadError = tx(QStringLiteral("invoiceLoadError"));
    } else {
        storeInvoices(read.invoices);
        readTime.answeredServerAt = read.answeredServerAt;
        // Read after the server could have finished a lost batch: what it
        // paid no longer shows as open, so Process may run again. A batch
        // answered while the read ran may have paid what it shows.
        const std::optional<invoicepay::PossiblySentBatch> out = batchesOut.of(customerId);
        // Three outcomes: a batch this read settles is forgotten and Process is free; a batch
        // still open sets the flag; one that was out at the start but is gone now sets it too,
        // which blocks Process until the invoices are read again.
        if (out && batchesOut.settledBy(*out, readTime))
            batchesOut.forget(*out);
        else
            m_invoicesReadWhileBatchOut = out.has_value() || outWhenStarted;
    }
    m_loadingInvoices = false;
    emit changed();
}

// Keeps only invoices of the active organisation. With organisation 11 active, invoices of 11 and
// 12 leave one in the list and set m_invoicesElsewhere for the other. An invoice whose
// organisation gives no id does not equal 11 and counts as elsewhere. Emits nothing; the caller
// does.
void InvoicePaymentPageState::storeInvoices(const QList<Json> &invoices)
{
    m_invoices.clear();
    m_invoicesElsewhere = false;
    const std::optional<qint64> active = Token::organizationId;
    for (const Json &invoice : invoices) {
        // Without an active organisation nothing can be paid anyway.
        if (!active || invoicepay::_asInt(invoice.value("organizationId", Json())) == active)
            m_invoices.append(invoice);
        else
            m_invoicesElsewhere = true;
    }
}

QCoro::Task<> InvoicePaymentPageState::reloadInvoices()
{
    if (!m_selectedCustomerId)
        co_return;
    // The original record is not kept, so one is put together from the stored fields, under the
    // same keys that _selectCustomer reads. Going through _selectCustomer also drops the chosen
    // invoices and the typed amounts.
    const Json customer{{"id", *m_selectedCustomerId},
                        {"name", m_selectedCustomerName.value_or(QString()).toStdString()},
                        {"TaxID", m_selectedCustomerTaxId.value_or(QString()).toStdString()},
                        {"locationName", m_selectedCustomerLocationName.value_or(QString()).toStdString()}};
    co_await _selectCustomer(customer);
}

void InvoicePaymentPageState::_clearCustomerSelection()
{
    forgetCustomer();
    clearAmounts();
    emit changed();
}

QCoro::Task<> InvoicePaymentPageState::_loadPaymentMethods()
{
    QPointer<InvoicePaymentPageState> self(this);
    QList<Json> methods;
    if (m_source.paymentMethods)
        methods = co_await m_source.paymentMethods();
    if (!self)
        co_return;
    // Cleared only after the wait, so loading again replaces the list instead of doubling it.
    m_paymentMethods.clear();
    for (const Json &m : methods) {
        // Only a JSON boolean true marks a discount; a missing field or a value of another type
        // keeps the method.
        const auto discount = m.find("isDiscount");
        if (discount != m.end() && discount->is_boolean() && discount->get<bool>())
            continue; // the discount tender types are no way to pay an invoice
        m_paymentMethods.append(m);
        // Gives the method its entry in m_amounts, without which setAmountText and
        // fillWithRemaining refuse it. An amount already typed survives a second load. A method
        // without an id is listed but gets no entry.
        if (const auto id = json::integerIdOf(m); id && !m_amounts.contains(*id))
            m_amounts.insert(*id, QString());
    }
    m_loadingPaymentMethods = false;
    emit changed();
}

QCoro::Task<> InvoicePaymentPageState::_loadSalesReps()
{
    QPointer<InvoicePaymentPageState> self(this);
    // While this flag is set, Process is blocked and the warning about a missing sales rep is held
    // back.
    m_loadingSalesReps = true;
    emit changed();
    QList<Json> reps;
    if (m_source.salesReps)
        reps = co_await m_source.salesReps();
    if (!self)
        co_return;
    m_salesReps = reps;
    // A reload puts the default back, even when the user had chosen someone else.
    m_selectedSalesRepId = _defaultSalesRepId();
    m_loadingSalesReps = false;
    emit changed();
}

QCoro::Task<> InvoicePaymentPageState::_showInvoiceDialog(Json invoice)
{
    const std::optional<qint64> id = json::integerIdOf(invoice);
    // Refused during processing, since the request has already been filled from the chosen
    // invoices.
    if (m_processing || !id || !m_dialog)
        co_return;
    QPointer<InvoicePaymentPageState> self(this);
    std::optional<double> initial;
    // The pointer leads into m_selectedInvoices and is used only before the wait; the list may
    // change while the dialog is open.
    if (const Json *chosen = selectedInvoice(*id))
        initial = invoiceScreenAmount(chosen->value("amountToPay", Json()));
    // No value means the dialog was left without an amount, and an earlier choice then stays as it
    // was.
    const std::optional<double> amount = co_await m_dialog(invoice, initial);
    if (!self || !amount)
        co_return;
    Json entry = invoice;
    entry["amountToPay"] = *amount;
    bool replaced = false;
    // An invoice chosen a second time replaces its entry, so each id appears once and its amount
    // is not added twice to the totals.
    for (Json &existing : m_selectedInvoices) {
        if (json::integerIdOf(existing) == id) {
            existing = entry; // keeps its place
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_selectedInvoices.append(entry);
    emit changed();
}

void InvoicePaymentPageState::setCustomerText(const QString &text)
{
    if (text == m_customerText)
        return;
    m_customerText = text;
    // A text other than the chosen name no longer stands for that customer. _selectCustomer sets
    // the text to the name itself, so its own change passes this test.
    if (m_selectedCustomerId && text != m_selectedCustomerName.value_or(QString()))
        _clearCustomerSelection();
}

void InvoicePaymentPageState::setAmountText(qint64 methodId, const QString &text)
{
    // The test for equal text also ends the circle when the view writes the state's text back into
    // the field. The text is kept as typed and read as a number only when totals are made.
    if (!m_amounts.contains(methodId) || m_amounts.value(methodId) == text || m_processing)
        return;
    m_amounts[methodId] = text;
    emit changed();
}

void InvoicePaymentPageState::fillWithRemaining(qint64 methodId)
{
    if (m_processing || !m_amounts.contains(methodId))
        return;
    QList<double> others;
    // The method's own amount is left out, so pressing the button twice gives the same figure.
    // With 100 allocated and 30 and 20 in two other methods, the call gets {30, 20} and 100.
    for (auto it = m_amounts.cbegin(); it != m_amounts.cend(); ++it)
        if (it.key() != methodId)
            others.append(invoiceScreenAmount(it.value()));
    const double remaining = invoicepay::calculateRemainingInvoicePayment(others, _allocatedValue());
    m_amounts[methodId] = moneyText(remaining);
    emit changed();
}

// The typed amounts stay as they are. With invoices of 60 and 40 paid by 100, removing the second
// leaves 60 against 100, and the amounts must be corrected before Process.
void InvoicePaymentPageState::removeSelectedInvoice(qint64 invoiceId)
{
    if (m_processing)
        return;
    for (qsizetype i = 0; i < m_selectedInvoices.size(); ++i) {
        if (json::integerIdOf(m_selectedInvoices[i]) == invoiceId) {
            m_selectedInvoices.removeAt(i);
            emit changed();
            return;
        }
    }
}

// An empty id is accepted and leaves no sales rep chosen, which blocks Process.
void InvoicePaymentPageState::chooseSalesRep(std::optional<qint64> id)
{
    if (m_processing || id == m_selectedSalesRepId)
        return;
    m_selectedSalesRepId = id;
    emit changed();
}

// Locks or unlocks the editing methods that test m_processing, and signals only a real change.
void InvoicePaymentPageState::setProcessing(bool processing)
{
    if (processing == m_processing)
        return;
    m_processing = processing;
    emit changed();
}

// Empties the search text along with the customer. It neither clears the typed amounts nor emits,
// so its callers do both afterwards and the view is told once.
void InvoicePaymentPageState::forgetCustomer()
{
    m_selectedCustomerId.reset();
    m_selectedCustomerName.reset();
    m_selectedCustomerTaxId.reset();
    m_selectedCustomerLocationName.reset();
    m_customerText.clear();
    m_invoices.clear();
    m_invoicesElsewhere = false;
    m_invoicesReadWhileBatchOut = false;
    m_selectedInvoices.clear();
    m_invoiceLoadError.reset();
}

// Ends the processing that a successful processPayments leaves on. The flag is set directly rather
// than through setProcessing, so the single signal comes when everything is reset. Loaded payment
// methods and sales reps are kept.
void InvoicePaymentPageState::resetAfterPayment()
{
    m_processing = false;
    forgetCustomer();
    m_selectedSalesRepId = _defaultSalesRepId();
    clearAmounts();
    emit changed();
}

// Empties the texts but keeps the keys; removing a key would make setAmountText refuse that
// method.
void InvoicePaymentPageState::clearAmounts()
{
    for (auto it = m_amounts.begin(); it != m_amounts.end(); ++it)
        it.value().clear();
}

// The pointer is valid only until m_selectedInvoices changes; null when the invoice is not chosen.
const Json *InvoicePaymentPageState::selectedInvoice(qint64 invoiceId) const
{
    for (const Json &entry : m_selectedInvoices)
        if (json::integerIdOf(entry) == invoiceId)
            return &entry;
    return nullptr;
}

// ---- Totals and rules ----

std::optional<qint64> InvoicePaymentPageState::_defaultSalesRepId() const
{
    return invoicepay::selectDefaultSalesRepId(m_salesReps, UserData::id);
}

// These four add one field over the chosen invoices, not over all open ones. amountToPay is the
// figure from the dialog; the other three come with the invoice record.
double InvoicePaymentPageState::_selectedValue() const { return sumOf(m_selectedInvoices, "grandTotal"); }
double InvoicePaymentPageState::_allocatedValue() const { return sumOf(m_selectedInvoices, "amountToPay"); }
double InvoicePaymentPageState::_historicalPaidValue() const { return sumOf(m_selectedInvoices, "totalPaid"); }
double InvoicePaymentPageState::_outstandingDebtValue() const { return sumOf(m_selectedInvoices, "outstandingDebt"); }

double InvoicePaymentPageState::_historicalPaymentProgress() const
{
    const double selected = _selectedValue();
    // Guards the division, and written this way it also catches a NaN total. With 200 selected and
    // 50 already paid the result is 0.25; more paid than selected is held at 1.
    if (!(selected > 0))
        return 0;
    return std::clamp(_historicalPaidValue() / selected, 0.0, 1.0);
}

double InvoicePaymentPageState::_paymentValue() const
{
    double sum = 0;
    for (const QString &text : m_amounts)
        sum += invoiceScreenAmount(text);
    return sum;
}

// Methods with an amount above zero, in the order of m_paymentMethods. A method without an id
// cannot have an amount and is left out.
QList<Json> InvoicePaymentPageState::_usedPaymentMethods() const
{
    QList<Json> used;
    for (const Json &m : m_paymentMethods) {
        const auto id = json::integerIdOf(m);
        if (id && invoiceScreenAmount(m_amounts.value(*id)) > 0)
            used.append(m);
    }
    return used;
}

// True when no method is used, so it says nothing about whether there is a payment;
// _canProcessPayments tests that separately.
bool InvoicePaymentPageState::_usedMethodsHaveTenderType() const
{
    for (const Json &m : _usedPaymentMethods())
        if (json::textOrEmpty(m, "tenderTypeID").trimmed().isEmpty())
            return false;
    return true;
}

bool InvoicePaymentPageState::_paymentTotalsMatch() const
{
    // Compared by the shared function and not with ==, because sums of doubles are inexact: 0.1 +
    // 0.2 does not equal 0.3.
    return invoicepay::invoicePaymentAmountsMatch(_allocatedValue(), _paymentValue());
}

std::optional<QDateTime> InvoicePaymentPageState::possiblySentSettlesAt() const
{
    // Any value returned here blocks Process and brings up the waiting warning. During processing
    // nothing is reported, as the running batch is this screen's own.
    if (m_processing || !m_selectedCustomerId)
        return std::nullopt;
    if (const auto out = m_source.batchesOut.of(*m_selectedCustomerId))
        return m_source.batchesOut.settlesAt(*out);
    // The batch itself is no longer out, only the list may be outdated, so there is no time to
    // wait for and the answer is now. Reading the invoices again clears the flag.
    if (m_invoicesReadWhileBatchOut)
        return Clock::now();
    return std::nullopt;
}

bool InvoicePaymentPageState::_canProcessPayments() const
{
    // The customer, sales rep and bank account tested here are what processPayments later relies
    // on when it fills the request. The organisation is tested there, not here.
    return !m_processing && !possiblySentSettlesAt() && !m_loadingSalesReps && m_selectedSalesRepId
        && m_selectedCustomerId && !m_selectedInvoices.isEmpty() && _allocatedValue() > 0 && _paymentValue() > 0
        && _paymentTotalsMatch() && POS::bankAccountID && _usedMethodsHaveTenderType();
}

// The first rule that applies wins, so the order is the priority: with no bank account and totals
// that differ, only the bank account is named. Nothing is said when no invoice or no amount has
// been entered yet.
std::optional<QString> InvoicePaymentPageState::warningKey() const
{
    if (possiblySentSettlesAt())
        return QStringLiteral("invoicePaymentAwaitingServer");
    if (!m_loadingSalesReps && !m_selectedSalesRepId)
        return QStringLiteral("salesRepRequired");
    if (!POS::bankAccountID)
        return QStringLiteral("paymentBankAccountRequired");
    if (_paymentValue() > 0 && !_paymentTotalsMatch())
        return QStringLiteral("invoicePaymentTotalsMismatch");
    if (!_usedPaymentMethods().isEmpty() && !_usedMethodsHaveTenderType())
        return QStringLiteral("paymentTenderTypeRequired");
    return std::nullopt;
}

QString InvoicePaymentPageState::warningText() const
{
    const std::optional<QString> key = warningKey();
    if (!key)
        return {};
    // A time exists exactly when warningKey chose the waiting text, since both ask
    // possiblySentSettlesAt; the other texts are given no argument.
    if (const std::optional<QDateTime> settlesAt = possiblySentSettlesAt())
        return tx(*key).arg(noticeTimeText(*settlesAt));
    return tx(*key);
}

// ---- What the batch gets ----

QList<Json> InvoicePaymentPageState::paymentMethodsToSend() const
{
    QList<Json> out;
    // Works on a copy, so the amount does not end up in m_paymentMethods. The id can be
    // dereferenced because _usedPaymentMethods passes only methods that have one.
    for (Json m : _usedPaymentMethods()) {
        m["amount"] = invoiceScreenAmount(m_amounts.value(*json::integerIdOf(m)));
        out.append(m);
    }
    return out;
}

QString InvoicePaymentPageState::_selectedSalesRepName() const
{
    for (const Json &rep : m_salesReps) {
        const auto id = invoicepay::_asInt(rep.value("id", Json()));
        if (!id || id != m_selectedSalesRepId)
            continue;
        // The first non-empty of the three keys is the name. When the chosen rep has none of them,
        // or is not in the list, the fixed word below is used.
        for (const char *key : {"name", "Name", "identifier"}) {
            const QString name = json::textOrEmpty(rep, key);
            if (!name.isEmpty())
                return name;
        }
        break;
    }
    return QStringLiteral("Representante");
}

QCoro::Task<std::optional<invoicepay::InvoicePaymentBatchResult>> InvoicePaymentPageState::processPayments()
{
    if (m_processing || !_canProcessPayments())
        co_return std::nullopt;
    if (!Token::organizationId || *Token::organizationId <= 0)
        co_return std::nullopt;
    QPointer<InvoicePaymentPageState> self(this);
    // Kept from before the wait, so the receipt is stored under the organisation that was paid
    // even if the active one changes meanwhile.
    const qint64 organizationId = *Token::organizationId;

    // Filled completely before processing is switched on and the waiting starts; later changes to
    // the state do not reach the request. The fallbacks of 0 do not come into play for customer,
    // bank account and sales rep, which _canProcessPayments has just required.
    invoicepay::InvoicePaymentBatchRequest request;
    request.customerAddress = m_selectedCustomerLocationName.value_or(QString());
    request.customerId = m_selectedCustomerId.value_or(0);
    request.customerName = m_selectedCustomerName.value_or(QStringLiteral("Cliente"));
    request.customerTaxId = m_selectedCustomerTaxId.value_or(QString());
    request.bankAccountId = POS::bankAccountID.value_or(0);
    request.invoices = m_selectedInvoices;
    request.organizationId = organizationId;
    request.paymentMethods = paymentMethodsToSend();
    request.posId = POS::cPosID;
    request.salesRepId = m_selectedSalesRepId.value_or(0);
    request.salesRepName = _selectedSalesRepName();

    setProcessing(true);
    const ScreenContext context = m_context;
    // The payment begins here: every step of it goes out under this sign-in,
    // and its record is kept in this session's list.
    const api::WriteSession write = api::WriteSession::signedIn();
    // A batch that may be on the server is kept on disk by the batch itself:
    // this state may be gone when its answer comes.
    QCoro::Task<invoicepay::InvoicePaymentBatchResult> paying
        = invoicepay::postInvoicePaymentBatch(request, context, write);
    const invoicepay::InvoicePaymentBatchResult result = co_await std::move(paying);

    // Nothing of the state is touched here: it may be gone, the store needs none.
    // The history store holds the signed-in client's records: a receipt of
    // another server or client is not written among them.
    if (result.success && result.receipt && write.list() == api::WriteListOwner::signedIn()) {
        // A receipt that cannot be stored does not undo the payment: the error becomes a warning
        // in the log and the result is still returned as a success.
        QString failure;
        try {
            co_await OrderHistoryRepository::instance().upsertReceipt(*result.receipt, organizationId);
        } catch (...) {
            failure = async::describe(std::current_exception());
            // An empty text means success below, so an error without a description needs a word of
            // its own or it would go unlogged.
            if (failure.isEmpty())
                failure = QStringLiteral("error desconocido");
        }
        if (!failure.isEmpty())
            CurrentLogMessage::add(
                QStringLiteral("El pago se completó, pero no se pudo guardar el recibo en el historial local: ")
                    + failure,
                QStringLiteral("upsertInvoicePaymentReceipt"), QStringLiteral("WARNING"));
    }
    // By now the receipt has been handled without the state. The caller sees the same empty answer
    // as for a refused start.
    if (!self)
        co_return std::nullopt;
    // Only a failure, or a success without a receipt, unlocks the screen here. Otherwise
    // processing stays on until resetAfterPayment, so the same invoices cannot be sent again in
    // between.
    if (!result.success || !result.receipt)
        setProcessing(false);
    std::optional<invoicepay::InvoicePaymentBatchResult> answer = result;
    co_return answer;
}
