#pragma once
// The sales this workstation sends, as the open sale screens hear of them: a
// sale of a document type on its way takes the number of its type's sequence
// that the sale screens of that type would show as their own next one. Until
// its answer (or, when the answer was lost, until the server's working time
// has passed, as the server may still book it) those screens show no number;
// then they read it again. A screen's own send counts as any other once the
// screen has moved on to a new sale; only the sale it still shows, whose
// request it sent, is its own. A sale whose answer was lost in an earlier run
// waits with its held ticket, marked: it counts until its working time has
// passed, as that run's sends would have. A send whose order a look-up finds
// is settled then. A sequence is a client's on a server: a sale sent to
// another server or client takes none of this session's numbers.
#include "API/possibly_done_write.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <optional>

// Which sale a send is of: its held ticket (written before the request
// leaves), in the list that keeps it.
struct SentSaleKey
{
    QString heldList; // HeldTicketList::key
    QString ticketId;

    bool operator==(const SentSaleKey &other) const = default;
};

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

    // The sale `sale` of `docTypeId` goes out now, to the signed-in
    // session's server and client. A sale without a document type (the
    // server's default) is told to no screen: none reads a number for it.
    [[nodiscard]] Send sending(std::optional<qint64> docTypeId, const SentSaleKey &sale);
    // The order of the sale `sale` was found: every send of it is settled.
    void announce(const SentSaleKey &sale);
    // A sale of `docTypeId` of the signed-in session's server and client may
    // still take the next number: one on its way, or one whose answer was
    // lost (in this run or an earlier one) within the working time. `shown`
    // is the asking screen's own: the sale it shows, when it sent it.
    bool numberMayBeTaken(qint64 docTypeId, const std::optional<SentSaleKey> &shown);
    // A fresh start (tests): no send of an earlier one counts. The fake
    // servers of two tests may share an address.
    void forgetForTests();

signals:
    // A sale of `docTypeId` went out: the number the screens show may be its.
    void sendingStarted(qint64 docTypeId, const SentSaleKey &sale);
    // A sale of `docTypeId` took its number or gave it up: the screens read
    // theirs again.
    void settled(qint64 docTypeId, const SentSaleKey &sale);

private:
    struct Entry
    {
        quint64 id = 0;
        qint64 docTypeId = 0;
        // The server and client whose sequence it takes a number of.
        api::WriteListOwner sequenceHome;
        SentSaleKey sale;
        // The run that counts it (Clock::runId): its own sends, and the
        // sales of earlier runs it found waiting.
        QString countedIn;
        // When it went out and, once its answer was lost, when that was:
        // the working time is measured from them as for every write that
        // may be done.
        api::PossiblyDoneWrite send;
        bool lost = false;
    };

    SaleBookings();
    // The sales of earlier runs whose answers were lost and that the server
    // may still book, of the signed-in server and client, once a run.
    void takeInWaitingSales();
    bool counts(const Entry &entry, const QString &run) const;
    void settle(quint64 id);
    void lose(quint64 id);
    void settleLostOnes();
    // Wakes for the next lost send whose working time ends.
    void watchLostOnes();

    QList<Entry> m_entries;
    quint64 m_lastId = 0;
    // The run whose entries are kept, and the servers and clients whose
    // waiting sales it took in.
    QString m_run;
    QList<api::WriteListOwner> m_takenIn;
    QTimer m_lostTimer;
};
