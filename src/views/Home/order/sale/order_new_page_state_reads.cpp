// The sale state's reference lists: the loads of taxes, tender types,
// sellers and document actions, what each applies, and the lists whose read
// failed, which the sale is not booked without and which are read again.
#include "views/Home/order/sale/order_new_page_state.h"

#include "API/pos.h"
#include "API/session_state.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/json_read.h"
#include "shared/localization/localization.h"
#include "views/Home/order/sale/sale_reference_reads.h"
#include "views/Home/order/sale/tax_record.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

using namespace std::chrono_literals;

namespace {

using ReadsGuard = QPointer<OrderNewPageState>;

} // namespace

// ---- The loads ------------------------------------------------------------------

QCoro::Task<> OrderNewPageState::readReferenceList(ReferenceList list, ReferenceReader read,
                                                   void (OrderNewPageState::*apply)(QList<Json>))
{
    ReadsGuard self(this);
    const quint64 session = SessionState::generation();
    readStatus(list) = ReadStatus::Reading;
    loadingFlag(list) = true;
    const ReferenceRead result = co_await read();
    if (!self || !self->shown() || SessionState::generation() != session)
        co_return;
    if (result.failed) {
        referenceReadFailed(list);
        co_return;
    }
    // The taxes by category products take their tax from.
    sale::keepTaxesByCategory(result.taxesByCategory);
    (this->*apply)(result.rows);
}

QCoro::Task<> OrderNewPageState::_loadSalesRep()
{
    const ReferenceReader read = fetctSalesRep;
    co_await readReferenceList(ReferenceList::Sellers, read, &OrderNewPageState::applySalesReps);
}

QCoro::Task<> OrderNewPageState::_loadTax()
{
    const ReferenceReader read = fetchTax;
    co_await readReferenceList(ReferenceList::Taxes, read, &OrderNewPageState::applyTaxes);
}

QCoro::Task<> OrderNewPageState::_loadPayment()
{
    const ReferenceReader read = fetchPaymentMethods;
    co_await readReferenceList(ReferenceList::TenderTypes, read, &OrderNewPageState::applyPaymentMethods);
}

QCoro::Task<> OrderNewPageState::_loadDocumentActions()
{
    ReadsGuard self(this);
    m_isLoadingDocumentActions = true;
    // Without a document type nothing is read: the process-wide list stands.
    bool read = true;
    if (m_args.doctypeID) {
        readStatus(ReferenceList::DocumentActions) = ReadStatus::Reading;
        const qint64 docType = *m_args.doctypeID;
        read = co_await fetchDocumentActions(docType);
    }
    if (!self || !self->shown())
        co_return;
    if (read)
        applyDocumentActions();
    else
        referenceReadFailed(ReferenceList::DocumentActions);
}

// ---- What a read applies ------------------------------------------------------------

void OrderNewPageState::applySalesReps(QList<Json> list)
{
    if (!list.isEmpty()) {
        m_salesReps = std::move(list);
        if (!m_salesRepID)
            m_salesRepID = UserData::id;
    }
    m_isLoadingSalesReps = false;
    readStatus(ReferenceList::Sellers) = ReadStatus::Read;
    emit changed();
}

void OrderNewPageState::applyDocumentActions()
{
    m_isLoadingDocumentActions = false;
    if (!m_docActionCode && !POS::documentActions.isEmpty())
        m_docActionCode = POS::documentActions.first().value(QStringLiteral("code"));
    if (readStatus(ReferenceList::DocumentActions) != ReadStatus::NotAsked)
        readStatus(ReferenceList::DocumentActions) = ReadStatus::Read;
    emit changed();
}

void OrderNewPageState::applyTaxes(QList<TaxRecord> list)
{
    // What the session knew before stays: this screen's earlier read and
    // the taxes by category (the sign-in's, those read since), so an empty
    // or partial answer leaves each line its tax and its rate.
    const auto add = [&list](const TaxRecord &tax) {
        const std::optional<qint64> id = json::integer(tax, "id");
        if (!id)
            return;
        for (const TaxRecord &known : std::as_const(list))
            if (json::integer(known, "id") == id)
                return;
        list.append(tax);
    };
    for (const TaxRecord &tax : std::as_const(m_taxes))
        add(tax);
    for (const TaxRecord &tax : std::as_const(POS::principalTaxs))
        add(tax);
    // Nothing to give a line a tax from: read again, as after a failure.
    if (list.isEmpty()) {
        referenceReadFailed(ReferenceList::Taxes);
        return;
    }
    m_taxes = std::move(list);
    ++m_taxesChanges;
    if (!m_selectedTax)
        m_selectedTax = sale::defaultTax(m_taxes);
    m_isLoadingTaxes = false;
    readStatus(ReferenceList::Taxes) = ReadStatus::Read;
    // A line added while the taxes were unread has none: it takes the tax
    // a line added now would.
    giveTaxToLinesWithout();
    // The lines' tax amounts follow the rates just read; taxes that still
    // lack a line's tax are read again.
    _recalculateSummary();
    _validateForm();
}

