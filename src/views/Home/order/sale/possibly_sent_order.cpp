/*
 * Records each send of a sale's order request and later decides whether the order it may have
 * created exists. sendingNow and answerLost stamp the record with steady and server times, and
 * toJson and fromJson carry it across a restart. A look-up turns those stamps into a window and
 * filter for the server query, then compares each returned order with the stored body through
 * SentOrderShape. nextSentCheckStep weighs the surviving candidates against the working time.
 * Steady times count in the run that took them; otherwise the server times decide.
 */
#include "views/Home/order/sale/possibly_sent_order.h"

#include "API/authorized_request.h"
#include "API/user_data.h"
#include "API/write_answer.h"
#include "platform/clock.h"
#include "platform/json_read.h"
#include "platform/server_clock.h"
#include "shared/current_log_message.h"
#include "views/Home/order/order_http.h"
#include "views/Home/order/sale/booked_orders.h"
#include "views/Home/order/sale/order_service.h"
#include "views/Home/order/sale/sale_money.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

const QString kPossiblySentTag = QStringLiteral("findPossiblySentOrder");

// A missing or unreadable number counts as 0.
double sentNumber(const Json &object, const char *key) { return sale::numberOf(json::member(object, key)).value_or(0); }

// An instant with its zone, so a restart in another zone reads it back the same.
Json sentInstantJson(const QDateTime &at)
{
    // An unset time is stored as null, which sentInstantFrom reads back as an invalid time.
    if (!at.isValid())
        return Json();
    return at.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

QDateTime sentInstantFrom(const Json &record, const char *key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return {};
    return QDateTime::fromString(QString::fromStdString(it->get<std::string>()), Qt::ISODateWithMs);
}

Json sentOptionalMs(const std::optional<qint64> &ms) { return ms ? Json(*ms) : Json(); }

// A line's product or charge and its quantity, as the multiset compares them.
QPair<QString, qint64> sentLineKey(const Json &line)
{
    // The product wins when a line has both references. A line with neither keeps an empty item
    // but still counts, so it can equal just another such line.
    QString item;
    if (const auto product = json::referenceId(json::member(line, "M_Product_ID")))
        item = QStringLiteral("P%1").arg(*product);
    else if (const auto charge = json::referenceId(json::member(line, "C_Charge_ID")))
        item = QStringLiteral("C%1").arg(*charge);
    const double quantity = sentNumber(line, "QtyOrdered");
    // Whole ten-thousandths make the comparison exact where doubles might differ in the last bits:
    // 1.5 becomes 15000, and a discount line's -1 becomes -10000.
    return {item, qint64(std::llround(quantity * 10000))};
}

void fillSentLines(SentOrderShape &shape, const Json &lines)
{
    double total = 0;
    if (lines.is_array())
        for (const Json &line : lines) {
            if (!line.is_object())
                continue;
            shape.lines.append(sentLineKey(line));
            // Each line is rounded before it is added. Two at 1.25 and a discount of -1 at 0.50
            // give 2.50 - 0.50 = 2.00.
            total += sale::r2(sentNumber(line, "PriceActual") * sentNumber(line, "QtyOrdered"));
        }
    // matches compares the lists position by position, so both sides must be sorted; the server
    // may return the lines in another order. Repeated lines stay, so two equal lines need two on
    // the order.
    std::sort(shape.lines.begin(), shape.lines.end());
    shape.totalLines = sale::r2(total);
}

// What a request and an order written from it both carry; their lines
// stand under different names.
SentOrderShape sentShapeOf(const Json &record, const char *linesKey)
{
    SentOrderShape shape;
    shape.customerId = json::referenceId(json::member(record, "C_BPartner_ID")).value_or(0);
    shape.organizationId = json::referenceId(json::member(record, "AD_Org_ID"));
    shape.warehouseId = json::referenceId(json::member(record, "M_Warehouse_ID"));
    const Json &docType = json::member(record, "C_DocTypeTarget_ID");
    shape.docTypeId = json::referenceId(docType);
    shape.docTypeIdentifier = json::textOrEmpty(docType, "identifier");
    shape.salesRepId = json::referenceId(json::member(record, "SalesRep_ID"));
    fillSentLines(shape, json::member(record, linesKey));
    return shape;
}

} // namespace

