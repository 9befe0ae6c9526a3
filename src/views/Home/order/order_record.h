#pragma once
// An order as a map, in the server's key order.
#include "platform/json.h"

using OrderRecord = Json;
