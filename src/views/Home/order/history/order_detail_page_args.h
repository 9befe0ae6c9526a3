#pragma once
// What the order detail screen is opened with (its route's arguments).
#include "platform/json.h"

#include <QString>

struct OrderDetailPageArgs
{
    // The order record, in the history's form.
    Json order;
};

// What the detail screen closes with when an action's answer could not be
// read (lost, cut, a gateway's page): the order may have changed on the
// server, and its opener reads it again before offering a write on it. An
// action that changed the server closes it with true.
inline const QString kOrderDetailPossiblyChanged = QStringLiteral("possiblyChanged");
