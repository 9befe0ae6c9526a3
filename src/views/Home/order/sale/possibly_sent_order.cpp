#include "views/Home/order/sale/possibly_sent_order.h"

#include "API/authorized_request.h"
#include "API/user_data.h"
#include "platform/server_clock.h"
#include "shared/current_log_message.h"
#include "views/Home/order/order_http.h"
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

} // namespace

QString createdSinceText(const QDateTime &sentAt)
{
    const QDateTime since = ServerClock::toServerTime(sentAt).addSecs(-kLookBackSeconds);
    const ServerClock::Convention convention = ServerClock::convention();
    if (convention != ServerClock::Convention::Unknown)
        return ServerClock::write(since, convention);
    // Not known yet: the earlier of the two readings misses the order under
    // neither (the texts of one form compare in time order).
    const QString utc = ServerClock::write(since, ServerClock::Convention::Utc);
    const QString local = ServerClock::write(since, ServerClock::Convention::LocalWallClock);
    return std::min(utc, local);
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

namespace {

// The newest order of the user for the customer created since `since` with
// as many lines and the same line total; throws when the orders cannot be read.
QCoro::Task<std::optional<qint64>> matchingOrderSince(qint64 customerId, QString since, qsizetype lineCount,
                                                      double total)
{
    const QUrl url = orderhttp::model(QStringLiteral("C_Order"))
                         .filter(QStringLiteral("CreatedBy eq %1 and C_BPartner_ID eq %2 and Created ge '%3'")
                                     .arg(*UserData::id)
                                     .arg(customerId)
                                     .arg(since))
                         .expand(QStringLiteral("C_OrderLine"))
                         .orderBy(QStringLiteral("Created desc"))
                         .url();
    const HttpResponse r = co_await api::authorizedGet(url, orderhttp::kJsonUtf8);
    if (r.status != 200)
        throw std::runtime_error(("estado " + QString::number(r.status) + ": " + r.logText()).toStdString());
    const Json page = orderhttp::decode(r);
    const auto records = page.is_object() ? page.find("records") : page.end();
    if (!page.is_object() || records == page.end() || !records->is_array()) {
        if (page.is_object() && !page.contains("records"))
            co_return std::nullopt; // no order at all
        throw std::runtime_error("la respuesta no trae registros");
    }
    for (const Json &order : *records) {
        if (!order.is_object())
            continue;
        const auto lines = order.find("C_OrderLine");
        const qsizetype count = lines != order.end() && lines->is_array() ? qsizetype(lines->size()) : 0;
        if (count != lineCount || std::fabs(numberAt(order, "TotalLines") - total) >= 0.005)
            continue;
        const auto id = order.find("id");
        if (id == order.end())
            continue;
        if (const std::optional<qint64> orderId = json::referenceId(*id))
            co_return orderId;
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<SentOrderLookup> findPossiblySentOrder(qint64 customerId, QDateTime sentAt, QList<Json> productLines,
                                                   QList<Json> discountLines)
{
    SentOrderLookup outcome;
    const qsizetype lineCount = productLines.size() + discountLines.size();
    const double total = sentLinesTotal(productLines, discountLines);
    QString failure;
    try {
        if (!UserData::id)
            throw std::runtime_error("sin usuario");
        QString since = createdSinceText(sentAt);
        outcome.orderId = co_await matchingOrderSince(customerId, since, lineCount, total);
        // The look-up's own answer may be the first to show how far the
        // server's clock is off: when that moves the start earlier, the
        // orders are read once more from there.
        const QString corrected = createdSinceText(sentAt);
        if (!outcome.orderId && corrected < since) {
            since = corrected;
            outcome.orderId = co_await matchingOrderSince(customerId, since, lineCount, total);
        }
        if (outcome.orderId)
            CurrentLogMessage::add(QStringLiteral("La orden enviada sin respuesta existe: %1").arg(*outcome.orderId),
                                   kPossiblySentTag, QStringLiteral("INFO"));
        co_return outcome;
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    CurrentLogMessage::add(QStringLiteral("No se pudo comprobar la orden enviada sin respuesta: ") + failure, kPossiblySentTag,
                           QStringLiteral("ERROR"));
    outcome.failed = true;
    co_return outcome;
}

Json possiblySentMarkJson(const std::optional<QDateTime> &sentAt)
{
    if (!sentAt)
        return Json(nullptr);
    return sentAt->toLocalTime().toString(Qt::ISODateWithMs).toStdString();
}

std::optional<QDateTime> possiblySentMarkFrom(const Json &ticketData)
{
    if (!ticketData.is_object())
        return std::nullopt;
    const auto it = ticketData.find(kPossiblySentKey);
    if (it == ticketData.end() || !it->is_string())
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(QString::fromStdString(it->get<std::string>()), Qt::ISODateWithMs);
    return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
}
