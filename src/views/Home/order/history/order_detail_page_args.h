#pragma once
// What the order detail screen is opened with (its route's arguments).
#include "platform/json.h"

struct OrderDetailPageArgs
{
    // The order record, in the history's form.
    Json order;
};
