/*
 * Runs blocking libcups calls on detached worker threads and hands their results to coroutines on
 * the event loop. printPdf checks its input, reads the time bound and passes runJob to offThread;
 * listPrinters does the same with readPrinters. Each worker opens its own Connection, whose
 * deadline ends stalled calls. runJob creates the job, sends the document and polls jobState until
 * the job ends or the bound passes. The loop waits longer than the worker's bound, so normally the
 * worker's own answer arrives first.
 */
#include "platform/printing/cups_print_service.h"

#include "platform/async.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cups/cups.h>
#include <chrono>
#include <cmath>
#include <thread>

using namespace std::chrono;

namespace {

constexpr int connectTimeoutMs = 5000;
// What the event loop waits beyond the job bound before it gives up on a
// worker that is stuck in a call (the worker's own bound cancels the job).
constexpr milliseconds workerGrace = seconds(10);

// Runs `work` on a new thread and gives its result on the event loop, or none
// when it has not answered within `limit`. The worker hands its only
// reference to the state to the event loop, so the state (a QObject) always
// dies on the loop's thread.
template<typename T>
QCoro::Task<std::optional<T>> offThread(std::function<T()> work, milliseconds limit)
{
    // Shared by the waiting coroutine and the worker. value is written on the event loop just
    // before done is emitted, so the two threads do not touch it at once.
    struct State
    {
        std::optional<T> value;
        async::TaskDone notifier;
    };
    auto state = std::make_shared<State>();
    // Detached because a stuck library call cannot be interrupted from here, and joining would
    // block the loop. After a timeout the thread runs on, and its late result goes into a State
    // that nobody reads.
    std::thread([worker = state, work = std::move(work)]() mutable {
        T value = work();
        // The queued call runs on the application object's thread, which moves both the result and
        // the last worker reference off this thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [s = std::move(worker), v = std::move(value)]() mutable {
                s->value = std::move(v);
                emit s->notifier.done();
            },
            Qt::QueuedConnection);
    }).detach();
    if (!state->value)
        co_await qCoro(&state->notifier, &async::TaskDone::done, limit);
    // On a timeout value was never filled, so the empty optional itself is the "no answer" result.
    co_return std::move(state->value);
}

// Owns one scheduler connection for one worker. http is null when connecting failed, and users
// must check it before the first call.
struct Connection
{
    http_t *http = nullptr;
    steady_clock::time_point deadline;

    explicit Connection(steady_clock::time_point until)
        : deadline(until)
    {
        // Connecting has its own limit of 5000 ms, as the deadline callback can only be set on an
        // open connection.
        http
            = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, connectTimeoutMs, nullptr);
        if (http)
            // A stalled scheduler ends the call at the deadline.
            httpSetTimeout(http, 1.0, &Connection::keepWaiting, this);
    }
    ~Connection()
    {
        if (http)
            httpClose(http);
    }
    // A copy would close the same handle twice, and the callback would still point at the first
    // object.
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    static int keepWaiting(http_t *, void *self)
    {
        // Called after each second of stall: 1 keeps waiting, 0 gives the call up. The deadline is
        // read afresh each time, so runJob can extend it on a live connection.
        return steady_clock::now() < static_cast<Connection *>(self)->deadline ? 1 : 0;
    }
};

// libcups keeps the last error per thread, so this must run on the worker, before another CUPS
// call replaces the text.
QString lastCupsError() { return QString::fromUtf8(cupsLastErrorString()); }

// Asks for the state of one job. No response gives 0, which matches no IPP job state, and a
// response without job-state counts as pending; runJob keeps polling in both cases.
ipp_jstate_t jobState(http_t *http, int jobId)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char *const wanted[] = {"job-state"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, wanted);
    // cupsDoRequest frees the request whatever the result, so only the response is deleted here.
    ipp_t *response = cupsDoRequest(http, request, "/");
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    if (!response)
        return static_cast<ipp_jstate_t>(0);
    if (ipp_attribute_t *attribute = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
        state = static_cast<ipp_jstate_t>(ippGetInteger(attribute, 0));
    ippDelete(response);
    return state;
}

