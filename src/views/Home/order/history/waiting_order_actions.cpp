/*
 * Keeps a stored record of an order action from before it is sent until its outcome is known.
 * sending writes the record, answered removes it or marks the failure, holdOn reports whether it
 * blocks a repeat, and settle removes it after a read that decides it. Changes go through the list
 * that m_stored.holding picks for the record, while lookups by order and kind read m_stored
 * itself.
 */
#include "views/Home/order/history/waiting_order_actions.h"

#include "platform/clock.h"
#include "platform/json_read.h"
#include "shared/localization/localization.h"

namespace {

// Shared by the constructor and keptOnServerChange, so both look for the same records; changing it
// would leave those already stored unfound.
const QString kOrderActionsPrefix = QStringLiteral("orderActionsPossiblySent ");

// These names are written to the preferences and matched again by kindFrom, so renaming one makes
// stored records of that kind unreadable.
const char *kindName(OrderActionKind kind)
{
    switch (kind) {
    case OrderActionKind::creditMemo: return "creditMemo";
    case OrderActionKind::complete: return "complete";
    case OrderActionKind::resendInvoice: return "resendInvoice";
    }
    return "creditMemo";
}

// Reverses kindName by trying each listed kind, so the spelling lives in one place. A new kind
// must be added to this list too, or its records will not load.
std::optional<OrderActionKind> kindFrom(const QString &name)
{
    for (const OrderActionKind kind :
         {OrderActionKind::creditMemo, OrderActionKind::complete, OrderActionKind::resendInvoice})
        if (name == QLatin1String(kindName(kind)))
            return kind;
    return std::nullopt;
}

} // namespace

Json WaitingOrderAction::toJson() const
{
    Json out = Json::object();
    out["orderId"] = orderId;
    out["kind"] = kindName(kind);
    addTimesTo(out);
    return out;
}

std::optional<WaitingOrderAction> WaitingOrderAction::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    WaitingOrderAction action;
    const std::optional<qint64> order = json::integer(value, "orderId");
    const std::optional<OrderActionKind> kind = kindFrom(json::textOrEmpty(value, "kind"));
    // One bad part rejects the whole record, so an unknown kind is not mistaken for the default
    // creditMemo.
    if (!action.readTimes(value) || !order || !kind)
        return std::nullopt;
    action.orderId = *order;
    action.kind = *kind;
    return action;
}

QString OrderActionHold::refusalText() const
{
    const QString time = settlesAt.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    return tx(QStringLiteral("orderActionMayStillLand"), {{QStringLiteral("time"), time}});
}

WaitingOrderActions::WaitingOrderActions()
    : m_stored(kOrderActionsPrefix)
    , m_run(Clock::runId())
{}

std::optional<WaitingOrderAction> WaitingOrderActions::sending(qint64 orderId, OrderActionKind kind,
                                                               const api::WriteListOwner &owner) const
{
    WaitingOrderAction action;
    action.orderId = orderId;
    action.kind = kind;
    // Not the list signed in now: the action's session may end before its
    // answer, which settles it here all the same.
    action.sentNow(m_run, owner);
    const api::PossiblyDoneWriteList list = m_stored.holding(action);
    QList<WaitingOrderAction> actions = list.records<WaitingOrderAction>();
    // An earlier record of the same order and kind gives way to the new one, so the list written
    // holds one record for the pair.
    actions.removeIf([&](const WaitingOrderAction &a) { return a.orderId == orderId && a.kind == kind; });
    actions.append(action);
    if (!list.write(actions))
        return std::nullopt;
    return action;
}

void WaitingOrderActions::answered(const WaitingOrderAction &action, bool readable) const
{
    const api::PossiblyDoneWriteList list = m_stored.holding(action);
    QList<WaitingOrderAction> actions = list.records<WaitingOrderAction>();
    bool found = false;
    for (auto it = actions.begin(); it != actions.end();) {
        // Compares the whole record, base part included, so a late answer to an earlier send
        // leaves a newer, differing record alone.
        if (*it != action) {
            ++it;
            continue;
        }
        found = true;
        if (readable) {
            it = actions.erase(it);
            continue;
        }
        it->failedNow(m_run);
        ++it;
    }
    // Nothing is written when no record matched, for example after settle has already removed it.
    if (found)
        list.write(actions);
}

std::optional<WaitingOrderAction> WaitingOrderActions::of(qint64 orderId, OrderActionKind kind) const
{
    for (const WaitingOrderAction &action : m_stored.records<WaitingOrderAction>())
        if (action.orderId == orderId && action.kind == kind)
            return action;
    return std::nullopt;
}

OrderActionHold WaitingOrderActions::holdOn(qint64 orderId, OrderActionKind kind) const
{
    OrderActionHold hold;
    const std::optional<WaitingOrderAction> action = of(orderId, kind);
    if (!action)
        return hold;
    // settlesAt stays unset here, so refusalText has a time to show only for mayStillLand.
    if (action->workingTimeOver(m_run)) {
        hold.state = OrderActionHold::State::readFirst;
        return hold;
    }
    hold.state = OrderActionHold::State::mayStillLand;
    hold.settlesAt = action->settlesAt(m_run);
    return hold;
}

bool WaitingOrderActions::settle(qint64 orderId, OrderActionKind kind, const api::ReadTime &read) const
{
    const std::optional<WaitingOrderAction> action = of(orderId, kind);
    // False also covers an order with no record, so it does not mean that the action is still
    // held.
    if (!action || !action->settledBy(read, m_run))
        return false;
    const api::PossiblyDoneWriteList list = m_stored.holding(*action);
    QList<WaitingOrderAction> actions = list.records<WaitingOrderAction>();
    actions.removeAll(*action);
    return list.write(actions);
}

Json WaitingOrderActions::keptOnServerChange(const Json &stored)
{
    return api::PossiblyDoneWriteList(kOrderActionsPrefix).waitingIn(stored);
}
