#pragma once
// The requests to the Yappy payment service. They carry the service's own
// keys (and the device session's token), never the server's access token, so
// they do not go through the authorised request. Missing keys, session token
// or service address throw before anything is sent.
#include "platform/http_response.h"

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>

namespace yappyhttp {

// Opens a device session (POST with the keys).
QCoro::Task<HttpResponse> openDeviceSession(QByteArray body);
// Asks for a dynamic QR code (POST with the keys and the session's token).
QCoro::Task<HttpResponse> requestQr(QByteArray body);
// Reads a transaction's status (GET).
QCoro::Task<HttpResponse> transactionStatus(QString transactionId);
// Cancels a transaction (PUT without a body).
QCoro::Task<HttpResponse> cancelTransaction(QString transactionId);

// EndPoints::yappyTransaction + "/" + the id as one percent-encoded segment.
QString transactionUrl(const QString &transactionId);

} // namespace yappyhttp