PrintOutcome runJob(const QByteArray &pdf, const QString &printerName, const QString &jobTitle, milliseconds bound)
{
    // Taken before connecting, so connecting and sending use up part of the bound too.
    const auto deadline = steady_clock::now() + bound;
    Connection connection(deadline);
    if (!connection.http)
        return PrintOutcome::notPrinted(QStringLiteral("No print scheduler answers"));
    http_t *http = connection.http;
    // Named so that the pointers passed to the CUPS calls below stay valid until the job ends.
    const QByteArray printer = printerName.toUtf8();
    const QByteArray title = jobTitle.toUtf8();

    cups_option_t *options = nullptr;
    int optionCount = 0;
    // cupsAddOption copies its strings, so the temporary bytes may die after the call. Without a
    // size or a roll match the job carries no options.
    if (const auto size = firstPdfPageSize(pdf))
        if (const auto media = rollMediaFor(*size))
            optionCount = cupsAddOption("media", media->toUtf8().constData(), optionCount, &options);

    const int jobId = cupsCreateJob(http, printer.constData(), title.constData(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (jobId == 0)
        return PrintOutcome::notPrinted(QStringLiteral("The printer took no job: ") + lastCupsError());

    // Callers build the reason before this runs, so the cancel request cannot replace the error
    // text quoted in it.
    auto cancel = [&](const QString &why) {
        cupsCancelJob2(http, printer.constData(), jobId, 0);
        return PrintOutcome::notPrinted(why);
    };
    // The final 1 marks this as the job's last document, so the scheduler expects no more after
    // it.
    if (cupsStartDocument(http, printer.constData(), jobId, title.constData(), CUPS_FORMAT_PDF, 1)
        != HTTP_STATUS_CONTINUE)
        return cancel(QStringLiteral("The document could not be sent: ") + lastCupsError());
    if (cupsWriteRequestData(http, pdf.constData(), static_cast<size_t>(pdf.size())) != HTTP_STATUS_CONTINUE)
        return cancel(QStringLiteral("The document could not be sent: ") + lastCupsError());
    if (cupsFinishDocument(http, printer.constData()) != IPP_STATUS_OK)
        return cancel(QStringLiteral("The printer refused the document: ") + lastCupsError());

    // Printed means completed: a job still pending or stopped at the bound
    // is cancelled so it does not come out later as a surprise.
    while (steady_clock::now() < deadline) {
        // Held, processing and stopped jobs, and a failed query, fall to the default and are asked
        // about again after 100 ms.
        switch (jobState(http, jobId)) {
        case IPP_JSTATE_COMPLETED: return PrintOutcome::done();
        case IPP_JSTATE_CANCELED: return PrintOutcome::notPrinted(QStringLiteral("The print job was cancelled"));
        case IPP_JSTATE_ABORTED: return PrintOutcome::notPrinted(QStringLiteral("The printer aborted the job"));
        default: break;
        }
        std::this_thread::sleep_for(milliseconds(100));
    }
    // The deadline has passed, so the first stall would end the cancel request. The 5 s fit within
    // workerGrace, which lets this outcome still reach the loop.
    connection.deadline = steady_clock::now() + seconds(5); // room for the cancel itself
    return cancel(
        QStringLiteral("The printer did not finish the job within %1 s").arg(duration_cast<seconds>(bound).count()));
}

QList<PrinterInfo> readPrinters()
{
    Connection connection(steady_clock::now() + seconds(10));
    // An unreachable scheduler looks the same to callers as one without printers.
    if (!connection.http)
        return {};
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(connection.http, &dests);
    QList<PrinterInfo> printers;
    for (int i = 0; i < count; ++i) {
        if (dests[i].instance)
            continue; // instances are option sets of a queue, not printers
        printers.append({QString::fromUtf8(dests[i].name), dests[i].is_default != 0});
    }
    cupsFreeDests(count, dests);
    return printers;
}

} // namespace

milliseconds printJobTimeout()
{
    const auto configured = Preferences::instance().getInt(printJobTimeoutKey);
    // A stored 45 gives 45 s. Text or a fraction is no integer for getInt and falls back to 30 s
    // as well.
    if (configured && *configured > 0)
        return seconds(*configured);
    return seconds(30);
}

// Searches the raw bytes for the first /MediaBox with four literal numbers. A box inside a
// compressed stream is not found, and the job then goes out without a media option.
std::optional<QSizeF> firstPdfPageSize(const QByteArray &pdf)
{
    static const QRegularExpression mediaBox(
        QStringLiteral("/MediaBox\\s*\\[\\s*(-?[\\d.]+)\\s+(-?[\\d.]+)\\s+(-?[\\d.]+)\\s+(-?[\\d.]+)\\s*\\]"));
    // Latin-1 maps each byte to one character, so binary content cannot upset the decoding.
    const auto match = mediaBox.match(QString::fromLatin1(pdf));
    if (!match.hasMatch())
        return std::nullopt;
    // The box gives two corners, not a size: [10 10 223 741] is 213 x 731 points.
    const double width = match.captured(3).toDouble() - match.captured(1).toDouble();
    const double height = match.captured(4).toDouble() - match.captured(2).toDouble();
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return QSizeF(width, height);
}

// A page of 213 x 731 points is 75.14 x 257.88 mm and gives Custom.75x258mm. The 0.2 mm taken off
// the height absorbs point rounding: 200 mm stored as 567 points is 200.025 mm and stays 200
// instead of becoming 201.
std::optional<QString> rollMediaFor(const QSizeF &pagePoints)
{
    constexpr double mmPerPoint = 25.4 / 72.0;
    const double widthMm = pagePoints.width() * mmPerPoint;
    // Widths from 74 to 76 mm count as the roll; an A4 page at 210 mm does not.
    if (std::fabs(widthMm - 75.0) > 1.0)
        return std::nullopt;
    // The page box is stored in whole points: round up past that loss only.
    const int heightMm = static_cast<int>(std::ceil(pagePoints.height() * mmPerPoint - 0.2));
    // A height under 0.2 mm rounds to 0, which is no usable media length, hence the minimum of 1.
    return QStringLiteral("Custom.75x%1mm").arg(std::max(heightMm, 1));
}

QCoro::Task<QList<PrinterInfo>> CupsPrintService::listPrinters()
{
    // Named, not a temporary of the co_await expression ("Coroutine rules" in ARCHITECTURE.md).
    std::function<QList<PrinterInfo>()> work = readPrinters;
    // Waits at most 20 s: the 10 s deadline of readPrinters plus the grace. Without an answer the
    // list stays empty.
    auto printers = co_await offThread<QList<PrinterInfo>>(std::move(work), seconds(10) + workerGrace);
    QList<PrinterInfo> listed;
    if (printers)
        listed = std::move(*printers);
    co_return listed;
}

QCoro::Task<PrintOutcome> CupsPrintService::printPdf(QByteArray pdf, QString printerName, QString jobTitle)
{
    // Results go through named locals: g++ 12 can destroy a temporary of a
    // co_return expression twice.
    PrintOutcome refused;
    // printed is false by default, so a refusal only needs its message. Both checks come before a
    // thread is started.
    if (pdf.isEmpty()) {
        refused.message = QStringLiteral("Nothing to print");
        co_return refused;
    }
    if (printerName.trimmed().isEmpty()) {
        refused.message = QStringLiteral("No printer chosen");
        co_return refused;
    }
    // Read here and not in the worker, because Preferences has no lock around its state.
    const milliseconds bound = printJobTimeout();
    // Captures copies, since after a timeout the worker can outlive this coroutine and its
    // parameters.
    std::function<PrintOutcome()> work
        = [pdf, printerName, jobTitle, bound] { return runJob(pdf, printerName, jobTitle, bound); };
    // With the default bound of 30 s the loop waits 40 s, which leaves time for the worker's
    // cancel.
    auto outcome = co_await offThread<PrintOutcome>(std::move(work), bound + workerGrace);
    PrintOutcome result;
    if (outcome)
        result = std::move(*outcome);
    else
        result.message = QStringLiteral("The print scheduler did not answer");
    co_return result;
}

QCoro::Task<PrintOutcome> CupsPrintService::printPdfWithDialog(QByteArray, QString)
{
    PrintOutcome result;
    result.message = QStringLiteral("No print dialog without a screen");
    co_return result;
}
