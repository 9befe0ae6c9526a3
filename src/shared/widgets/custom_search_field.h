#pragma once
// A text field that lists matching records under itself while the user
// types: it filters the owner's records, asks the owner's remote search for
// longer texts (after a 300 ms pause, dropping replies a newer keystroke
// overtook) and can offer to create a record from the typed text. A field
// fed by a scanner can take each text with its Enter and answer the texts in
// the order taken. What nobody sees costs nothing: a list held closed is not
// searched until it may open again, a closed list's rows are made when it
// opens, and an open one makes the widgets of the rows it shows.
#include "platform/json.h"
#include "shared/widgets/search_submissions.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class CustomSearchField;
class OutlinedFieldFrame;
class QLineEdit;
class QListWidget;

// Lets the owner put the keyboard focus into its search field.
class CustomSearchFieldController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Focuses the field after the next frame, cursor at the end; nothing
    // when no field is attached or the field is gone.
    void requestFocus();
    bool isAttached() const { return !m_field.isNull(); }

private:
    friend class CustomSearchField;
    QPointer<CustomSearchField> m_field;
};

using RemoteSearch = std::function<QCoro::Task<std::vector<Json>>(const QString &)>;

struct CustomSearchFieldOptions
{
    QString secondKey; // "TaxID", "UPC", "id", ...
    std::optional<QString> hintTerm;
    std::function<void(const Json &)> onSelected;
    RemoteSearch remoteSearch;
    std::function<QWidget *(const Json &)> itemView;
    bool enabled = true;
    bool offerCreate = false;
    CustomSearchFieldController *focusController = nullptr;
    QWidget *endButton = nullptr;
    std::function<void(const QString &)> onCreate;
    std::function<void(const QString &)> onSubmit;
    std::function<void(const QString &)> onChanged;
    // The first suggestion of a search is highlighted, so Enter picks it.
    bool highlightFirst = false;
    // Enter takes the text as one submission and empties the field for the
    // next one, the keyboard staying in it (a scanner sends its codes faster
    // than their searches answer): each text gets the first record its own
    // search finds, and the texts are answered in the order they were taken.
    bool queueSubmissions = false;
    // A taken text whose search found nothing or failed, in its turn; the
    // field holds the next text by then.
    std::function<void(const QString &text, bool searchFailed)> onUnmatched;
    // A code scanned into the field (keys at a scanner's speed ended with
    // Return) is taken alone: what the field held before its first key, a
    // person's keys however long before, gives way to it.
    bool scansStandAlone = false;
    // A bar code (digits) scanned into the field is not its own (a sale's
    // customer field, where the cashier's next scan is a product): its keys
    // are taken back out, the list closes and the code goes here instead of
    // being lost.
    std::function<void(const QString &code)> onScannedAway;
};

class CustomSearchField : public QWidget
{
    Q_OBJECT
public:
    CustomSearchField(std::vector<Json> items, const QString &label, const CustomSearchFieldOptions &options,
                      QWidget *parent = nullptr);
    ~CustomSearchField() override;

    void setItems(std::vector<Json> items);
    void setEnabledInput(bool enabled);
    // Whether the creation entry may be offered; the shown list follows at once.
    void setOfferCreate(bool offer);
    // The field's label (also named by the creation entry), for a change of language.
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    QString text() const;
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }
    QString hintText() const;

    // The suggestion list as it stands.
    bool isListOpen() const;
    int suggestionCount() const { return int(m_suggestions.size()); }
    const std::vector<Json> &suggestionRecords() const { return m_records; }
    bool hasCreateEntry() const { return m_hasCreate; }
    QString createEntryText() const;
    // Picks suggestion `row` as a click would (the create entry is last).
    void chooseSuggestion(int row);
    // Enter's answer: the highlighted suggestion, else the submit callback.
    void submitOrPick();
    // A scanned code, read by the field's own keys or handed over by a list
    // or dialog that had the keys: it replaces what the field held (a key
    // typed before, a code left over), so it is looked up alone, and is
    // taken as Enter takes it.
    void takeScannedCode(const QString &code);
    // Closes the list and keeps it closed, focus or not, until the user types,
    // presses Down or clicks into the field, or reaches it with Tab. A text
    // set meanwhile is searched when the list may open again.
    void holdListClosed();
    bool isListHeld() const { return m_listHeld; }
    int searchGeneration() const { return m_generation; }
    // The list shows the search of the text as it stands (none still runs).
    bool listAnswersText() const { return m_shownGeneration == m_generation; }
    // True while the field hands a taken text's answer to its owner.
    bool isAnsweringSubmission() const { return m_answering; }
    QListWidget *suggestionList() const { return m_list; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static QCoro::Task<> runSearch(QPointer<CustomSearchField> self, QString query, int generation,
                                   RemoteSearch remote, bool debounce);
    void startSearch(const QString &query);
    bool wantsSearch(int generation) const;
    void searchEnded(int generation, std::vector<Json> records, bool failed);
    // Enter in the field: taken as a submission, or picked or submitted.
    // `scanned`: the Return that ended a scanned code.
    void answerEnter(bool scanned = false);
    void takeSubmission(bool scanned);
    // A scan into a field that hands its scans away (onScannedAway).
    void handScanAway(const QString &code);
    SubmissionOutcome outcomeOfRow(int row) const;
    void clearForNextText();
    void answerSubmissions();
    void showSuggestions(std::vector<Json> records);
    // The rows follow the suggestions now when the list shows, else when it opens.
    void refreshRows();
    void rebuildList();
    // Gives the rows in view (and a list's height below them) their widgets.
    void makeShownRows();
    // The search of a text set while the list was held closed.
    void runHeldSearch();
    void openList();
    void closeList();
    void placeList();
    void refreshTheme();

    std::vector<Json> m_items;
    QString m_label;
    CustomSearchFieldOptions m_options;
    OutlinedFieldFrame *m_frame;
    QLineEdit *m_edit;
    QListWidget *m_list = nullptr;
    std::vector<Json> m_records;
    std::vector<QString> m_suggestions; // search text of each suggestion
    bool m_hasCreate = false;
    int m_generation = 0;
    int m_shownGeneration = 0; // the search whose result the list shows
    bool m_shownFailed = false; // that search failed (its list is empty)
    // Enter came while the search for the typed text was still running (a
    // scanner types a code and Enter at once): answered when the result comes.
    bool m_enterPending = false;
    SearchSubmissions m_submissions;
    int m_remoteGeneration = 0; // the latest search that has asked the remote search
    bool m_answering = false;
    QString m_lastQuery;
    bool m_settingOwnText = false;
    bool m_searched = false;
    bool m_attached = false;
    bool m_listHeld = false;
    // The text changed while the list was held closed: searched when it may open.
    bool m_searchHeld = false;
    // The suggestions changed while the list was closed: its rows are made when it opens.
    bool m_rowsStale = false;
    // The height given to a row whose widget is not made yet: the tallest made so far.
    int m_rowHeightGuess = 0;
};
