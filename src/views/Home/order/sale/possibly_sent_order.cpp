#include "views/Home/order/sale/possibly_sent_order.h"

#include "API/authorized_request.h"
#include "API/user_data.h"
#include "API/write_answer.h"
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

double numberAt(const Json &object, const char *key)
{
    if (!object.is_object())
        return 0;
    const auto it = object.find(key);
    return it == object.end() ? 0 : sale::numberOf(*it).value_or(0);
}

// An instant with its zone, so a restart in another zone reads it back the same.
Json instantJson(const QDateTime &at)
{
    if (!at.isValid())
        return Json();
    return at.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

QDateTime instantFrom(const Json &record, const char *key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return {};
    return QDateTime::fromString(QString::fromStdString(it->get<std::string>()), Qt::ISODateWithMs);
}

} // namespace

PossiblySentSale PossiblySentSale::firstSend(const SalesOrderInput &input, const QDateTime &sentAt)
{
    PossiblySentSale sale;
    sale.firstSentAt = sentAt;
    sale.lastSentAt = sentAt;
    sale.failureAt = sentAt;
    sale.firstSentServerAt = ServerClock::toServerTime(sentAt);
    sale.lastSentServerAt = sale.firstSentServerAt;
    sale.request = salesOrderInputJson(input);
    sale.customerId = input.customerId;
    sale.lineCount = input.productLines.size() + input.discountLines.size();
    sale.totalLines = sentLinesTotal(input.productLines, input.discountLines);
    return sale;
}

void PossiblySentSale::sentAgain(const QDateTime &sentAt)
{
    lastSentAt = sentAt;
    failureAt = sentAt;
    lastSentServerAt = ServerClock::toServerTime(sentAt);
}

QDateTime PossiblySentSale::settlesAt() const
{
    const QDateTime from = std::max(lastSentAt, failureAt);
    return from.addMSecs(api::serverWorkingTime().count());
}

Json PossiblySentSale::toJson() const
{
    Json out = Json::object();
    out["firstSentAt"] = instantJson(firstSentAt);
    out["lastSentAt"] = instantJson(lastSentAt);
    out["failureAt"] = instantJson(failureAt);
    out["firstSentServerAt"] = instantJson(firstSentServerAt);
    out["lastSentServerAt"] = instantJson(lastSentServerAt);
    out["booked"] = booked;
    out["customerId"] = customerId;
    out["lineCount"] = lineCount;
    out["totalLines"] = totalLines;
    out["request"] = request;
    return out;
}

std::optional<PossiblySentSale> PossiblySentSale::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    PossiblySentSale sale;
    sale.firstSentAt = instantFrom(value, "firstSentAt");
    sale.lastSentAt = instantFrom(value, "lastSentAt");
    sale.failureAt = instantFrom(value, "failureAt");
    sale.firstSentServerAt = instantFrom(value, "firstSentServerAt");
    sale.lastSentServerAt = instantFrom(value, "lastSentServerAt");
    const std::optional<qint64> customer = json::integer(value, "customerId");
    const std::optional<qint64> lines = json::integer(value, "lineCount");
    const std::optional<double> total = json::number(value, "totalLines");
    if (!sale.firstSentAt.isValid() || !sale.lastSentAt.isValid() || !sale.firstSentServerAt.isValid()
        || !sale.lastSentServerAt.isValid() || !customer || !lines || !total)
        return std::nullopt;
    if (!sale.failureAt.isValid())
        sale.failureAt = sale.lastSentAt;
    sale.booked = json::boolean(value, "booked");
    sale.customerId = *customer;
    sale.lineCount = qsizetype(*lines);
    sale.totalLines = *total;
    const auto request = value.find("request");
    if (request != value.end())
        sale.request = *request;
    return sale;
}

double sentLinesTotal(const QList<Json> &productLines, const QList<Json> &discountLines)
{
    double total = 0;
    for (const Json &line : productLines)
        total += sale::r2(numberAt(line, "Price") * numberAt(line, "Quantity"));
    for (const Json &line : discountLines)
        total -= sale::r2(numberAt(line, "Amount"));
    return sale::r2(total);
}

