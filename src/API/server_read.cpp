/*
 * Turns a server answer into JSON and picks values out of it. A body goes through one of the two
 * decoders, its rows through records, strictRecords or firstRecord, and a row's fields through
 * optText or the two reference readers. The decoders, strictRecords and firstRecord throw on a
 * malformed answer, while records and the field readers give an empty result. No state is kept
 * between calls.
 */
#include "API/server_read.h"

#include <QStringDecoder>
#include <stdexcept>

namespace serverread {

HttpHeaders headers(const QByteArray &contentType, const std::optional<QString> &authorization)
{
    // Only an unset value is refused; an empty string would still be sent.
    if (!authorization)
        throw std::runtime_error("sin valor de autorización");
    return {{"Content-Type", contentType}, {"Authorization", authorization->toUtf8()}};
}

Json decodeUtf8(const HttpResponse &response)
{
    // The decoder puts replacement characters in place of invalid bytes and goes on, so hasError
    // has to be asked after decode. Without it damaged text could still parse as JSON.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(response.body);
    if (decoder.hasError())
        throw std::runtime_error("respuesta con UTF-8 inválido");
    return json::parse(text.toUtf8());
}

Json decodeDeclared(const HttpResponse &response) { return json::parse(response.text().toUtf8()); }

Json records(const Json &page)
{
    if (page.is_object()) {
        auto it = page.find("records");
        if (it != page.end() && it->is_array())
            return *it;
    }
    return Json::array();
}

Json strictRecords(const Json &page, AbsentRecords absent)
{
    if (!page.is_object())
        throw std::runtime_error("la respuesta no es un objeto JSON");
    const auto it = page.find("records");
    const bool missing = it == page.end();
    // For "records": null, Malformed throws here, Empty returns an empty list below, and
    // EmptyUnlessNull falls through to the last throw. `missing` is tested first in each condition
    // because the end iterator must not be dereferenced.
    if (absent == AbsentRecords::Malformed && (missing || !it->is_array()))
        throw std::runtime_error("la respuesta no trae \"records\"");
    if (missing || (absent == AbsentRecords::Empty && it->is_null()))
        return Json::array();
    if (!it->is_array())
        throw std::runtime_error("\"records\" no es una lista");
    return *it;
}

// The reference points into `page`, so the page has to outlive its use.
const Json &firstRecord(const Json &page)
{
    if (!page.is_object())
        throw std::runtime_error("respuesta sin registros");
    auto it = page.find("records");
    if (it == page.end() || !it->is_array() || it->empty())
        throw std::runtime_error("respuesta sin registros");
    return it->front();
}

std::optional<QString> optText(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // The number 12 becomes "12" and true becomes "true"; an object or a list ends up as absent.
    if (it->is_number() || it->is_boolean())
        return QString::fromStdString(it->dump());
    return std::nullopt;
}

std::optional<QString> refIdentifier(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_object())
        return std::nullopt;
    return optText(*it, "identifier");
}

std::optional<QString> refIdText(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    // With key "org", {"org": {"id": 7}} gives "7", while {"org": 7} gives nullopt because the
    // value is no map.
    if (it == object.end() || !it->is_object())
        return std::nullopt;
    return optText(*it, "id");
}

QString bodyText(const HttpResponse &response) { return response.text(); }

QString statusAndBody(const HttpResponse &response)
{
    return QString::number(response.status) + QStringLiteral(", ") + bodyText(response);
}

QString statusAndLogText(const HttpResponse &response)
{
    return QString::number(response.status) + QStringLiteral(", ") + response.logText();
}

} // namespace serverread
