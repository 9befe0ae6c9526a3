#pragma once
// The texts a search field has taken with Enter, apart from the widget. A
// scanner sends its codes faster than their searches answer, and the searches
// may answer in any order: each text waits for its own search, and the texts
// are answered strictly in the order they were taken, so the lines of a
// basket land as it was scanned and a code that finds nothing holds up none
// of the codes after it.
#include "platform/json.h"

#include <QString>
#include <deque>
#include <optional>
#include <vector>

// What a taken text comes to.
struct SubmissionOutcome
{
    enum class Kind
    {
        Pick, // `record` is the suggestion taken for the text
        Create, // the creation entry was highlighted
        NotFound, // the search ended without a record
        SearchFailed, // the search itself failed
    };
    Kind kind = Kind::NotFound;
    Json record;

    static SubmissionOutcome pick(Json record);
    // The first record of a search's answer, else why there is none.
    static SubmissionOutcome ofSearch(const std::vector<Json> &records, bool failed);
};

struct AnsweredSubmission
{
    QString text;
    SubmissionOutcome outcome;
};

class SearchSubmissions
{
public:
    // A text that waits for the search numbered `search`.
    void awaitSearch(const QString &text, int search);
    // A text whose answer was known when it was taken.
    void addAnswered(const QString &text, SubmissionOutcome outcome);
    // The search ended: every text waiting for it has its answer.
    void searchEnded(int search, const std::vector<Json> &records, bool failed);

    bool waitsFor(int search) const;
    bool isEmpty() const { return m_queue.empty(); }
    // The oldest text once it has its answer; none while it still waits,
    // however many later texts are answered already.
    std::optional<AnsweredSubmission> takeNext();

private:
    struct Entry
    {
        QString text;
        int search = 0;
        std::optional<SubmissionOutcome> outcome;
    };
    std::deque<Entry> m_queue;
};
