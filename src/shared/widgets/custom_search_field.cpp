#include "shared/widgets/custom_search_field.h"

#include "platform/async.h"
#include "shared/icons/icon.h"
#include "shared/widgets/eliding_label.h"
#include "shared/widgets/own_text_style.h"
#include "shared/widgets/outlined_field_frame.h"
#include "shared/widgets/scan_catcher.h"
#include "shared/widgets/search_suggestions.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using namespace std::chrono_literals;

namespace {
constexpr int kSearchRowHeight = 44;
constexpr int kVisibleRows = 5;
const QColor kBlue(0xFF2196F3);
const QColor kBlueAccent(0xFF448AFF);
} // namespace

void CustomSearchFieldController::requestFocus()
{
    if (!m_field)
        return;
    QPointer<CustomSearchField> field = m_field;
    // After the next frame, and only if the field is still shown then.
    QTimer::singleShot(0, field, [field] {
        if (!field || !field->isVisible())
            return;
        field->lineEdit()->setFocus(Qt::OtherFocusReason);
        field->lineEdit()->end(false);
    });
}

CustomSearchField::CustomSearchField(std::vector<Json> items, const QString &label,
                                     const CustomSearchFieldOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_label(label)
    , m_options(options)
    , m_frame(new OutlinedFieldFrame(this))
    , m_edit(new QLineEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_edit->setFrame(false);
    m_edit->installEventFilter(this);
    m_frame->setEditor(m_edit);
    m_frame->setLabel(label);
    m_frame->setEmptyProbe([this] { return m_edit->text().isEmpty(); });
    if (m_options.endButton)
        m_frame->setTrailingWidget(m_options.endButton);
    connect(m_frame, &OutlinedFieldFrame::labelFloatChanged, this,
            [this](bool floats) { m_edit->setPlaceholderText(floats ? hintText() : QString()); });

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_frame->refresh();
        m_enterPending = false; // an Enter belongs to the text it was pressed on
        if (!m_settingOwnText)
            startSearch(text);
    });
    // Any change of the value, the cursor or the selection included, is told to the owner.
    const auto changed = [this] {
        if (m_options.onChanged)
            m_options.onChanged(m_edit->text());
    };
    connect(m_edit, &QLineEdit::textChanged, this, changed);
    connect(m_edit, &QLineEdit::cursorPositionChanged, this, changed);
    connect(m_edit, &QLineEdit::selectionChanged, this, changed);

    m_list = new QListWidget(nullptr);
    m_list->setObjectName(QStringLiteral("suggestionList"));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->hide();
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { chooseSuggestion(m_list->row(item)); });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { makeShownRows(); });

    connect(&WidgetThemeNotifier::instance(), &WidgetThemeNotifier::changed, this, [this] { refreshTheme(); });
    // The catcher sees the keys before the field does and keeps a scan's
    // Return from it.
    if (m_options.scansStandAlone)
        connect(new ScanCatcher(m_edit), &ScanCatcher::scanned, this, &CustomSearchField::takeScannedCode);
    else if (m_options.onScannedAway)
        connect(new ScanCatcher(m_edit), &ScanCatcher::scanned, this, &CustomSearchField::handScanAway);
    setEnabledInput(m_options.enabled);
    refreshTheme();
    showSuggestions(filterLocally(m_items, QString(), m_options.secondKey));
}

CustomSearchField::~CustomSearchField()
{
    // The list lives in the window, not under the field.
    delete m_list;
}

QString CustomSearchField::hintText() const
{
    return QStringLiteral("Buscar por nombre o ") + m_options.hintTerm.value_or(m_options.secondKey)
        + QStringLiteral("...");
}

void CustomSearchField::setItems(std::vector<Json> items)
{
    m_items = std::move(items);
    if (!m_searched)
        showSuggestions(filterLocally(m_items, QString(), m_options.secondKey));
}

void CustomSearchField::setEnabledInput(bool enabled)
{
    m_options.enabled = enabled;
    m_edit->setEnabled(enabled);
    if (!enabled)
        closeList();
}

void CustomSearchField::setOfferCreate(bool offer)
{
    if (m_options.offerCreate == offer)
        return;
    m_options.offerCreate = offer;
    const bool hasCreate = m_records.empty() && offer && !m_edit->text().trimmed().isEmpty();
    if (hasCreate == m_hasCreate)
        return;
    m_hasCreate = hasCreate;
    refreshRows();
    if (m_edit->hasFocus())
        openList();
}

void CustomSearchField::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    m_frame->setLabel(label);
    if (m_hasCreate)
        refreshRows();
}