CreatedWindow createdWindow(const PossiblySentSale &sale)
{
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
    return {std::min(fromUtc, fromLocal), std::max(toUtc, toLocal), fromUtc != fromLocal || toUtc != toLocal};
}

namespace {

// The orders of the window that match the sale, newest first; throws when
// they cannot be read.
QCoro::Task<QList<SentOrderCandidate>> matchingOrders(PossiblySentSale sale, CreatedWindow window)
{
    const QUrl url = orderhttp::model(QStringLiteral("C_Order"))
                         .filter(QStringLiteral("CreatedBy eq %1 and C_BPartner_ID eq %2 and Created ge '%3' "
                                                "and Created le '%4'")
                                     .arg(*UserData::id)
                                     .arg(sale.customerId)
                                     .arg(window.from, window.to))
                         .expand(QStringLiteral("C_OrderLine"))
                         .orderBy(QStringLiteral("Created desc"))
                         .url();
    const HttpResponse r = co_await api::authorizedGet(url, orderhttp::kJsonUtf8);
    if (r.status != 200)
        throw std::runtime_error(("estado " + QString::number(r.status) + ": " + r.logText()).toStdString());
    const Json page = orderhttp::decode(r);
    if (!page.is_object())
        throw std::runtime_error("la respuesta no es un objeto JSON");
    const auto records = page.find("records");
    if (records == page.end() || records->is_null())
        co_return QList<SentOrderCandidate>(); // no order at all
    if (!records->is_array())
        throw std::runtime_error("la respuesta no trae registros");
    QList<SentOrderCandidate> found;
    for (const Json &order : *records) {
        if (!order.is_object())
            throw std::runtime_error("un registro no es un objeto JSON");
        const auto lines = order.find("C_OrderLine");
        const qsizetype count = lines != order.end() && lines->is_array() ? qsizetype(lines->size()) : 0;
        if (count != sale.lineCount || std::fabs(numberAt(order, "TotalLines") - sale.totalLines) >= 0.005)
            continue;
        const auto id = order.find("id");
        const std::optional<qint64> orderId = id == order.end() ? std::nullopt : json::referenceId(*id);
        if (!orderId || bookedorders::contains(*orderId))
            continue;
        SentOrderCandidate candidate;
        candidate.id = *orderId;
        candidate.documentNo = json::text(order, "DocumentNo");
        candidate.created = json::text(order, "Created");
        candidate.grandTotal = numberAt(order, "GrandTotal");
        found.append(candidate);
    }
    co_return found;
}

} // namespace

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
        outcome.candidates = co_await matchingOrders(sale, window);
        CurrentLogMessage::add(QStringLiteral("Órdenes que pueden ser la venta enviada sin respuesta: %1")
                                   .arg(outcome.candidates.size()),
                               kPossiblySentTag, QStringLiteral("INFO"));
        co_return outcome;
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    CurrentLogMessage::add(QStringLiteral("No se pudo comprobar la orden enviada sin respuesta: ") + failure,
                           kPossiblySentTag, QStringLiteral("ERROR"));
    outcome.failed = true;
    co_return outcome;
}

SentCheckStep nextSentCheckStep(const PossiblySentSale &sale, const SentOrderLookup &lookup, const QDateTime &now)
{
    if (lookup.failed)
        return SentCheckStep::CheckFailed;
    if (lookup.candidates.size() == 1 && lookup.conventionKnown)
        return SentCheckStep::Adopt;
    if (!lookup.candidates.isEmpty())
        return SentCheckStep::Choose;
    if (sale.booked)
        return SentCheckStep::BookedNotFound;
    if (!sale.settled(now))
        return SentCheckStep::Wait;
    return SentCheckStep::SendAgain;
}

QString elapsedSinceSent(const PossiblySentSale &sale, const QDateTime &now)
{
    const qint64 seconds = std::max<qint64>(0, sale.firstSentAt.secsTo(now));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QDateTime> legacyPossiblySentMark(const Json &ticketData)
{
    if (!ticketData.is_object())
        return std::nullopt;
    const auto it = ticketData.find(kPossiblySentAtKey);
    if (it == ticketData.end() || !it->is_string())
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(QString::fromStdString(it->get<std::string>()), Qt::ISODateWithMs);
    return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
}