// ---- The request's shape --------------------------------------------------------

SentOrderShape SentOrderShape::ofRequest(const Json &body)
{
    SentOrderShape shape = sentShapeOf(body, "order-line");
    // A request's document type is matched by its name only where it has no id.
    if (shape.docTypeId)
        shape.docTypeIdentifier.clear();
    return shape;
}

SentOrderShape SentOrderShape::ofOrder(const Json &order)
{
    // The sum worked out from the lines stands when TotalLines is missing or unreadable.
    SentOrderShape shape = sentShapeOf(order, "C_OrderLine");
    // The server's own total, where it sends one.
    if (const auto total = sale::numberOf(json::member(order, "TotalLines")))
        shape.totalLines = *total;
    return shape;
}

bool SentOrderShape::matches(const SentOrderShape &order) const
{
    // The test is one-sided: a field the request left out accepts whatever the order has, but a
    // field it carried must be present and equal. matches must therefore be called on the
    // request's shape, with the order as argument.
    const auto carried
        = [](const std::optional<qint64> &sent, const std::optional<qint64> &found) { return !sent || sent == found; };
    if (customerId != order.customerId || !carried(organizationId, order.organizationId)
        || !carried(warehouseId, order.warehouseId) || !carried(docTypeId, order.docTypeId)
        || !carried(salesRepId, order.salesRepId))
        return false;
    // Applies to a request that named its document type without an id; an order whose identifier
    // is missing or different is refused.
    if (!docTypeId && !docTypeIdentifier.isEmpty() && docTypeIdentifier != order.docTypeIdentifier)
        return false;
    // Half a cent of tolerance absorbs floating-point noise: 10.00 against 10.004 agrees, 10.00
    // against 10.01 does not.
    return lines == order.lines && std::fabs(totalLines - order.totalLines) < 0.005;
}

// ---- The record ---------------------------------------------------------------------

PossiblySentSale PossiblySentSale::ofRequest(Json body)
{
    // The times stay unset here. sendingNow has to run before the record is saved, because
    // fromJson rejects a record without its first and last send times.
    PossiblySentSale sale;
    sale.body = std::move(body);
    return sale;
}

PossiblySentSale PossiblySentSale::sentBefore(Json body, const QDateTime &sentAt)
{
    // run stays empty, so ofThisRun is false and the working time is measured on the server's
    // clock from this single instant.
    PossiblySentSale sale = ofRequest(std::move(body));
    sale.firstSentServerAt = ServerClock::toServerTime(sentAt);
    sale.lastSentServerAt = sale.firstSentServerAt;
    sale.failureServerAt = sale.firstSentServerAt;
    return sale;
}

void PossiblySentSale::sendingNow()
{
    // Steady times of another run mean nothing here.
    if (!ofThisRun()) {
        run = Clock::runId();
        // lastSentSteadyMs needs no reset because it is overwritten below. firstSentSteadyMs stays
        // empty when the first send belongs to another run, and elapsedMs then falls back to the
        // server times.
        firstSentSteadyMs.reset();
        failureSteadyMs.reset();
    }
    const qint64 steady = Clock::steadyMs();
    const QDateTime server = ServerClock::now();
    // Later sends keep the first time, so the look-up window still reaches back to an order
    // created by the earliest attempt.
    if (!firstSentServerAt.isValid()) {
        firstSentServerAt = server;
        firstSentSteadyMs = steady;
    }
    lastSentServerAt = server;
    lastSentSteadyMs = steady;
    out = true;
    otherReturnActive = false;
}

void PossiblySentSale::answerLost(bool bookedAnswer)
{
    out = false;
    // Once booked, the sale stays booked: a later lost answer without a 2xx must not make it
    // sendable again.
    booked = booked || bookedAnswer;
    failureServerAt = ServerClock::now();
    // A steady reading is stored only beside the run it belongs to; under another run's id it
    // would be compared with an unrelated clock.
    if (ofThisRun())
        failureSteadyMs = Clock::steadyMs();
}

std::optional<qint64> PossiblySentSale::sourceOrderId() const
{
    return json::referenceId(json::member(body, "Ref_Order_ID"));
}

