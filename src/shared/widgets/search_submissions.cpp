/*
 * Keeps a first-in, first-out queue of taken texts, each with its outcome or the number of the
 * search it waits for. A finished search fills in its entries wherever they stand, but texts leave
 * from the front alone, so an unanswered one holds back those behind it.
 */
#include "shared/widgets/search_submissions.h"

SubmissionOutcome SubmissionOutcome::pick(Json record)
{
    SubmissionOutcome outcome;
    outcome.kind = Kind::Pick;
    outcome.record = std::move(record);
    return outcome;
}

// A usable record wins even when `failed` is set; the flag only decides between the two empty
// outcomes.
SubmissionOutcome SubmissionOutcome::ofSearch(const std::vector<Json> &records, bool failed)
{
    // What is no record is never shown as a suggestion either.
    for (const Json &record : records)
        if (record.is_object())
            return pick(record);
    SubmissionOutcome outcome;
    outcome.kind = failed ? Kind::SearchFailed : Kind::NotFound;
    return outcome;
}

void SearchSubmissions::awaitSearch(const QString &text, int search)
{
    m_queue.push_back(Entry{text, search, std::nullopt});
}

void SearchSubmissions::addAnswered(const QString &text, SubmissionOutcome outcome)
{
    // The 0 is never matched against a search, since entries with an outcome are skipped.
    m_queue.push_back(Entry{text, 0, std::move(outcome)});
}

void SearchSubmissions::searchEnded(int search, const std::vector<Json> &records, bool failed)
{
    for (Entry &entry : m_queue)
        if (!entry.outcome && entry.search == search)
            entry.outcome = SubmissionOutcome::ofSearch(records, failed);
}

bool SearchSubmissions::waitsFor(int search) const
{
    for (const Entry &entry : m_queue)
        if (!entry.outcome && entry.search == search)
            return true;
    return false;
}

std::optional<AnsweredSubmission> SearchSubmissions::takeNext()
{
    if (m_queue.empty() || !m_queue.front().outcome)
        return std::nullopt;
    AnsweredSubmission answered{m_queue.front().text, std::move(*m_queue.front().outcome)};
    m_queue.pop_front();
    return answered;
}