std::optional<TaxRecord> OrderNewPageState::lineDefaultTax() const
{
    if (readStatus(ReferenceList::Taxes) != ReadStatus::Read)
        return std::nullopt;
    return m_selectedTax;
}

bool OrderNewPageState::giveTaxToLinesWithout()
{
    if (isCartLocked())
        return false;
    bool changed = false;
    const std::optional<TaxRecord> fallback = lineDefaultTax();
    for (qsizetype i = 0; i < m_invoiceLines.size(); ++i) {
        if (!sale::lineWithoutTax(m_invoiceLines[i]))
            continue;
        const Json taxId = sale::taxIdForLine(m_invoiceLines[i], fallback);
        if (taxId.is_null())
            continue;
        m_invoiceLines.edit(i)["C_Tax_ID"] = taxId;
        changed = true;
    }
    return changed;
}

void OrderNewPageState::applyPaymentMethods(QList<PaymentMethodRecord> list)
{
    m_paymentMethods = std::move(list);
    for (const PaymentMethodRecord &method : std::as_const(m_paymentMethods))
        if (const auto id = json::idOf(method); id && !field(*id))
            m_paymentControllers.append({*id, QString()});
    m_isLoadingPaymentMethods = false;
    readStatus(ReferenceList::TenderTypes) = ReadStatus::Read;
    placeHeldAmounts();
    // Which amounts count as payments and which as discounts follows the list.
    _validateForm();
}

void OrderNewPageState::placeHeldAmounts()
{
    if (readStatus(ReferenceList::TenderTypes) != ReadStatus::Read)
        return;
    for (const HeldAmount &held : std::as_const(m_heldAmounts))
        if (writePaymentText(held.id, held.text))
            emit paymentTextRewritten(held.id);
    // A tender the server no longer lists has no row to take its amount.
    m_heldAmounts.clear();
}

void OrderNewPageState::referenceReadFailed(ReferenceList list)
{
    readStatus(list) = ReadStatus::Failed;
    loadingFlag(list) = false;
    keepRetryingReads();
    // Without its tender types a point-of-sale sale's payments cannot be checked.
    _validateForm();
}

// ---- Lists that failed ------------------------------------------------------------------

bool &OrderNewPageState::loadingFlag(ReferenceList list)
{
    switch (list) {
    case ReferenceList::Taxes: return m_isLoadingTaxes;
    case ReferenceList::TenderTypes: return m_isLoadingPaymentMethods;
    case ReferenceList::DocumentActions: return m_isLoadingDocumentActions;
    case ReferenceList::Sellers: break;
    }
    return m_isLoadingSalesReps;
}

bool OrderNewPageState::isUnread(ReferenceList list) const { return readStatus(list) == ReadStatus::Failed; }

bool OrderNewPageState::anyListIs(ReadStatus status) const
{
    return std::any_of(m_readStatus.begin(), m_readStatus.end(), [status](ReadStatus s) { return s == status; });
}

QList<OrderNewPageState::ReferenceList> OrderNewPageState::neededLists() const
{
    QList<ReferenceList> needed{ReferenceList::Taxes, ReferenceList::DocumentActions};
    if (POS::isPOSMode)
        needed << ReferenceList::TenderTypes;
    if (!m_salesRepID)
        needed << ReferenceList::Sellers;
    return needed;
}

bool OrderNewPageState::referencesMissing() const
{
    for (const ReferenceList list : neededLists())
        if (readStatus(list) == ReadStatus::Failed || readStatus(list) == ReadStatus::Reading)
            return true;
    return !isTotalKnown() || orderDiscountUnread();
}

bool OrderNewPageState::defaultTaxMayBeMissing() const
{
    const ReadStatus taxes = readStatus(ReferenceList::Taxes);
    return taxes == ReadStatus::Reading || taxes == ReadStatus::Failed;
}