QString CustomSearchField::text() const { return m_edit->text(); }
void CustomSearchField::setText(const QString &text) { m_edit->setText(text); }

void CustomSearchField::startSearch(const QString &query)
{
    m_searched = true;
    m_lastQuery = query;
    const int generation = ++m_generation;
    // Nobody sees a list held closed (the field emptied for a scanner's next
    // code): its search waits until the list may open again.
    m_searchHeld = m_listHeld;
    if (m_searchHeld)
        return;
    async::spawn(runSearch(QPointer<CustomSearchField>(this), query, generation, m_options.remoteSearch, true),
                 QStringLiteral("search field"));
}

void CustomSearchField::runHeldSearch()
{
    m_searchHeld = false;
    async::spawn(runSearch(QPointer<CustomSearchField>(this), m_lastQuery, m_generation, m_options.remoteSearch, true),
                 QStringLiteral("search field"));
}

bool CustomSearchField::wantsSearch(int generation) const
{
    return generation == m_generation || m_submissions.waitsFor(generation);
}

QCoro::Task<> CustomSearchField::runSearch(QPointer<CustomSearchField> self, QString query, int generation,
                                           RemoteSearch remote, bool debounce)
{
    const QString needle = query.trimmed().toLower();
    std::vector<Json> records;
    bool failed = false;
    if (!remote || needle.size() < 2) {
        records = filterLocally(self->m_items, needle, self->m_options.secondKey);
    } else {
        // A taken text is complete: its search does not wait for more keys.
        if (debounce) {
            co_await async::delay(300ms);
            // A newer keystroke owns the list now; this one never reaches the server.
            if (!self || !self->wantsSearch(generation))
                co_return;
        }
        self->m_remoteGeneration = generation;
        try {
            QCoro::Task<std::vector<Json>> asked = remote(query);
            records = co_await std::move(asked);
        } catch (...) {
            records.clear(); // a failed search just finds nothing
            failed = true;
        }
        if (!self || !self->wantsSearch(generation))
            co_return;
    }
    self->searchEnded(generation, std::move(records), failed);
}

void CustomSearchField::searchEnded(int generation, std::vector<Json> records, bool failed)
{
    QPointer<CustomSearchField> self(this);
    m_submissions.searchEnded(generation, records, failed);
    if (generation == m_generation) {
        m_shownGeneration = generation;
        m_shownFailed = failed;
        showSuggestions(std::move(records));
        if (m_enterPending) {
            m_enterPending = false;
            submitOrPick();
        }
    }
    if (self)
        answerSubmissions();
}

void CustomSearchField::takeSubmission(bool scanned)
{
    const QString text = m_edit->text();
    if (text.trimmed().isEmpty()) {
        // An Enter of no code: with codes still waiting it would pick
        // whatever the empty text lists, ahead of them.
        if (m_submissions.isEmpty())
            submitOrPick();
        return;
    }
    const bool answered = listAnswersText();
    const int row = isListOpen() ? m_list->currentRow() : -1;
    const bool createChosen = row >= int(m_records.size()) && m_hasCreate;
    if (scanned && answered && m_submissions.isEmpty() && m_records.empty() && !createChosen
        && m_options.onUnmatched) {
        // A scanned code whose search ended before its Return came (the loop
        // ran between its last key and its Return) and found nothing or
        // failed is said as it is had Return come first; the submit below
        // still runs (the owner's own read, and its creation entry).
        QPointer<CustomSearchField> self(this);
        m_options.onUnmatched(text, m_shownFailed);
        if (!self)
            return;
    }
    if (answered && m_submissions.isEmpty() && (row < 0 || row >= int(m_records.size()))) {
        // Nothing ahead of it and no record to take: the creation entry or
        // the submit, with the text left in the field as always; selected, so
        // that the next keys start a new text instead of joining it.
        QPointer<CustomSearchField> self(this);
        submitOrPick();
        if (self && m_edit->text() == text)
            m_edit->selectAll();
        return;
    }
    if (answered) {
        m_submissions.addAnswered(text, outcomeOfRow(row));
        clearForNextText();
        answerSubmissions();
        return;
    }
    // The text's own search: the one already waiting for the remote search
    // (asking twice would cost the server twice), else a new one at once.
    const bool asking = m_remoteGeneration == m_generation;
    const int search = asking ? m_generation : ++m_generation;
    m_submissions.awaitSearch(text, search);
    clearForNextText();
    if (!asking)
        async::spawn(runSearch(QPointer<CustomSearchField>(this), text, search, m_options.remoteSearch, false),
                     QStringLiteral("search field"));
    answerSubmissions();
}

