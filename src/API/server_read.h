#pragma once
// Small pieces shared by the session's server reads: headers, decoding of
// the answer (strict UTF-8 or by declared charset) and tolerant field access.
// Every reader throws std::exception on a malformed answer so the caller's
// single catch logs it.
#include "platform/http_response.h"
#include "platform/json.h"

#include <QString>
#include <optional>

namespace serverread {

inline const QByteArray contentTypeUtf8 = "application/json; charset=UTF-8";
inline const QByteArray contentTypeJson = "application/json";

// Throws when the authorization value is absent.
HttpHeaders headers(const QByteArray &contentType, const std::optional<QString> &authorization);

// Strict UTF-8 bytes, then JSON.
Json decodeUtf8(const HttpResponse &response);
// By the declared character set (Latin-1 when none and not UTF-8), then JSON.
Json decodeDeclared(const HttpResponse &response);

// "records" of a model answer; missing or not a list gives an empty list.
Json records(const Json &page);

// What a strict read makes of a page whose "records" is missing or null.
// Every strict read throws when the page is no map or "records" is neither
// missing, null nor a list.
enum class AbsentRecords {
    Empty, // missing or null: no rows
    EmptyUnlessNull, // missing: no rows; null is malformed
    Malformed, // missing or null is malformed
};
// "records" of a model answer, refusing a malformed one (std::runtime_error).
Json strictRecords(const Json &page, AbsentRecords absent);
// The first row; throws when there is none.
const Json &firstRecord(const Json &page);

// A text field as text, absent when missing or null; numbers and booleans as their JSON text.
std::optional<QString> optText(const Json &object, const char *key);
// "identifier" / "id" of a reference map, as text.
std::optional<QString> refIdentifier(const Json &object, const char *key);
std::optional<QString> refIdText(const Json &object, const char *key);

QString bodyText(const HttpResponse &response);
// "status, body" for a log line: the whole body, or the body cut as
// HttpResponse::logText cuts it.
QString statusAndBody(const HttpResponse &response);
QString statusAndLogText(const HttpResponse &response);

} // namespace serverread
