#include "views/Home/order/sale/sale_bookings.h"

#include "API/write_answer.h"
#include "platform/clock.h"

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

SaleBookings::Send SaleBookings::sending(std::optional<qint64> docTypeId, const QObject *by)
{
    if (!docTypeId)
        return Send();
    Entry entry;
    entry.id = ++m_lastId;
    entry.docTypeId = *docTypeId;
    entry.sequenceHome = api::WriteListOwner::signedIn();
    entry.run = Clock::runId();
    entry.by = by;
    m_entries.append(entry);
    emit sendingStarted(*docTypeId, by);
    return Send(entry.id);
}

void SaleBookings::announce(std::optional<qint64> docTypeId, const QObject *by)
{
    if (!docTypeId)
        return;
    // Its lost sends are settled: the order they made is known.
    m_entries.removeIf([&](const Entry &e) { return e.lostUntilMs && e.docTypeId == *docTypeId && e.by == by; });
    emit settled(*docTypeId, by);
}

bool SaleBookings::numberMayBeTaken(qint64 docTypeId, const QObject *asking) const
{
    const api::WriteListOwner home = api::WriteListOwner::signedIn();
    const QString run = Clock::runId();
    const qint64 now = Clock::steadyMs();
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const Entry &e) {
        return e.docTypeId == docTypeId && e.sequenceHome == home && e.run == run && e.by.data() != asking
            && (!e.lostUntilMs || now < *e.lostUntilMs);
    });
}

void SaleBookings::forgetForTests()
{
    m_entries.clear();
    m_lostTimer.stop();
}

void SaleBookings::settle(quint64 id)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry &e) { return e.id == id; });
    if (it == m_entries.end())
        return;
    const qint64 docTypeId = it->docTypeId;
    const QObject *by = it->by.data();
    m_entries.erase(it);
    emit settled(docTypeId, by);
}

void SaleBookings::lose(quint64 id)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry &e) { return e.id == id; });
    if (it == m_entries.end() || it->lostUntilMs)
        return;
    it->lostUntilMs = Clock::steadyMs() + api::serverWorkingTime().count();
    settleLostOnes();
}

void SaleBookings::settleLostOnes()
{
    const qint64 now = Clock::steadyMs();
    QList<quint64> over;
    std::optional<qint64> next;
    for (const Entry &e : std::as_const(m_entries)) {
        if (!e.lostUntilMs)
            continue;
        if (now >= *e.lostUntilMs)
            over.append(e.id);
        else
            next = std::min(next.value_or(*e.lostUntilMs), *e.lostUntilMs);
    }
    for (const quint64 id : std::as_const(over))
        settle(id);
    if (next)
        m_lostTimer.start(int(std::clamp<qint64>(*next - now, 1, kLostCheckMs)));
}

SaleBookings::Send::Send(Send &&other) noexcept
    : m_id(std::exchange(other.m_id, 0))
{}

SaleBookings::Send &SaleBookings::Send::operator=(Send &&other) noexcept
{
    if (this != &other) {
        answerLost();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

SaleBookings::Send::~Send() { answerLost(); }

void SaleBookings::Send::answered()
{
    if (const quint64 id = std::exchange(m_id, 0))
        SaleBookings::instance().settle(id);
}

void SaleBookings::Send::answerLost()
{
    if (const quint64 id = std::exchange(m_id, 0))
        SaleBookings::instance().lose(id);
}