SubmissionOutcome CustomSearchField::outcomeOfRow(int row) const
{
    if (row >= 0 && row < int(m_records.size()))
        return SubmissionOutcome::pick(m_records[std::size_t(row)]);
    SubmissionOutcome outcome;
    if (row >= 0 && row < m_list->count() && m_hasCreate)
        outcome.kind = SubmissionOutcome::Kind::Create;
    return outcome;
}

void CustomSearchField::clearForNextText()
{
    // The keys from here on are the next text's; its list comes with them.
    holdListClosed();
    m_edit->clear();
}

void CustomSearchField::answerSubmissions()
{
    // An owner's answer that leads back here leaves the rest to the loop
    // already running, so the order holds.
    if (m_answering)
        return;
    m_answering = true;
    QPointer<CustomSearchField> self(this);
    while (std::optional<AnsweredSubmission> next = m_submissions.takeNext()) {
        switch (next->outcome.kind) {
        case SubmissionOutcome::Kind::Pick:
            if (m_options.onSelected)
                m_options.onSelected(next->outcome.record);
            break;
        case SubmissionOutcome::Kind::Create:
            if (m_options.onCreate)
                m_options.onCreate(next->text);
            break;
        case SubmissionOutcome::Kind::NotFound:
        case SubmissionOutcome::Kind::SearchFailed:
            if (m_options.onUnmatched)
                m_options.onUnmatched(next->text, next->outcome.kind == SubmissionOutcome::Kind::SearchFailed);
            break;
        }
        if (!self)
            return;
    }
    m_answering = false;
}

void CustomSearchField::submitOrPick()
{
    if (isListOpen() && m_list->currentRow() >= 0)
        chooseSuggestion(m_list->currentRow());
    else if (m_options.onSubmit)
        m_options.onSubmit(m_edit->text());
}

void CustomSearchField::showSuggestions(std::vector<Json> records)
{
    m_records.clear();
    m_suggestions.clear();
    for (Json &r : records) {
        if (!r.is_object())
            continue; // not a record: nothing to show or pick
        m_suggestions.push_back(recordFieldText(r, QStringLiteral("name")));
        m_records.push_back(std::move(r));
    }
    m_hasCreate = m_records.empty() && m_options.offerCreate && !m_edit->text().trimmed().isEmpty();
    refreshRows();
    if (m_edit->hasFocus())
        openList();
}

void CustomSearchField::refreshRows()
{
    if (isListOpen())
        rebuildList();
    else
        m_rowsStale = true;
}

QString CustomSearchField::createEntryText() const
{
    return QStringLiteral("Crear ") + m_label + QStringLiteral(" \"") + m_edit->text() + QStringLiteral("\"");
}

