/*
 * Keeps track of sales sent to the server, so that numberMayBeTaken() can tell whether a sale
 * other than the shown one may be taking a number of a document type. sending() adds an entry and
 * returns a Send that owns it: answered() settles the entry, while dropping the Send unanswered
 * marks it lost. A lost entry counts until its working time is over, and a timer then settles it.
 * Sends of earlier runs are taken in from the held tickets, once per signed-in owner.
 */
#include "views/Home/order/sale/sale_bookings.h"

#include "platform/clock.h"
#include "platform/json.h"
#include "views/Home/order/held/held_ticket_store.h"

#include <algorithm>
#include <utility>

namespace {
// A lost send is looked at again at least this often: the tests' clock may
// jump past its working time.
constexpr qint64 kLostCheckMs = 1000;
} // namespace

SaleBookings &SaleBookings::instance()
{
    static SaleBookings bookings;
    return bookings;
}

SaleBookings::SaleBookings()
{
    m_lostTimer.setSingleShot(true);
    connect(&m_lostTimer, &QTimer::timeout, this, &SaleBookings::settleLostOnes);
}

// The caller must hold the returned Send until the answer is there, as discarding it counts as a
// lost answer. Without a document type it carries id 0, owns no entry and reports nothing.
SaleBookings::Send SaleBookings::sending(std::optional<qint64> docTypeId, const SentSaleKey &sale)
{
    if (!docTypeId)
        return Send();
    Entry entry;
    entry.id = ++m_lastId;
    entry.docTypeId = *docTypeId;
    entry.sequenceHome = api::WriteListOwner::signedIn();
    entry.sale = sale;
    entry.countedIn = Clock::runId();
    entry.send.sentNow(entry.countedIn);
    m_entries.append(entry);
    emit sendingStarted(*docTypeId, sale);
    return Send(entry.id);
}

void SaleBookings::announce(const SentSaleKey &sale)
{
    // The ids are gathered first because settle() removes from the list and emits a signal while
    // it would still be walked.
    QList<quint64> found;
    for (const Entry &e : std::as_const(m_entries))
        if (e.sale == sale)
            found.append(e.id);
    for (const quint64 id : std::as_const(found))
        settle(id);
}

// A send still under way counts without a time limit, a lost one only until its working time is
// over.
bool SaleBookings::counts(const Entry &entry, const QString &run) const
{
    return entry.countedIn == run && (!entry.lost || !entry.send.workingTimeOver(run));
}

// With `shown` empty no sale equals it, so none is left out.
bool SaleBookings::numberMayBeTaken(qint64 docTypeId, const std::optional<SentSaleKey> &shown)
{
    takeInWaitingSales();
    const api::WriteListOwner home = api::WriteListOwner::signedIn();
    const QString run = Clock::runId();
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const Entry &e) {
        return e.docTypeId == docTypeId && e.sequenceHome == home && e.sale != shown && counts(e, run);
    });
}

void SaleBookings::takeInWaitingSales()
{
    const QString run = Clock::runId();
    if (m_run != run) {
        // A new run (a restart, in the tests): what the last one counted
        // waits in the held tickets now.
        m_entries.removeIf([&](const Entry &e) { return e.countedIn != run; });
        m_takenIn.clear();
        m_run = run;
    }
    const api::WriteListOwner home = api::WriteListOwner::signedIn();
    if (m_takenIn.contains(home))
        return;
    // Another owner signing in during the same run gets a reading of their own.
    m_takenIn.append(home);
    const QList<StoredHeldTicket> stored = HeldTicketStore::ticketsOfSignedInClient();
    for (const StoredHeldTicket &held : stored) {
        const HeldTicket &ticket = held.ticket;
        // Booked, its number was taken when the server answered.
        if (!ticket.isPossiblySent() || ticket.isBooked())
            continue;
        const api::PossiblyDoneWrite send = ticket.lastSend();
        // This run's sends count from the moment they leave.
        if (send.run == run || send.workingTimeOver(run))
            continue;
        const std::optional<qint64> docTypeId = json::integer(ticket.data(), "doctypeID");
        if (!docTypeId)
            continue;
        Entry entry;
        entry.id = ++m_lastId;
        entry.docTypeId = *docTypeId;
        entry.sequenceHome = home;
        entry.sale = SentSaleKey{held.listKey, ticket.id()};
        entry.countedIn = run;
        entry.send = send;
        // No Send stands behind this entry, so it ends through announce() or when its working time
        // runs out.
        entry.lost = true;
        m_entries.append(entry);
    }
    watchLostOnes();
}

void SaleBookings::forgetForTests()
{
    m_entries.clear();
    m_takenIn.clear();
    m_run.clear();
    m_lostTimer.stop();
}

// An unknown id is ignored, so a Send may still report after announce() has settled its entry. The
// values are copied before the erase, and the signal comes last so that listeners find the entry
// gone.
void SaleBookings::settle(quint64 id)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry &e) { return e.id == id; });
    if (it == m_entries.end())
        return;
    const qint64 docTypeId = it->docTypeId;
    const SentSaleKey sale = it->sale;
    m_entries.erase(it);
    emit settled(docTypeId, sale);
}

void SaleBookings::lose(quint64 id)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry &e) { return e.id == id; });
    if (it == m_entries.end() || it->lost)
        return;
    it->send.failedNow(it->countedIn);
    it->lost = true;
    // Settles the entry at once if its time is already over; otherwise this sets the timer.
    settleLostOnes();
}

void SaleBookings::settleLostOnes()
{
    const QString run = Clock::runId();
    QList<quint64> over;
    for (const Entry &e : std::as_const(m_entries))
        if (e.lost && e.countedIn == run && e.send.workingTimeOver(run))
            over.append(e.id);
    for (const quint64 id : std::as_const(over))
        settle(id);
    watchLostOnes();
}

void SaleBookings::watchLostOnes()
{
    const QString run = Clock::runId();
    const QDateTime now = Clock::now();
    std::optional<qint64> next;
    for (const Entry &e : std::as_const(m_entries))
        if (e.lost && e.countedIn == run) {
            const qint64 in = now.msecsTo(e.send.settlesAt(run));
            next = std::min(next.value_or(in), in);
        }
    // Due in 5000 ms, it waits 1000 and looks again; 20 ms overdue, it waits 1. With nothing lost
    // the timer is not started.
    if (next)
        m_lostTimer.start(int(std::clamp<qint64>(*next, 1, kLostCheckMs)));
}

// The source is left with id 0, so one Send alone reports for an entry.
SaleBookings::Send::Send(Send &&other) noexcept
    : m_id(std::exchange(other.m_id, 0))
{}

SaleBookings::Send &SaleBookings::Send::operator=(Send &&other) noexcept
{
    if (this != &other) {
        // The entry held so far would lose its owner here, so it is reported lost first.
        answerLost();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

SaleBookings::Send::~Send() { answerLost(); }

void SaleBookings::Send::answered()
{
    // The id is cleared before settling, so the destructor finds 0 and does not report the same
    // entry as lost.
    if (const quint64 id = std::exchange(m_id, 0))
        SaleBookings::instance().settle(id);
}

void SaleBookings::Send::answerLost()
{
    if (const quint64 id = std::exchange(m_id, 0))
        SaleBookings::instance().lose(id);
}
