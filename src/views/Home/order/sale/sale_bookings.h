#pragma once
// The sales this workstation sends, as the open sale screens hear of them: a
// sale of a document type on its way takes the number of its type's sequence
// that the other sale screens of that type would show as their own next one.
// Until its answer (or, when the answer was lost, until the server's working
// time has passed, as the server may still book it) those screens show no
// number; then they read it again. A sequence is a client's on a server: a
// sale sent to another server or client takes none of this session's numbers.
#include "API/possibly_done_write.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <optional>

class SaleBookings : public QObject
{
    Q_OBJECT
public:
    static SaleBookings &instance();

    // One send of a sale, from its request leaving until its number is
    // settled. Left without an answer, it counts as lost.
    class Send
    {
    public:
        Send() = default;
        Send(Send &&other) noexcept;
        Send &operator=(Send &&other) noexcept;
        Send(const Send &) = delete;
        Send &operator=(const Send &) = delete;
        ~Send();

        // The server's own answer came (booked or refused): the number is
        // settled now.
        void answered();
        // No readable answer: the server may still book it until its
        // working time has passed.
        void answerLost();

    private:
        friend class SaleBookings;
        explicit Send(quint64 id)
            : m_id(id)
        {}
        quint64 m_id = 0;
    };

    // The sale of `docTypeId` that the sale state `by` sends goes out now,
    // to the signed-in session's server and client. A sale without a
    // document type (the server's default) is told to no screen: none reads
    // a number for it.
    [[nodiscard]] Send sending(std::optional<qint64> docTypeId, const QObject *by);
    // The order of an earlier send of the sale of `docTypeId` of `by` was
    // found: that sale's number is settled.
    void announce(std::optional<qint64> docTypeId, const QObject *by);
    // A sale of `docTypeId` of the signed-in session's server and client,
    // other than `asking`'s own, may still take the next number.
    bool numberMayBeTaken(qint64 docTypeId, const QObject *asking) const;
    // A fresh start (tests): no send of an earlier one counts. The fake
    // servers of two tests may share an address.
    void forgetForTests();

signals:
    // A sale of `docTypeId` went out: the number the other screens show may be its.
    void sendingStarted(qint64 docTypeId, const QObject *by);
    // A sale of `docTypeId` took its number or gave it up: the other screens
    // read theirs again.
    void settled(qint64 docTypeId, const QObject *by);

private:
    struct Entry
    {
        quint64 id = 0;
        qint64 docTypeId = 0;
        // The server and client whose sequence it takes a number of.
        api::WriteListOwner sequenceHome;
        // The run that sent it (Clock::runId): only this run's sales count.
        QString run;
        QPointer<const QObject> by;
        // Lost: the steady time at which the server is done with it.
        std::optional<qint64> lostUntilMs;
    };

    SaleBookings();
    void settle(quint64 id);
    void lose(quint64 id);
    void settleLostOnes();

    QList<Entry> m_entries;
    quint64 m_lastId = 0;
    QTimer m_lostTimer;
};