void CustomSearchField::rebuildList()
{
    const WidgetTheme &t = WidgetTheme::current();
    m_rowsStale = false;
    m_list->clear();
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        auto *item = new QListWidgetItem(m_list);
        if (m_options.itemView) {
            // Its widget comes when the row is in view (makeShownRows).
            item->setSizeHint(QSize(0, std::max(kSearchRowHeight, m_rowHeightGuess)));
        } else {
            item->setText(m_suggestions[i]);
            item->setFont(t.bodyMedium);
            item->setSizeHint(QSize(0, kSearchRowHeight));
        }
    }
    if (m_hasCreate) {
        auto *item = new QListWidgetItem(m_list);
        auto *holder = new QWidget;
        auto *outer = new QHBoxLayout(holder);
        outer->setContentsMargins(6, 4, 6, 4);
        auto *box = new QWidget(holder);
        box->setObjectName(QStringLiteral("createEntry"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(
            QStringLiteral("QWidget#createEntry { background: %1; border: 1px solid %2; border-radius: 6px; }")
                .arg(withOpacity(kBlue, 0.05).name(QColor::HexArgb),
                     withOpacity(kBlueAccent, 0.5).name(QColor::HexArgb)));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(10, 4, 10, 4);
        auto *icon = new QLabel(box);
        icon->setPixmap(icons::icon(QStringLiteral("add_circle"), kBlueAccent, 20).pixmap(20, 20));
        // One line cut with an ellipsis at the width the row gets.
        auto *text = new ElidingLabel(createEntryText(), box);
        text->setObjectName(QStringLiteral("createEntryText"));
        text->setFont(t.bodyMedium);
        setOwnTextColor(text, kBlueAccent, QStringLiteral("border: none; background: transparent;"));
        icon->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
        row->addWidget(icon);
        row->addWidget(text, 1);
        outer->addWidget(box);
        // As high as the box needs, so the row shows it whole.
        item->setSizeHint(QSize(0, std::max(kSearchRowHeight + 8, holder->sizeHint().height())));
        m_list->setItemWidget(item, holder);
    }
    if (m_options.highlightFirst && !m_records.empty())
        m_list->setCurrentRow(0);
    placeList();
}

void CustomSearchField::makeShownRows()
{
    if (!m_options.itemView || m_rowsStale)
        return;
    // From the top of the view down to a list's height below its bottom, so
    // the rows scrolling in next are made already.
    const int top = m_list->verticalScrollBar()->value();
    const int reach = std::max(m_list->viewport()->height(), kVisibleRows * kSearchRowHeight);
    const int bottom = top + 2 * reach;
    bool resized = false;
    int y = 0;
    const int rows = std::min(int(m_records.size()), m_list->count());
    for (int row = 0; row < rows && y <= bottom; ++row) {
        QListWidgetItem *item = m_list->item(row);
        const int height = item->sizeHint().height();
        if (y + height >= top && !m_list->itemWidget(item)) {
            QWidget *view = m_options.itemView(m_records[std::size_t(row)]);
            const int made = std::max(kSearchRowHeight, view->sizeHint().height());
            m_rowHeightGuess = std::max(m_rowHeightGuess, made);
            if (made != height) {
                item->setSizeHint(QSize(0, made));
                resized = true;
            }
            m_list->setItemWidget(item, view);
        }
        y += item->sizeHint().height();
    }
    // The list is as high as its first rows, which may just have been measured.
    if (resized)
        placeList();
}

void CustomSearchField::chooseSuggestion(int row)
{
    if (row < 0 || row >= m_list->count())
        return;
    const QString typed = m_edit->text();
    if (m_options.queueSubmissions && !m_submissions.isEmpty()) {
        // Taken texts still wait: this choice joins them in turn.
        m_submissions.addAnswered(typed, outcomeOfRow(row));
        clearForNextText();
        answerSubmissions();
        return;
    }
    QPointer<CustomSearchField> self(this);
    // Taken before the focus leaves: the owner may rewrite the text (and so
    // the list) when it does.
    const bool create = row >= int(m_records.size());
    const bool offersCreate = m_hasCreate;
    const Json record = create ? Json() : m_records[std::size_t(row)];
    const QString searchText = create ? QString() : m_suggestions[std::size_t(row)];
    closeList();
    m_edit->clearFocus();
    if (!self)
        return;
    if (create) {
        if (offersCreate && m_options.onCreate)
            m_options.onCreate(typed);
        return;
    }
    if (m_options.onSelected)
        m_options.onSelected(record);
    if (!self)
        return;
    m_settingOwnText = true;
    m_edit->setText(searchText);
    m_settingOwnText = false;
}

void CustomSearchField::answerEnter(bool scanned)
{
    // Without a queue, while the list still shows an older text's result,
    // Enter waits for this text's own: picking from the older one would add
    // what the previous keystrokes found. A search held back runs now.
    if (!m_options.queueSubmissions && m_searchHeld)
        runHeldSearch();
    if (m_options.queueSubmissions)
        takeSubmission(scanned);
    else if (m_shownGeneration != m_generation)
        m_enterPending = true;
    else
        submitOrPick();
}

void CustomSearchField::takeScannedCode(const QString &code)
{
    // Typed keys bring the list back; so does a code that came another way.
    m_listHeld = false;
    // Set as typed text is: the text's own search follows, and the searches
    // of the mixed text the keys made are overtaken before they ask anyone.
    if (m_edit->text() != code)
        m_edit->setText(code);
    answerEnter(true);
}

void CustomSearchField::handScanAway(const QString &code)
{
    // Only a product's bar code (digits) is handed away; other fast text is
    // the field's own, its Return answered as typed.
    const bool barCode = std::all_of(code.begin(), code.end(), [](QChar c) { return c.isDigit(); });
    if (!barCode) {
        answerEnter();
        return;
    }
    // The code's keys went in at the end of what a person had typed.
    QString text = m_edit->text();
    const qsizetype at = text.lastIndexOf(code);
    if (at >= 0)
        text.remove(at, code.size());
    QPointer<CustomSearchField> self(this);
    if (text != m_edit->text())
        m_edit->setText(text);
    if (!self)
        return;
    closeList();
    m_options.onScannedAway(code);
}

bool CustomSearchField::isListOpen() const { return m_list->isVisible(); }

void CustomSearchField::holdListClosed()
{
    m_listHeld = true;
    closeList();
}

void CustomSearchField::openList()
{
    if (!m_options.enabled || !isVisible() || m_listHeld)
        return;
    // The text set while the list was held closed: its result opens it.
    if (m_searchHeld) {
        runHeldSearch();
        return;
    }
    if (m_rowsStale)
        rebuildList();
    // A list without rows would show as a bare sliver under the field.
    if (m_list->count() == 0) {
        closeList();
        return;
    }
    QWidget *top = window();
    if (m_list->parentWidget() != top) {
        m_list->setParent(top);
        top->installEventFilter(this);
    }
    m_list->show();
    placeList();
    m_list->raise();
    makeShownRows();
}

void CustomSearchField::closeList() { m_list->hide(); }

void CustomSearchField::placeList()
{
    QWidget *top = m_list->parentWidget();
    if (!top)
        return;
    const QPoint at = mapTo(top, QPoint(0, height() + 2));
    int contentH = 0;
    for (int i = 0; i < m_list->count() && i < kVisibleRows; ++i)
        contentH += m_list->item(i)->sizeHint().height();
    // The rows' height plus the list's own border and padding, which the
    // style sheet decides: measured on the shown list, whose inner area
    // follows its size at once.
    int h = contentH + 10;
    m_list->setGeometry(at.x(), at.y(), width(), h);
    if (m_list->isVisible()) {
        h += contentH - m_list->viewport()->height();
        m_list->setGeometry(at.x(), at.y(), width(), h);
    }
    m_list->setVisible(m_list->isVisible() && m_list->count() > 0);
    if (m_list->isVisible())
        makeShownRows();
}

bool CustomSearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason)
                m_listHeld = false;
            // Text set by a pick is searched again when the user comes back.
            if (m_edit->text() != m_lastQuery && m_searched)
                startSearch(m_edit->text());
            else
                openList();
            break;
        }
        case QEvent::MouseButtonPress:
            if (m_listHeld) {
                m_listHeld = false;
                openList();
            }
            break;
        case QEvent::FocusOut: closeList(); break;
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            const int count = m_list->count();
            // Typing (a scanner too) brings the list back with what it finds.
            if (!key->text().isEmpty() && key->text().at(0).isPrint())
                m_listHeld = false;
            if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)
                m_listHeld = false;
            if (key->key() == Qt::Key_Down && (count > 0 || m_rowsStale || m_searchHeld)) {
                m_listHeld = false;
                openList();
                // Opening may have made the rows (or searched a text held back).
                if (m_list->count() > 0)
                    m_list->setCurrentRow(std::min(m_list->count() - 1, m_list->currentRow() + 1));
                return true;
            }
            if (key->key() == Qt::Key_Up && count > 0) {
                m_list->setCurrentRow(std::max(0, m_list->currentRow() - 1));
                return true;
            }
            if (key->key() == Qt::Key_Escape && isListOpen()) {
                closeList();
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                answerEnter();
                return true;
            }
            break;
        }
        default: break;
        }
    } else if (event->type() == QEvent::Resize && watched == m_list->parentWidget()) {
        // The type first: while the list is being destroyed its host still
        // hears of the child leaving, and the list is no widget any more.
        placeList();
    }
    return QWidget::eventFilter(watched, event);
}

