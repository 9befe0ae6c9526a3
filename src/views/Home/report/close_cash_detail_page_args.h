#pragma once
// What the cash-close detail screen is opened with (its route's arguments).
#include "platform/json.h"

struct CloseCashDetailPageArgs
{
    // The cash-close record as the list read gives it.
    Json record;
};
