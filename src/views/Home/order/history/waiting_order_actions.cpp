#include "views/Home/order/history/waiting_order_actions.h"

#include "API/end_points.h"
#include "API/token.h"
#include "API/write_answer.h"
#include "platform/clock.h"
#include "platform/json_read.h"
#include "platform/preferences.h"
#include "platform/server_clock.h"
#include "shared/localization/localization.h"

#include <algorithm>

namespace {

// The server's time of a send is known to a second or two (the Date header
// has whole seconds): a later run waits that much longer rather than lift
// the refusal early.
constexpr qint64 kOrderActionTimeNoiseMs = 2000;

const QString kOrderActionsPrefix = QStringLiteral("orderActionsPossiblySent ");
const QString kOrderActionsUnreadableSuffix = QStringLiteral(" unreadable");

QString orderActionsKey()
{
    return kOrderActionsPrefix + EndPoints::baseURL.value_or(QString()) + QLatin1Char(' ')
        + QString::number(Token::clientId.value_or(0));
}

const char *kindName(OrderActionKind kind)
{
    switch (kind) {
    case OrderActionKind::creditMemo: return "creditMemo";
    case OrderActionKind::complete: return "complete";
    case OrderActionKind::resendInvoice: return "resendInvoice";
    }
    return "creditMemo";
}

std::optional<OrderActionKind> kindFrom(const QString &name)
{
    for (const OrderActionKind kind :
         {OrderActionKind::creditMemo, OrderActionKind::complete, OrderActionKind::resendInvoice})
        if (name == QLatin1String(kindName(kind)))
            return kind;
    return std::nullopt;
}

std::string orderActionInstant(const QDateTime &instant)
{
    return instant.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

QDateTime orderActionInstantOf(const Json &value)
{
    if (!value.is_string())
        return {};
    return QDateTime::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODateWithMs);
}

QDateTime laterServerTime(const WaitingOrderAction &action)
{
    const std::optional<QDateTime> &failed = action.failedServerAt;
    return failed && failed->isValid() && *failed > action.sentServerAt ? *failed : action.sentServerAt;
}

// The stored list as it is; an unreadable text as none.
Json storedOrderActions()
{
    const std::optional<QString> text = Preferences::instance().getString(orderActionsKey());
    const std::optional<Json> stored = text ? json::tryParse(text->toUtf8()) : std::nullopt;
    return stored && stored->is_array() ? *stored : Json::array();
}

} // namespace

Json WaitingOrderAction::toJson() const
{
    Json out = Json::object();
    out["orderId"] = orderId;
    out["kind"] = kindName(kind);
    out["sentAt"] = orderActionInstant(sentAt);
    out["sentServerAt"] = orderActionInstant(sentServerAt);
    out["failedServerAt"] = failedServerAt ? Json(orderActionInstant(*failedServerAt)) : Json();
    out["run"] = run.toStdString();
    out["sentSteadyMs"] = sentSteadyMs;
    out["failedSteadyMs"] = json::intOrNull(failedSteadyMs);
    return out;
}

std::optional<WaitingOrderAction> WaitingOrderAction::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    WaitingOrderAction action;
    const std::optional<qint64> order = json::integer(value, "orderId");
    const std::optional<OrderActionKind> kind = kindFrom(json::textOrEmpty(value, "kind"));
    const std::optional<qint64> sentSteady = json::integer(value, "sentSteadyMs");
    action.sentAt = orderActionInstantOf(json::member(value, "sentAt"));
    action.sentServerAt = orderActionInstantOf(json::member(value, "sentServerAt"));
    const Json &run = json::member(value, "run");
    if (!order || !kind || !sentSteady || !action.sentServerAt.isValid() || !run.is_string())
        return std::nullopt;
    action.orderId = *order;
    action.kind = *kind;
    action.sentSteadyMs = *sentSteady;
    action.run = QString::fromStdString(run.get<std::string>());
    if (const QDateTime failed = orderActionInstantOf(json::member(value, "failedServerAt")); failed.isValid())
        action.failedServerAt = failed;
    action.failedSteadyMs = json::integer(value, "failedSteadyMs");
    return action;
}

OrderReadTime OrderReadTime::startingNow()
{
    OrderReadTime read;
    read.startedSteadyMs = Clock::steadyMs();
    return read;
}

void OrderReadTime::answeredNow() { answeredServerAt = ServerClock::now(); }

QString OrderActionHold::refusalText() const
{
    const QString time = settlesAt.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    return tx(QStringLiteral("orderActionMayStillLand"), {{QStringLiteral("time"), time}});
}

WaitingOrderActions::WaitingOrderActions()
    : m_run(Clock::runId())
{}

QList<WaitingOrderAction> WaitingOrderActions::all() const
{
    QList<WaitingOrderAction> actions;
    for (const Json &entry : storedOrderActions())
        if (std::optional<WaitingOrderAction> action = WaitingOrderAction::fromJson(entry))
            actions.append(std::move(*action));
    return actions;
}