void CustomSearchField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_attached && m_options.focusController) {
        m_attached = true;
        m_options.focusController->m_field = this;
    }
}

void CustomSearchField::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    closeList();
}

void CustomSearchField::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeList();
}

void CustomSearchField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeList();
}

void CustomSearchField::refreshTheme()
{
    const WidgetTheme &t = WidgetTheme::current();
    m_frame->setFillColor(t.card);
    m_edit->setFont(t.bodyLarge);
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Text, t.dark ? QColor(Qt::white) : t.onSurface);
    pal.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(pal);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_list->setStyleSheet(QStringLiteral("QListWidget#suggestionList { background: %1; border: 1px solid %2; "
                                         "border-radius: 8px; padding: 4px; color: %3; outline: none; }"
                                         "QListWidget#suggestionList::item { padding: 0 10px; border-radius: 6px; }"
                                         "QListWidget#suggestionList::item:hover { background: %4; }"
                                         "QListWidget#suggestionList::item:selected { background: %5; color: %3; }")
                              .arg(t.card.name(QColor::HexArgb), withOpacity(t.primary, 0.35).name(QColor::HexArgb),
                                   (t.dark ? QColor(Qt::white) : t.onSurface).name(QColor::HexArgb),
                                   withOpacity(t.primary, 0.08).name(QColor::HexArgb),
                                   withOpacity(t.primary, 0.16).name(QColor::HexArgb)));
    m_frame->refresh();
    refreshRows();
}
