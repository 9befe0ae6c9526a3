#pragma once
// What the sale screen is opened with (its route's arguments); fixed for its
// life, but for the order its sale starts from: `sourceOrderId` is that of the
// screen's first sale only (OrderNewPageState::sourceOrderId).
#include "platform/json.h"

#include <QString>
#include <optional>

struct OrderNewPageArgs
{
    bool isRefund = false;
    std::optional<qint64> doctypeID;
    std::optional<QString> orderName;
    std::optional<qint64> sourceOrderId;
    std::optional<QString> docSubTypeSO;
    // A held ticket to resume: {"id", "createdAt", "data", ...}.
    std::optional<Json> heldTicket;
};
