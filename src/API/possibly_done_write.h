#pragma once
// A write whose answer was not the server's own readable answer may be done
// on the server, or become so while the server is still at work on it. Its
// record is kept in the preferences before it leaves, per server and client
// (whoever signs in next on this terminal), until the server's readable
// answer removes it or a read begun after the server's working time shows
// what the server holds. The list is the one signed in when the write
// starts; its answer settles it there, whoever is signed in by then.
//
// The working time is never counted on the terminal's wall clock, which its
// owner may correct at any moment: within the run that sent the write on the
// steady clock, from the later of the send and the failure; in a later run on
// the server's own clock, the Date of the read's answer against the server's
// time of the send (and of the failure, when it arrived).
#include "platform/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace api {

// When a read that may settle such a write took place: its start on this
// run's steady clock, and the server's clock once it answered (invalid when
// there was no answer).
struct ReadTime
{
    qint64 startedSteadyMs = 0;
    QDateTime answeredServerAt;

    static ReadTime startingNow();
    // The server's clock now, as the read's answer left it.
    void answeredNow();
};

// The server and client whose list keeps a record.
struct WriteListOwner
{
    QString server;
    qint64 clientId = 0;

    // The session signed in now.
    static WriteListOwner signedIn();
    bool operator==(const WriteListOwner &other) const = default;
};

// The times of a write that may be done; a record of one adds what it wrote.
struct PossiblyDoneWrite
{
    // The list the record is kept in: bound once, when its write starts
    // (sentNow) or when it is read from its list. Its answer, whoever is
    // signed in by then, settles it there. Not part of the stored record
    // (the list's key says it), nor of what makes two records the same.
    std::optional<WriteListOwner> list;

    // The terminal's clock at the send: for the log only.
    QDateTime sentAt;
    // The server's clock at the send and when the failure arrived.
    QDateTime sentServerAt;
    std::optional<QDateTime> failedServerAt;
    // The run that sent it, and its steady clock at the send and at the
    // failure (none: the request is still out, or that run ended).
    QString run;
    qint64 sentSteadyMs = 0;
    std::optional<qint64> failedSteadyMs;

    // Stamps the send now, by the run named `run`, and binds the record to
    // `owner`'s list, the one its write began in (the signed-in session's
    // when none is named).
    void sentNow(const QString &run);
    void sentNow(const QString &run, const WriteListOwner &owner);
    // Stamps the failure now; the steady clock only in the run that sent it.
    void failedNow(const QString &thisRun);

    // Adds the times to a record's JSON, after the record's own members.
    void addTimesTo(Json &record) const;
    // Reads them from a record that addTimesTo wrote; false when one that
    // counts is missing.
    bool readTimes(const Json &record);

    // Whether the working time has passed, as the run `thisRun` sees it now.
    bool workingTimeOver(const QString &thisRun) const;
    // Whether `read` shows what the write did: it began after the working
    // time had passed.
    bool settledBy(const ReadTime &read, const QString &thisRun) const;
    // The terminal's time from which a read settles it, as the terminal's
    // clock runs now.
    QDateTime settlesAt(const QString &thisRun) const;

    bool operator==(const PossiblyDoneWrite &other) const;
};

// The list of one kind of such records, kept under the key `prefix` with its
// server's address and client. An entry this version cannot read is kept as
// it was, never overwritten; a text that is no list is put aside under the key
// with " unreadable" before the list is written anew.
class PossiblyDoneWriteList
{
public:
    // The list of the session signed in now: bound here, not looked up again.
    explicit PossiblyDoneWriteList(QString prefix);
    PossiblyDoneWriteList(QString prefix, WriteListOwner owner);

    const WriteListOwner &owner() const { return m_owner; }

    // The list of this kind that keeps `record`: the one it was bound to, or
    // this one for a record never bound.
    PossiblyDoneWriteList holding(const PossiblyDoneWrite &record) const;

    // The entries read as `Record::fromJson` reads them, bound to this list.
    template<class Record>
    QList<Record> records() const
    {
        QList<Record> out;
        for (const Json &entry : entries())
            if (std::optional<Record> record = Record::fromJson(entry)) {
                record->list = m_owner;
                out.append(std::move(*record));
            }
        return out;
    }
    // Replaces the readable entries with `records`; whether the preferences
    // file took it.
    template<class Record>
    bool write(const QList<Record> &records) const
    {
        Json list = Json::array();
        for (const Record &record : records)
            list.push_back(record.toJson());
        return writeEntries(list, [](const Json &entry) { return Record::fromJson(entry).has_value(); });
    }

    // Of every server's and client's lists of this kind in `stored` (all
    // preferences, key to value), those that hold an entry, with their
    // unreadable text beside them: what confirming the server dialog keeps.
    Json waitingIn(const Json &stored) const;

private:
    QString key() const;
    // The stored list as it is; an unreadable text as none.
    Json entries() const;
    bool writeEntries(const Json &readable, const std::function<bool(const Json &)> &reads) const;

    QString m_prefix;
    WriteListOwner m_owner;
};

} // namespace api