// An empty run, as sentBefore leaves it, does not count as this one.
bool PossiblySentSale::ofThisRun() const { return !run.isEmpty() && run == Clock::runId(); }

bool PossiblySentSale::workingTimeOver(const QDateTime &serverNow) const
{
    const qint64 working = api::serverWorkingTime().count();
    if (ofThisRun() && lastSentSteadyMs) {
        // The wait starts at the later event, so a failure left from an earlier send cannot
        // shorten it. With a send at 1000 ms and its failure at 31000 ms, the time is over at
        // 31000 plus the working time.
        const qint64 from = std::max(*lastSentSteadyMs, failureSteadyMs.value_or(*lastSentSteadyMs));
        return Clock::steadyMs() >= from + working;
    }
    QDateTime from = lastSentServerAt;
    if (failureServerAt.isValid() && failureServerAt > from)
        from = failureServerAt;
    // If either time is invalid the answer is false, which keeps the sale waiting instead of
    // letting it be sent again.
    return serverNow.isValid() && from.isValid() && serverNow >= from.addMSecs(working);
}

qint64 PossiblySentSale::elapsedMs() const
{
    if (ofThisRun() && firstSentSteadyMs)
        return std::max<qint64>(0, Clock::steadyMs() - *firstSentSteadyMs);
    // The server's clock estimate can move backwards between readings, so a negative span is shown
    // as zero.
    return std::max<qint64>(0, firstSentServerAt.msecsTo(ServerClock::now()));
}

Json PossiblySentSale::toJson() const
{
    Json out = Json::object();
    out[kSentRunKey] = run.toStdString();
    // The local Json hides the member of the same name, hence the explicit this.
    out[kSentOutKey] = this->out;
    out[kBookedKey] = booked;
    out[kBookedNotFoundKey] = bookedNotFound;
    out[kOtherReturnActiveKey] = otherReturnActive;
    out["firstSentSteadyMs"] = sentOptionalMs(firstSentSteadyMs);
    out[kLastSentSteadyKey] = sentOptionalMs(lastSentSteadyMs);
    out[kFailureSteadyKey] = sentOptionalMs(failureSteadyMs);
    out["firstSentServerAt"] = sentInstantJson(firstSentServerAt);
    out[kLastSentServerKey] = sentInstantJson(lastSentServerAt);
    out[kFailureServerKey] = sentInstantJson(failureServerAt);
    out["body"] = body;
    return out;
}

std::optional<PossiblySentSale> PossiblySentSale::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    PossiblySentSale sale;
    sale.firstSentServerAt = sentInstantFrom(value, "firstSentServerAt");
    sale.lastSentServerAt = sentInstantFrom(value, kLastSentServerKey);
    sale.failureServerAt = sentInstantFrom(value, kFailureServerKey);
    // Both ends of the look-up window come from these two times; without them no order could be
    // searched for.
    if (!sale.firstSentServerAt.isValid() || !sale.lastSentServerAt.isValid())
        return std::nullopt;
    sale.body = json::member(value, "body");
    if (!sale.body.is_object()) {
        // Kept by an older version: the input the request was made of.
        const std::optional<SalesOrderInput> input = salesOrderInputFrom(json::member(value, "request"));
        if (!input)
            return std::nullopt;
        sale.body = salesOrderBody(*input);
    }
    sale.run = json::textOrEmpty(value, kSentRunKey);
    sale.out = json::boolean(value, kSentOutKey);
    sale.booked = json::boolean(value, kBookedKey);
    // The two flags exclude each other on reading: bookedNotFound needs a booked sale,
    // otherReturnActive one that is not booked.
    sale.bookedNotFound = sale.booked && json::boolean(value, kBookedNotFoundKey);
    sale.otherReturnActive = !sale.booked && json::boolean(value, kOtherReturnActiveKey);
    // Steady times are restored even when another run wrote them; their readers check ofThisRun
    // first.
    sale.firstSentSteadyMs = json::integer(value, "firstSentSteadyMs");
    sale.lastSentSteadyMs = json::integer(value, kLastSentSteadyKey);
    sale.failureSteadyMs = json::integer(value, kFailureSteadyKey);
    if (!sale.failureServerAt.isValid())
        sale.failureServerAt = sale.lastSentServerAt;
    if (sale.out && !sale.ofThisRun()) {
        // The run that sent it ended before the answer came.
        sale.out = false;
        // A stored failure time may belong to an earlier attempt, so it is replaced by the time of
        // the send that was cut off.
        sale.failureServerAt = sale.lastSentServerAt;
    }
    return sale;
}

