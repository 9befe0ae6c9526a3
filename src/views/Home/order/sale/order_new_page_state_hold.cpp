// The sale state's hold and restore: the held ticket's data, the hold by
// button or on leaving, and putting a held sale back.
#include "views/Home/order/sale/order_new_page_state.h"

#include "API/pos.h"
#include "API/session_state.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/json_read.h"
#include "shared/current_log_message.h"
#include "shared/format/money_text.h"
#include "shared/localization/localization.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/sale/order_service.h"
#include "views/Home/order/sale/possibly_sent_order.h"
#include "views/Home/order/sale/sale_prefill.h"
#include "views/Home/order/order_http.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace {

using Guard = QPointer<OrderNewPageState>;

// Where a held return keeps the discount of the order it returns.
constexpr const char *kReturnedDiscountKey = "returnedDiscount";

template<typename T>
Json optionalJson(const std::optional<T> &value)
{
    if (!value)
        return Json();
    if constexpr (std::is_same_v<T, QString>)
        return Json(value->toStdString());
    else
        return Json(*value);
}

// An amount typed for a tender type counts when it reads as a number other than 0.
bool amountNotZero(const QString &text)
{
    const auto value = readAmount(text);
    return value && *value != 0;
}

std::optional<qint64> savedInteger(const Json &data, const char *key)
{
    const auto it = data.find(key);
    if (it == data.end() || it->is_null())
        return std::nullopt;
    return json::int64Of(*it, json::Fraction::Truncate);
}

QString heldValueText(const Json &value)
{
    if (value.is_null())
        return QString();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromUtf8(json::dump(value));
}

// The name a held ticket's payment details give a tender (null without one).
Json heldPaymentName(const Json &data, qint64 tender)
{
    const Json &details = json::member(data, "paymentDetails");
    if (details.is_array())
        for (const Json &entry : details)
            if (entry.is_object() && json::integer(entry, "id") == tender)
                return entry.value("name", Json());
    return Json();
}

} // namespace

bool OrderNewPageState::_hasMeaningfulContent() const
{
    if (!m_invoiceLines.isEmpty())
        return true;
    for (const sale::PaymentField &f : m_paymentControllers)
        if (amountNotZero(f.text))
            return true;
    for (const HeldAmount &held : m_heldAmounts)
        if (amountNotZero(held.text))
            return true;
    return false;
}

Json OrderNewPageState::_heldTicketData() const
{
    Json data = Json::object();
    data["isRefund"] = m_args.isRefund;
    data["doctypeID"] = optionalJson(m_args.doctypeID);
    data["orderName"] = optionalJson(m_args.orderName);
    data["sourceOrderId"] = optionalJson(m_sourceOrderId);
    data["docSubTypeSO"] = optionalJson(m_args.docSubTypeSO);
    data["customerId"] = optionalJson(m_customerId);
    data["customerName"] = m_customerNameText.toStdString();
    data["hasLocationBPartner"] = m_hasLocationBPartner;
    data["bpartnerPriceListID"] = optionalJson(m_bpartnerPriceListID);
    data["salesRepID"] = optionalJson(m_salesRepID);
    data["docActionCode"] = optionalJson(m_docActionCode);
    Json lines = Json::array();
    for (const CartLine &line : m_invoiceLines)
        lines.push_back(line);
    data["invoiceLines"] = lines;
    Json categories = Json::array();
    for (const qint64 id : m_selectedCategories)
        categories.push_back(id);
    data["selectedCategories"] = categories;
    data["selectedTax"] = m_selectedTax ? *m_selectedTax : Json();
    Json payments = Json::object();
    Json details = Json::array();
    for (const sale::PaymentField &f : m_paymentControllers) {
        payments[std::to_string(f.id)] = f.text.toStdString();
        if (!amountNotZero(f.text))
            continue;
        const PaymentMethodRecord method = _paymentMethod(f.id);
        Json name = Json();
        if (method.is_object() && method.contains("name") && !method["name"].is_null())
            name = method["name"];
        else if (method.is_object() && method.contains("identifier") && !method["identifier"].is_null())
            name = method["identifier"];
        details.push_back(Json{{"id", f.id}, {"name", name}, {"amount", f.text.toStdString()}});
    }
    // A resumed sale's amounts whose tender rows never came stay with it.
    for (const HeldAmount &held : m_heldAmounts) {
        payments[std::to_string(held.id)] = held.text.toStdString();
        if (amountNotZero(held.text))
            details.push_back(Json{{"id", held.id}, {"name", held.name}, {"amount", held.text.toStdString()}});
    }
    data["payments"] = payments;
    data["paymentDetails"] = details;
    Json locked = Json::array();
    for (const qint64 id : m_lockedPayments)
        locked.push_back(id);
    data["lockedPayments"] = locked;
    // A return of a discounted order keeps what it gives back of the discount.
    if (m_returnedDiscount)
        data[kReturnedDiscountKey] = m_returnedDiscount->toJson();
    data["subtotal"] = m_subtotal;
    // No total is kept while a line's tax is unknown: the held tickets
    // would show a figure the server does not book.
    const bool totalKnown = isTotalKnown();
    data["iva"] = totalKnown ? Json(m_iva) : Json();
    data["total"] = totalKnown ? Json(netTotalAmount()) : Json();
    // A completed QR payment stays with the sale: without its transaction
    // id a resumed sale would lose the payment at the first cart change.
    data["yappyTransactionId"] = optionalJson(m_yappyTransactionId);
    // A sale whose order request may have been booked keeps what was sent:
    // it is looked up first, and its cart stays as it was sent.
    if (m_possiblySent)
        data[kPossiblySentKey] = m_possiblySent->toJson();
    return data;
}

