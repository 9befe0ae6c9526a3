#pragma once
// The result map of a server write started from a screen.
#include "platform/json.h"

#include <QString>

using ActionResult = Json;

// A write that failed, with the message a screen shows.
inline ActionResult failedAction(const QString &message)
{
    return Json{{"success", false}, {"message", message.toStdString()}};
}