bool WaitingOrderActions::write(const QList<WaitingOrderAction> &actions) const
{
    Preferences &preferences = Preferences::instance();
    const QString key = orderActionsKey();
    // What this version cannot read is kept as it was, never overwritten.
    const std::optional<QString> text = preferences.getString(key);
    const std::optional<Json> stored = text ? json::tryParse(text->toUtf8()) : std::nullopt;
    Json list = Json::array();
    for (const Json &entry : storedOrderActions())
        if (!WaitingOrderAction::fromJson(entry))
            list.push_back(entry);
    for (const WaitingOrderAction &action : actions)
        list.push_back(action.toJson());
    return preferences.writeTogether([&] {
        if (text && (!stored || !stored->is_array()))
            preferences.setString(key + kOrderActionsUnreadableSuffix, *text);
        if (list.empty())
            preferences.remove(key);
        else
            preferences.setString(key, QString::fromUtf8(json::dump(list)));
    });
}

std::optional<WaitingOrderAction> WaitingOrderActions::sending(qint64 orderId, OrderActionKind kind) const
{
    WaitingOrderAction action;
    action.orderId = orderId;
    action.kind = kind;
    action.sentAt = Clock::now();
    action.sentServerAt = ServerClock::now();
    action.run = m_run;
    action.sentSteadyMs = Clock::steadyMs();
    QList<WaitingOrderAction> actions = all();
    actions.removeIf([&](const WaitingOrderAction &a) { return a.orderId == orderId && a.kind == kind; });
    actions.append(action);
    if (!write(actions))
        return std::nullopt;
    return action;
}

void WaitingOrderActions::answered(const WaitingOrderAction &action, bool readable) const
{
    QList<WaitingOrderAction> actions = all();
    bool found = false;
    for (auto it = actions.begin(); it != actions.end();) {
        if (*it != action) {
            ++it;
            continue;
        }
        found = true;
        if (readable) {
            it = actions.erase(it);
            continue;
        }
        it->failedServerAt = ServerClock::now();
        if (it->run == m_run)
            it->failedSteadyMs = Clock::steadyMs();
        ++it;
    }
    if (found)
        write(actions);
}

std::optional<WaitingOrderAction> WaitingOrderActions::of(qint64 orderId, OrderActionKind kind) const
{
    for (const WaitingOrderAction &action : all())
        if (action.orderId == orderId && action.kind == kind)
            return action;
    return std::nullopt;
}

bool WaitingOrderActions::workingTimeOver(const WaitingOrderAction &action) const
{
    const qint64 working = api::serverWorkingTime().count();
    if (action.run == m_run) {
        // Still out: its answer has not come.
        if (!action.failedSteadyMs)
            return false;
        return Clock::steadyMs() >= std::max(action.sentSteadyMs, *action.failedSteadyMs) + working;
    }
    return ServerClock::now() >= laterServerTime(action).addMSecs(working + kOrderActionTimeNoiseMs);
}

bool WaitingOrderActions::settledBy(const WaitingOrderAction &action, const OrderReadTime &read) const
{
    const qint64 working = api::serverWorkingTime().count();
    if (action.run == m_run) {
        if (!action.failedSteadyMs)
            return false;
        return read.startedSteadyMs >= std::max(action.sentSteadyMs, *action.failedSteadyMs) + working;
    }
    if (!read.answeredServerAt.isValid())
        return false;
    return read.answeredServerAt >= laterServerTime(action).addMSecs(working + kOrderActionTimeNoiseMs);
}

QDateTime WaitingOrderActions::settlesAt(const WaitingOrderAction &action) const
{
    const qint64 working = api::serverWorkingTime().count();
    if (action.run == m_run) {
        const qint64 from = std::max(action.sentSteadyMs, action.failedSteadyMs.value_or(action.sentSteadyMs));
        return Clock::now().addMSecs(from + working - Clock::steadyMs());
    }
    const QDateTime from = laterServerTime(action);
    return Clock::now().addMSecs(ServerClock::now().msecsTo(from.addMSecs(working + kOrderActionTimeNoiseMs)));
}

OrderActionHold WaitingOrderActions::holdOn(qint64 orderId, OrderActionKind kind) const
{
    OrderActionHold hold;
    const std::optional<WaitingOrderAction> action = of(orderId, kind);
    if (!action)
        return hold;
    if (workingTimeOver(*action)) {
        hold.state = OrderActionHold::State::readFirst;
        return hold;
    }
    hold.state = OrderActionHold::State::mayStillLand;
    hold.settlesAt = settlesAt(*action);
    return hold;
}

bool WaitingOrderActions::settle(qint64 orderId, OrderActionKind kind, const OrderReadTime &read) const
{
    const std::optional<WaitingOrderAction> action = of(orderId, kind);
    if (!action || !settledBy(*action, read))
        return false;
    QList<WaitingOrderAction> actions = all();
    actions.removeAll(*action);
    return write(actions);
}

Json WaitingOrderActions::keptOnServerChange(const Json &stored)
{
    Json kept = Json::object();
    if (!stored.is_object())
        return kept;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (!key.startsWith(kOrderActionsPrefix) || key.endsWith(kOrderActionsUnreadableSuffix) || !it->is_string())
            continue;
        // Every entry waits, one this version cannot read too.
        const std::optional<Json> list = json::tryParse(QByteArray::fromStdString(it->get<std::string>()));
        if (!list || !list->is_array() || list->empty())
            continue;
        kept[it.key()] = it.value();
        const std::string aside = (key + kOrderActionsUnreadableSuffix).toStdString();
        if (stored.contains(aside))
            kept[aside] = stored.at(aside);
    }
    return kept;
}