// ---- The look-up ------------------------------------------------------------------------

CreatedWindow createdWindow(const PossiblySentSale &sale)
{
    // In milliseconds: a measured stamp gap of 2000 gives 15000 + 2000 = 17000, taken off the
    // first send and added after the last send's working time.
    const qint64 margin = qint64(kLookupMarginSeconds) * 1000 + ServerClock::stampGap().count();
    const QDateTime from = sale.firstSentServerAt.addMSecs(-margin);
    const QDateTime to = sale.lastSentServerAt.addMSecs(api::serverWorkingTime().count() + margin);
    const ServerClock::Convention convention = ServerClock::convention();
    if (convention != ServerClock::Convention::Unknown)
        return {ServerClock::write(from, convention), ServerClock::write(to, convention)};
    // Not known yet: both readings, so the order is missed under neither
    // (the texts of one form compare in time order).
    const QString fromUtc = ServerClock::write(from, ServerClock::Convention::Utc);
    const QString fromLocal = ServerClock::write(from, ServerClock::Convention::LocalWallClock);
    const QString toUtc = ServerClock::write(to, ServerClock::Convention::Utc);
    const QString toLocal = ServerClock::write(to, ServerClock::Convention::LocalWallClock);
    // On a terminal five hours behind UTC, a window of 15:00 to 15:05 UTC also reads 10:00 to
    // 10:05, so the bounds become 10:00 and 15:05 and the window is marked ambiguous.
    return {std::min(fromUtc, fromLocal), std::max(toUtc, toLocal), fromUtc != fromLocal || toUtc != toLocal};
}

QString sentOrderFilter(const SentOrderShape &shape, qint64 userId, const CreatedWindow &window)
{
    QString filter = QStringLiteral("CreatedBy eq %1 and C_BPartner_ID eq %2 and Created ge '%3' and Created le '%4'")
                         .arg(userId)
                         .arg(shape.customerId)
                         .arg(window.from, window.to);
    // Adds a condition just for an id the request carried. The document type's name and the lines
    // are not in the filter; matches checks them on the rows that come back.
    const auto also = [&filter](const char *column, const std::optional<qint64> &id) {
        if (id)
            filter += QStringLiteral(" and %1 eq %2").arg(QLatin1String(column)).arg(*id);
    };
    also("AD_Org_ID", shape.organizationId);
    also("M_Warehouse_ID", shape.warehouseId);
    also("C_DocTypeTarget_ID", shape.docTypeId);
    also("SalesRep_ID", shape.salesRepId);
    return filter;
}

