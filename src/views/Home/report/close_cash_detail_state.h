#pragma once
// What the detail of one cash close holds apart from its widgets: the record
// it was opened with, the detail read from the server, whether a read or the
// close is running and the note shown above the figures. Without a usable
// close id it offers no close action (nothing could be written); a later
// successful read clears an earlier note.
#include "shared/session_ui.h"
#include "views/Home/report/close_cash_record.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class CloseCashDetailState : public QObject
{
    Q_OBJECT
public:
    // Reads one close; nothing when it cannot.
    using Fetch = std::function<QCoro::Task<std::optional<CloseCashRecord>>(qint64 closeId)>;
    // Sets the close's status to closed; the server's result map.
    using Complete = std::function<QCoro::Task<Json>(qint64 closeId)>;

    // The server's reads and write, session failures reported over `context`.
    CloseCashDetailState(Json firstRecord, ScreenContext context, QObject *parent = nullptr);
    CloseCashDetailState(Json firstRecord, Fetch fetch, Complete complete, QObject *parent = nullptr);

    const Json &firstRecord() const { return m_first; }
    // The detail when one was read, else the first record.
    const Json &shownRecord() const { return m_detail ? *m_detail : m_first; }
    std::optional<qint64> closeId() const;
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &message() const { return m_message; }

    bool processed() const;
    // The close action is offered while the close is not processed, an id
    // is known and no close whose answer was lost waits for a read.
    bool offersClose() const;
    // A close went out, its answer was lost and the read after it failed:
    // whether the close is closed is unknown until a read succeeds, so a
    // retry of the read is offered in place of the close action.
    bool offersRetry() const { return m_unconfirmed && !m_loading; }
    QString shareFileName() const;

    // Reads the close's detail; a failed read keeps the first record on show
    // with a note.
    QCoro::Task<> load();
    // Reads the close again with the screen in its loading state (the retry
    // offered after a lost close answer).
    QCoro::Task<> reread();
    // Closes the close on the server and reads it again. A refusal is
    // reported through closeFailed; after a write whose answer was lost the
    // close is read again too (the server may have closed it), and while
    // that read fails only a retry of it is offered.
    QCoro::Task<> close();

signals:
    void changed();
    void closeFailed();

private:
    Fetch m_fetch;
    Complete m_complete;
    Json m_first;
    std::optional<CloseCashRecord> m_detail;
    bool m_loading = true;
    bool m_unconfirmed = false;
    std::optional<QString> m_message;
};