Json OrderNewPageState::heldTicketJson(const QDateTime &now)
{
    if (!m_activeHeldTicketId)
        m_activeHeldTicketId = newHeldTicketId(now, UserData::id.value_or(0));
    if (!m_activeHeldTicketCreatedAt)
        m_activeHeldTicketCreatedAt = now;
    Json ticket = Json::object();
    ticket["version"] = 1;
    ticket["id"] = m_activeHeldTicketId->toStdString();
    ticket["createdAt"] = localIsoTimestamp(*m_activeHeldTicketCreatedAt).toStdString();
    ticket["updatedAt"] = localIsoTimestamp(now).toStdString();
    ticket["data"] = _heldTicketData();
    return ticket;
}

QCoro::Task<> OrderNewPageState::writeHeldTicket(Json ticket)
{
    if (m_heldTicketWriter) {
        const auto writer = m_heldTicketWriter;
        co_await writer(std::move(ticket));
    } else {
        const HeldTicketList list = m_heldList;
        co_await HeldTicketStore::instance().save(list, std::move(ticket));
    }
}

QCoro::Task<bool> OrderNewPageState::_saveHeldInPlace()
{
    Json ticket = heldTicketJson(Clock::now());
    QString failure;
    try {
        co_await writeHeldTicket(std::move(ticket));
        co_return true;
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    CurrentLogMessage::add(QStringLiteral("No se pudo guardar la venta como ticket en espera: ")
                               + failure,
                           QStringLiteral("_saveHeldInPlace"), QStringLiteral("ERROR"));
    co_return false;
}

bool OrderNewPageState::holdWaitsForTheSend() const { return m_isSubmitting && (m_sendStarted || isCartLocked()); }

QCoro::Task<bool> OrderNewPageState::_putOnHold(bool showConfirmation)
{
    if (!_hasMeaningfulContent() || holdWaitsForTheSend())
        co_return false;
    Guard self(this);
    // A press still in its checks ends here: what it would send is held.
    const bool endsPress = m_isSubmitting;
    if (endsPress)
        m_pressHeld = true;
    // A failed write keeps the ids it made: the next hold replaces the same ticket.
    Json ticket = heldTicketJson(Clock::now());
    bool saved = false;
    QString failure;
    try {
        co_await writeHeldTicket(std::move(ticket));
        saved = true;
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    if (!saved) {
        // The sale stays on screen so nothing is lost, and a press it would
        // have ended may go on.
        if (self && endsPress && m_isSubmitting)
            m_pressHeld = false;
        CurrentLogMessage::add(QStringLiteral("No se pudo guardar el ticket en espera: ") + failure,
                               QStringLiteral("_putOnHold"), QStringLiteral("ERROR"));
        co_return false;
    }
    if (!self || !self->shown())
        co_return true;
    m_activeHeldTicketId.reset();
    m_activeHeldTicketCreatedAt.reset();
    _resetForNewOrder();
    if (showConfirmation)
        toast(tx(QStringLiteral("heldTicketSaved")), ToastKind::Success);
    co_return true;
}

QCoro::Task<bool> OrderNewPageState::_autoPutOnHold()
{
    if (m_invoiceLines.isEmpty() || holdWaitsForTheSend())
        co_return true;
    const bool held = co_await _putOnHold(true);
    co_return held;
}

QCoro::Task<> OrderNewPageState::_restoreHeldTicket(Json ticket)
{
    // Nothing waits for the lists: until the ticket is on screen a hold, a
    // scan or a customer chosen would write over it. What needs a list (a
    // line's tax, a tender's row) follows that list's answer.
    if (!shown())
        co_return;
    const auto data = ticket.is_object() ? ticket.find("data") : Json::iterator();
    if (!ticket.is_object() || data == ticket.end() || !data->is_object())
        co_return;
    _applyHeldTicketData(*data);
}

void OrderNewPageState::_applyHeldTicketData(const Json &data)
{
    m_possiblySent = PossiblySentSale::fromJson(json::member(data, kPossiblySentKey));
    m_sentCheck = SentCheck::None;
    m_sourceOrderId = json::integer(data, "sourceOrderId");
    m_customerId = savedInteger(data, "customerId");
    m_customerNameText = data.contains("customerName") ? heldValueText(data["customerName"]) : QString();
    m_chosenCustomerName = m_customerNameText;
    m_hasLocationBPartner = json::boolean(data, "hasLocationBPartner");
    m_bpartnerPriceListID = savedInteger(data, "bpartnerPriceListID");
    const auto rep = savedInteger(data, "salesRepID");
    m_salesRepID = rep ? rep : UserData::id;
    const auto action = data.find("docActionCode");
    m_docActionCode
        = action != data.end() && !action->is_null() ? std::optional<QString>(heldValueText(*action)) : std::nullopt;
    m_invoiceLines.clear();
    if (const auto lines = data.find("invoiceLines"); lines != data.end() && lines->is_array())
        for (const Json &line : *lines)
            if (line.is_object())
                m_invoiceLines.append(line);
    m_selectedCategories.clear();
    if (const auto categories = data.find("selectedCategories"); categories != data.end() && categories->is_array())
        for (const Json &c : *categories)
            if (const auto id = json::int64Of(c, json::Fraction::Truncate))
                m_selectedCategories.insert(*id);
    if (const auto tax = data.find("selectedTax"); tax != data.end() && tax->is_object()) {
        std::optional<TaxRecord> found;
        const auto savedId = json::integer(*tax, "id");
        for (const TaxRecord &t : std::as_const(m_taxes))
            if (savedId && json::integer(t, "id") == savedId) {
                found = t;
                break;
            }
        m_selectedTax = found ? *found : *tax;
    }
    // Amounts whose tender rows are not there wait for them while the tender
    // types could not be read; once read, a tender without a row is skipped.
    m_heldAmounts.clear();
    const bool rowsMayCome = POS::multiplePayments && readStatus(ReferenceList::TenderTypes) != ReadStatus::Read;
    if (const auto payments = data.find("payments"); payments != data.end() && payments->is_object())
        for (auto it = payments->begin(); it != payments->end(); ++it) {
            bool ok = false;
            const qint64 tender = QString::fromStdString(it.key()).trimmed().toLongLong(&ok);
            const QString text = heldValueText(it.value());
            if (ok && !writePaymentText(tender, text) && rowsMayCome)
                m_heldAmounts.append({tender, text, heldPaymentName(data, tender)});
        }
    m_lockedPayments.clear();
    if (const auto locked = data.find("lockedPayments"); locked != data.end() && locked->is_array())
        for (const Json &l : *locked)
            if (const auto id = json::int64Of(l, json::Fraction::Truncate))
                m_lockedPayments.insert(*id);
    m_returnedDiscount = sale::ReturnedDiscount::fromJson(json::member(data, kReturnedDiscountKey));
    // Tickets held before the QR payment was kept restore without it.
    if (const auto qr = data.find("yappyTransactionId"); qr != data.end() && qr->is_string())
        m_yappyTransactionId = heldValueText(*qr);
    _recalculateSummary();
    _validateForm();
    // Held by an older version with only the time of sending: the request
    // is the restored cart, as it was then.
    if (!m_possiblySent)
        if (const std::optional<QDateTime> mark = legacyPossiblySentMark(data))
            m_possiblySent = PossiblySentSale::sentBefore(salesOrderBody(orderInput()), *mark);
    // A return held without its order's discount (by a version that did not
    // keep it) is not booked at full price: its order is read first. What
    // was sent stays as it was sent.
    if (refundedOrderId() && !m_returnedDiscount && !m_possiblySent)
        async::spawn(readHeldReturnDiscount(), QStringLiteral("OrderNewPage"));
    // A sale whose request went out is this screen's own now: the number
    // its send kept from the title while it was another's is read (the
    // title shows it while the sale goes out again).
    if (m_possiblySent && m_args.doctypeID && !m_expectedDocumentNo && !m_numberReading)
        async::spawn(_loadSequence(), QStringLiteral("OrderNewPage"));
    // A line held while the taxes were unread takes its tax as any line
    // does, now if this screen knows it, else when the taxes answer.
    if (giveTaxToLinesWithout()) {
        _recalculateSummary();
        _validateForm();
    }
    // Restored lines whose check had not ended are checked again now.
    for (int i = 0; i < m_invoiceLines.size(); ++i)
        if (sale::priceSyncState(m_invoiceLines[i]) == QLatin1String("pending")
            && sale::lineProductId(m_invoiceLines[i]))
            _startPriceValidation(i);
    emit changed();
}

bool OrderNewPageState::orderDiscountUnread() const
{
    return m_heldReturnDiscountRead == ReadStatus::Reading || m_heldReturnDiscountRead == ReadStatus::Failed;
}

QCoro::Task<> OrderNewPageState::readHeldReturnDiscount()
{
    Guard self(this);
    const int need = ++m_heldReturnDiscountNeed;
    const quint64 session = SessionState::generation();
    const qint64 orderId = m_sourceOrderId.value_or(0);
    m_heldReturnDiscountRead = ReadStatus::Reading;
    // The rates of the order's lines, as the prefill takes them.
    while (self && self->shown() && self->isLoadingTaxes())
        co_await async::delay(100ms);
    if (!self || !self->shown() || need != self->m_heldReturnDiscountNeed)
        co_return;
    const ScreenContext context = m_context;
    QCoro::Task<std::optional<OrderRecord>> read = fetchOrderById(context, orderId);
    const std::optional<OrderRecord> order = co_await std::move(read);
    if (!self || need != self->m_heldReturnDiscountNeed)
        co_return;
    if (!order || SessionState::generation() != session) {
        m_heldReturnDiscountRead = ReadStatus::Failed;
        keepRetryingReads();
    } else {
        m_heldReturnDiscountRead = ReadStatus::Read;
        PrefilledOrder sold = prefilledOrder(*order, true, m_selectedTax, m_taxes);
        // An order without discount lines changes nothing.
        if (sold.returned.carriesDiscount())
            takeHeldReturnDiscount(sold.lines, std::move(sold.returned));
    }
    emit changed();
    _validateForm();
}

void OrderNewPageState::takeHeldReturnDiscount(const QList<CartLine> &soldLines, sale::ReturnedDiscount discount)
{
    if (isCartLocked() || m_returnedDiscount)
        return;
    const QList<std::optional<int>> marks = sale::matchedSoldLines(m_invoiceLines.all(), soldLines);
    for (qsizetype i = 0; i < marks.size(); ++i) {
        const Json wanted = marks[i] ? Json(*marks[i]) : Json();
        if (json::member(m_invoiceLines[i], sale::kSoldLineKey) == wanted)
            continue;
        CartLine &line = m_invoiceLines.edit(i);
        if (marks[i])
            line[sale::kSoldLineKey] = *marks[i];
        else
            line.erase(sale::kSoldLineKey);
    }
    m_returnedDiscount = std::move(discount);
}