namespace {

struct MatchingOrders
{
    QList<SentOrderCandidate> found;
    QDateTime serverNow;
};

// The orders of the window that match the sale, newest first; throws when
// they cannot be read.
QCoro::Task<MatchingOrders> matchingOrders(PossiblySentSale sale, CreatedWindow window)
{
    const SentOrderShape sent = sale.shape();
    // UserData::id must be set here; findPossiblySentOrder checks it before calling.
    const QUrl url = orderhttp::model(QStringLiteral("C_Order"))
                         .filter(sentOrderFilter(sent, *UserData::id, window))
                         .expand(QStringLiteral("C_OrderLine"))
                         .orderBy(QStringLiteral("Created desc"))
                         .url();
    const HttpResponse r = co_await api::authorizedGet(url, orderhttp::kJsonUtf8);
    // An unreadable answer has to throw: returned as an empty list, it could lead to SendAgain and
    // a second order.
    if (r.status != 200)
        throw std::runtime_error(("estado " + QString::number(r.status) + ": " + r.logText()).toStdString());
    const Json page = orderhttp::decode(r);
    if (!page.is_object())
        throw std::runtime_error("la respuesta no es un objeto JSON");
    MatchingOrders outcome;
    // The answer's own Date is preferred because workingTimeOver compares it with stored server
    // times; the local estimate is the fallback.
    outcome.serverNow = ServerClock::parseHttpDate(r.header("Date"));
    if (!outcome.serverNow.isValid())
        outcome.serverNow = ServerClock::now();
    const auto records = page.find("records");
    if (records == page.end() || records->is_null())
        co_return outcome; // no order at all
    if (!records->is_array())
        throw std::runtime_error("la respuesta no trae registros");
    for (const Json &order : *records) {
        // One malformed record fails the whole look-up, since it could be the very order being
        // sought.
        if (!order.is_object())
            throw std::runtime_error("un registro no es un objeto JSON");
        if (!sent.matches(SentOrderShape::ofOrder(order)))
            continue;
        const std::optional<qint64> orderId = json::referenceId(json::member(order, "id"));
        // An order this terminal already booked belongs to another sale. Without this test, a
        // second identical sale could adopt the first one's order.
        if (!orderId || bookedorders::contains(*orderId))
            continue;
        SentOrderCandidate candidate;
        candidate.id = *orderId;
        candidate.documentNo = json::text(order, "DocumentNo");
        candidate.created = json::text(order, "Created");
        candidate.grandTotal = sentNumber(order, "GrandTotal");
        outcome.found.append(candidate);
    }
    co_return outcome;
}

} // namespace

// The sale is taken by value so the coroutine has its own copy while it is suspended on the
// request.
QCoro::Task<SentOrderLookup> findPossiblySentOrder(PossiblySentSale sale)
{
    SentOrderLookup outcome;
    QString failure;
    try {
        if (!UserData::id)
            throw std::runtime_error("sin usuario");
        const CreatedWindow window = createdWindow(sale);
        // Where the terminal's zone is UTC the two readings are one.
        outcome.conventionKnown = !window.ambiguous;
        const MatchingOrders read = co_await matchingOrders(sale, window);
        outcome.candidates = read.found;
        outcome.serverNow = read.serverNow;
        CurrentLogMessage::add(QStringLiteral("Órdenes que pueden ser la venta enviada sin respuesta: %1")
                                   .arg(outcome.candidates.size()),
                               kPossiblySentTag, QStringLiteral("INFO"));
        co_return outcome;
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    CurrentLogMessage::add(QStringLiteral("No se pudo comprobar la orden enviada sin respuesta: ") + failure,
                           kPossiblySentTag, QStringLiteral("ERROR"));
    // The candidate list is empty here too, so callers must test failed before reading that as no
    // order found.
    outcome.failed = true;
    co_return outcome;
}

SentCheckStep nextSentCheckStep(const PossiblySentSale &sale, const SentOrderLookup &lookup)
{
    if (lookup.failed)
        return SentCheckStep::CheckFailed;
    // Candidates are weighed before the working time: an order that is found settles the sale
    // without further waiting.
    if (lookup.candidates.size() == 1 && lookup.conventionKnown)
        return SentCheckStep::Adopt;
    if (!lookup.candidates.isEmpty())
        return SentCheckStep::Choose;
    if (!sale.workingTimeOver(lookup.serverNow))
        return SentCheckStep::Wait;
    // Tested before SendAgain, because a booked sale must not go out twice.
    if (sale.booked)
        return SentCheckStep::BookedNotFound;
    return SentCheckStep::SendAgain;
}

QString elapsedSinceSent(const PossiblySentSale &sale)
{
    const qint64 seconds = sale.elapsedMs() / 1000;
    // Seconds are padded to two digits and minutes do not roll into hours: 125 s gives 2:05 and
    // 3725 s gives 62:05.
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QDateTime> legacyPossiblySentMark(const Json &ticketData)
{
    if (!ticketData.is_object())
        return std::nullopt;
    const auto it = ticketData.find(kPossiblySentAtKey);
    if (it == ticketData.end() || !it->is_string())
        return std::nullopt;
    // Qt reads ISO text without an offset as local time. Text that does not parse gives no mark,
    // as a missing one does.
    const QDateTime at = QDateTime::fromString(QString::fromStdString(it->get<std::string>()), Qt::ISODateWithMs);
    return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
}
