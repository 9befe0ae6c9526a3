#pragma once
// The result map of a server write started from a screen.
#include "platform/json.h"

using ActionResult = Json;
