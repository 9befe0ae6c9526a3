/*
 * Reads and writes the header and footer lines of one terminal. Both calls first wait for
 * authorisation, then send a single request under the session they were given, and both log a
 * failure and return it as a result instead of letting a standard exception out. The save picks
 * between creating and updating by the record id, and after a success it copies the lines into the
 * shared POS fields.
 */
#include "views/Home/settings/pos_printer_service.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/server_read.h"
#include "API/write_answer.h"
#include "platform/json_read.h"
#include "platform/query.h"
#include "shared/current_log_message.h"
#include "views/Auth/sign_in.h"

#include <stdexcept>

namespace {

const QString kPrinterLogLevel = QStringLiteral("ERROR");
const QByteArray kPrinterReadType = QByteArrayLiteral("application/json; charset=UTF-8");
// The writes name JSON without a charset.
const QByteArray kPrinterWriteType = QByteArrayLiteral("application/json");

} // namespace

// There are three results to tell apart: failed, read without a record, and read with one. Only
// the middle one means that the terminal has no row.
QCoro::Task<TicketLinesRead> fetchPOSPrinterConfig(ScreenContext context, qint64 posId, api::WriteSession session)
{
    const QString tag = QStringLiteral("fetchPOSPrinterConfig");
    try {
        QCoro::Task<> authorizing = authorizeWhileSessionLasts(context, session);
        co_await std::move(authorizing);
        // For terminal 12 the filter reads "C_POS_ID eq 12".
        const QUrl url = query::Url(EndPoints::qvrPOSPrinterConfig())
                             .filter(QStringLiteral("C_POS_ID eq ") + QString::number(posId))
                             .url();
        QCoro::Task<HttpResponse> reading = session.get(url, kPrinterReadType);
        const HttpResponse r = co_await std::move(reading);
        if (r.status != 200) {
            CurrentLogMessage::add(QStringLiteral("fetchPOSPrinterConfig: ") + serverread::statusAndBody(r), tag,
                                   kPrinterLogLevel);
            const TicketLinesRead result{true, std::nullopt};
            co_return result;
        }
        // An exception while decoding or reading the rows ends in the catch as a failed read, so
        // it is not mistaken for an empty list.
        const Json rows
            = serverread::strictRecords(serverread::decodeUtf8(r), serverread::AbsentRecords::EmptyUnlessNull);
        TicketLinesRead read;
        // Only the first row is used, further ones are ignored. An empty list leaves the record
        // unset with failed still false.
        if (!rows.empty() && rows.front().is_object())
            read.record = rows.front();
        co_return read;
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepcion en fetchPOSPrinterConfig: ") + QString::fromUtf8(e.what()),
                               tag, kPrinterLogLevel);
        const TicketLinesRead result{true, std::nullopt};
        co_return result;
    }
}

QCoro::Task<PrinterConfigSaveResult> savePOSPrinterConfig(ScreenContext context, std::optional<qint64> recordId,
                                                          qint64 posId, TicketLines lines, api::WriteSession session)
{
    const QString tag = QStringLiteral("savePOSPrinterConfig");
    // No id, 0 and a negative id all mean a create; 57 means a PUT to the address ending in "/57".
    // It is worked out before the try because the catch needs it as well.
    const bool creating = !(recordId && *recordId > 0);
    try {
        QCoro::Task<> authorizing = authorizeWhileSessionLasts(context, session);
        co_await std::move(authorizing);
        Json body = Json::object();
        body["C_POS_ID"] = Json{{"id", posId}};
        // The array counts from 0 and the keys from 1: headers[0] becomes "Header1". Empty lines
        // are sent as empty strings, so a line the user cleared is part of the update too.
        for (int i = 0; i < 4; ++i)
            body["Header" + std::to_string(i + 1)] = lines.headers[size_t(i)].toStdString();
        for (int i = 0; i < 4; ++i)
            body["Footer" + std::to_string(i + 1)] = lines.footers[size_t(i)].toStdString();
        const bool update = !creating;
        HttpResponse r;
        if (update) {
            const QUrl url
                = query::strictUrl(EndPoints::qvrPOSPrinterConfig() + QLatin1Char('/') + QString::number(*recordId));
            QCoro::Task<HttpResponse> writing = session.putJson(url, kPrinterWriteType, body);
            r = co_await std::move(writing);
        } else {
            const QUrl url = query::strictUrl(EndPoints::qvrPOSPrinterConfig());
            QCoro::Task<HttpResponse> posting = session.postJson(url, kPrinterWriteType, body);
            r = co_await std::move(posting);
        }
        const bool statusOk = r.status == 200 || r.status == 201 || r.status == 204;
        // A create is done only by the server's own readable answer; anything
        // but its own refusal may have stored the row.
        const api::WriteVerdict verdict = api::writeVerdict(r);
        // A POST answered 200 with a body that is not a readable confirmation counts as failed. A
        // POST answered 204 has no body to judge and goes on as a success without an id. A PUT
        // needs only the status, as its row is already known.
        const bool createUnread = !update && statusOk && verdict != api::WriteVerdict::Done && r.status != 204;
        if (!statusOk || createUnread) {
            CurrentLogMessage::add(QStringLiteral("savePOSPrinterConfig Error: ") + serverread::statusAndBody(r), tag,
                                   kPrinterLogLevel);
            PrinterConfigSaveResult result{};
            // An update leaves this false, since its row exists anyway; answerLost is set for both
            // kinds of write.
            result.rowMayExist = !update && verdict != api::WriteVerdict::NotSaved;
            result.answerLost = verdict == api::WriteVerdict::PossiblyDone;
            co_return result;
        }
        PrinterConfigSaveResult result{true, std::nullopt, false};
        if (!update) {
            // The id of the new record comes back so the next save is a PUT.
            const auto answer = json::tryParse(r.body);
            if (answer && answer->is_object())
                result.createdId = json::integerIdOf(*answer);
            // An id below 1 is dropped, because the next save would take it for no id and create
            // again. The result stays a success, and rowMayExist tells the caller to look the row
            // up first.
            if (!result.createdId || *result.createdId < 1) {
                result.createdId.reset();
                result.rowMayExist = true;
            }
        }
        // The ticket data is the signed-in session's: another one's lines stay.
        if (session.ended())
            co_return result;
        // There is no co_await between the check of the session and the last of these lines, so no
        // other coroutine on this thread can run in between and see old and new lines mixed.
        POS::printerHeader1 = lines.headers[0];
        POS::printerHeader2 = lines.headers[1];
        POS::printerHeader3 = lines.headers[2];
        POS::printerHeader4 = lines.headers[3];
        POS::printerFooter1 = lines.footers[0];
        POS::printerFooter2 = lines.footers[1];
        POS::printerFooter3 = lines.footers[2];
        POS::printerFooter4 = lines.footers[3];
        co_return result;
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepcion en savePOSPrinterConfig: ") + QString::fromUtf8(e.what()), tag,
                               kPrinterLogLevel);
        PrinterConfigSaveResult result{};
        // Sent without an answer: a create may have stored the row.
        result.answerLost = http::sentWithoutAnswer(e);
        result.rowMayExist = creating && result.answerLost;
        co_return result;
    }
}