std::optional<int> OrderNewPageState::lineWithUnknownTax() const
{
    const bool defaultMayBeMissing = defaultTaxMayBeMissing();
    UnknownTaxLine &known = m_unknownTaxLine;
    if (known.lines != m_invoiceLines.changeCount() || known.taxes != m_taxesChanges
        || known.defaultMayBeMissing != defaultMayBeMissing) {
        known.lines = m_invoiceLines.changeCount();
        known.taxes = m_taxesChanges;
        known.defaultMayBeMissing = defaultMayBeMissing;
        known.index = sale::firstLineWithUnknownTax(m_invoiceLines.all(), m_taxes);
        if (!known.index && defaultMayBeMissing)
            known.index = sale::firstLineWithoutTax(m_invoiceLines.all());
    }
    return known.index;
}

bool OrderNewPageState::taxesLackALine() const
{
    return readStatus(ReferenceList::Taxes) == ReadStatus::Read && !isTotalKnown();
}

QString OrderNewPageState::unknownTaxNotice() const
{
    const std::optional<int> index = lineWithUnknownTax();
    if (!index)
        return QString();
    QString product = json::text(m_invoiceLines[*index], "name").trimmed();
    if (product.isEmpty())
        product = QStringLiteral("#%1").arg(*index + 1);
    return tx(QStringLiteral("saleTaxUnknown"), {{QStringLiteral("product"), product}});
}

QString OrderNewPageState::bookingBlockedNotice() const
{
    const QString tax = unknownTaxNotice();
    QString lists;
    // The sentence of the unknown tax already says why when only the taxes failed.
    for (const ReferenceList list : neededLists())
        if (isUnread(list) && (tax.isEmpty() || list != ReferenceList::Taxes)) {
            lists = tx(QStringLiteral("saleReferencesUnread"));
            break;
        }
    const QString orderDiscount = heldReturnDiscountFailed() ? tx(QStringLiteral("returnDiscountUnread")) : QString();
    QStringList reasons;
    for (const QString &reason : {orderDiscount, returnedDiscountRefusal(), tax, lists})
        if (!reason.isEmpty())
            reasons << reason;
    return reasons.join(QLatin1Char('\n'));
}

bool OrderNewPageState::canPressProcess() const
{
    return m_isFormValid || isCartLocked() || !bookingBlockedNotice().isEmpty();
}

void OrderNewPageState::readFailedListsAgain()
{
    const QString where = QStringLiteral("OrderNewPage");
    if (isUnread(ReferenceList::Taxes) || taxesLackALine())
        async::spawn(_loadTax(), where);
    if (isUnread(ReferenceList::TenderTypes))
        async::spawn(_loadPayment(), where);
    if (isUnread(ReferenceList::DocumentActions))
        async::spawn(_loadDocumentActions(), where);
    if (isUnread(ReferenceList::Sellers))
        async::spawn(_loadSalesRep(), where);
    if (m_initialProductsUnread)
        readInitialProducts();
    if (heldReturnDiscountFailed())
        async::spawn(readHeldReturnDiscount(), where);
    // The title's expected number failed with the lists: it comes back with
    // them, one read at a time (a hung one is not joined by another, but is
    // followed by one if it fails).
    if (!m_expectedDocumentNo && m_numberReading)
        m_numberAskedWhileReading = true;
    else if (!m_expectedDocumentNo)
        async::spawn(_loadSequence(), where);
    emit changed();
}

QCoro::Task<> OrderNewPageState::readMissingReferences()
{
    ReadsGuard self(this);
    readFailedListsAgain();
    while (self && self->shown()
           && (self->anyListIs(ReadStatus::Reading) || self->m_heldReturnDiscountRead == ReadStatus::Reading))
        co_await async::delay(50ms);
}

void OrderNewPageState::setReadRetryInterval(std::chrono::milliseconds interval)
{
    if (interval <= 0ms) {
        m_readRetry->stop();
        m_readRetry->setInterval(0);
        return;
    }
    m_readRetry->setInterval(async::scaledLimit(interval));
    keepRetryingReads();
}

void OrderNewPageState::keepRetryingReads()
{
    if (m_opened && !m_readRetry->isActive() && m_readRetry->interval() > 0
        && (anyListIs(ReadStatus::Failed) || taxesLackALine() || m_initialProductsUnread || heldReturnDiscountFailed()))
        m_readRetry->start();
}

void OrderNewPageState::retryFailedReads()
{
    if (!anyListIs(ReadStatus::Failed) && !taxesLackALine() && !m_initialProductsUnread
        && !heldReturnDiscountFailed()) {
        m_readRetry->stop();
        return;
    }
    // A screen that has gone reads nothing more.
    if (shown())
        readFailedListsAgain();
}
