#pragma once
// The three requests to the Yappy payment service: a dynamic QR code (after
// opening a device session), the status of its transaction and its
// cancellation. Every request carries the service keys; the QR code, the
// status and the cancellation also the device session's token. The keys and
// the token are held in memory only and never logged.
#include "platform/json.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

// {"success": true, "hash", "transactionId"} or {"success": false, "message"}.
using YappyQrResult = Json;

// Opens a device session and asks for a QR code of the amounts; never raises.
QCoro::Task<YappyQrResult> showYappyQR(std::optional<QString> orderId, double subTotal, double total, double tax);
// True when the payment arrived ("COMPLETED"); never raises.
QCoro::Task<bool> checkYappyStatus(QString transactionId);
// True when the service confirms the cancellation ("YP-0000" or "YP-0016");
// never raises.
QCoro::Task<bool> cancelYappyTransaction(QString transactionId);

// The QR request's body, keys in the order the service is sent them.
Json yappyQrBody(const std::optional<QString> &orderId, double subTotal, double total, double tax);
