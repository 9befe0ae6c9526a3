#include "shared/widgets/card_scan_guard.h"

#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

// The line a key typed into `receiver` edits, when it is one.
QLineEdit *lineTypedInto(QWidget *receiver)
{
    if (auto *line = qobject_cast<QLineEdit *>(receiver))
        return line;
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(receiver))
        return spin->findChild<QLineEdit *>();
    if (auto *combo = qobject_cast<QComboBox *>(receiver))
        return combo->lineEdit();
    return nullptr;
}

// `cover` stands over the window that keys landing in `receiver` go to: its
// own, or the window a popup of it opened from.
bool standsOverWindowOf(const QWidget *cover, const QWidget *receiver)
{
    const QWidget *coverWindow = cover->window();
    for (const QWidget *window = receiver->window(); window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr)
        if (window == coverWindow)
            return true;
    return false;
}

// `widget` is part of `cover`, or of a popup opened from it.
bool liesIn(const QWidget *widget, const QWidget *cover)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w == cover)
            return true;
    return false;
}

// A scan catcher judges the keys that land in `receiver`.
bool watchedByCatcher(const QWidget *receiver)
{
    for (const QWidget *w = receiver; w; w = w->parentWidget())
        for (const ScanCatcher *catcher : w->findChildren<ScanCatcher *>(Qt::FindDirectChildrenOnly))
            if (catcher->watches(receiver))
                return true;
    return false;
}

} // namespace

CardScanGuard::CardScanGuard(QObject *application)
    : QObject(application)
{}

CardScanGuard *CardScanGuard::installed()
{
    if (!qApp)
        return nullptr;
    auto *guard = qApp->findChild<CardScanGuard *>(QString(), Qt::FindDirectChildrenOnly);
    if (!guard)
        guard = new CardScanGuard(qApp);
    // Installed again, a filter is asked first.
    qApp->installEventFilter(guard);
    return guard;
}

void CardScanGuard::install() { installed(); }

void CardScanGuard::watchCover(QWidget *cover, Cover kind)
{
    CardScanGuard *guard = installed();
    if (!guard || !cover)
        return;
    std::erase_if(guard->m_covers, [cover](const WatchedCover &c) { return !c.widget || c.widget == cover; });
    guard->m_covers.push_back({cover, kind});
}

CardScanGuard::TypedKey CardScanGuard::typedInto(QWidget *receiver, const QString &text)
{
    // A completer's list passes its keys on to its field.
    while (receiver->focusProxy())
        receiver = receiver->focusProxy();
    TypedKey key;
    key.text = text;
    if (QLineEdit *line = lineTypedInto(receiver); line && !line->isReadOnly()) {
        key.field = line;
        key.fieldText = line->text();
        key.cursor = line->cursorPosition();
        if (line->hasSelectedText()) {
            key.selectionStart = line->selectionStart();
            key.selectionLength = int(line->selectedText().size());
        }
    } else if (auto *edit = qobject_cast<QPlainTextEdit *>(receiver); edit && !edit->isReadOnly()) {
        key.field = edit;
        key.fieldText = edit->toPlainText();
        key.cursor = edit->textCursor().position();
    }
    return key;
}

void CardScanGuard::giveBack(const TypedKey &key)
{
    if (!key.field)
        return;
    if (auto *line = qobject_cast<QLineEdit *>(key.field.data())) {
        // As an edit of the user's, so that whoever follows the field's
        // edits hears of the text it gets back.
        if (line->text() != key.fieldText) {
            line->selectAll();
            if (key.fieldText.isEmpty())
                line->del();
            else
                line->insert(key.fieldText);
        }
        if (key.selectionLength > 0) {
            // The cursor stays at the end where it stood.
            const bool cursorAtStart = key.cursor == key.selectionStart;
            if (cursorAtStart)
                line->setSelection(key.selectionStart + key.selectionLength, -key.selectionLength);
            else
                line->setSelection(key.selectionStart, key.selectionLength);
        } else {
            line->setCursorPosition(key.cursor);
        }
    } else if (auto *edit = qobject_cast<QPlainTextEdit *>(key.field.data())) {
        if (edit->toPlainText() != key.fieldText) {
            QTextCursor all(edit->document());
            all.select(QTextCursor::Document);
            all.insertText(key.fieldText);
        }
        QTextCursor at(edit->document());
        at.setPosition(qMin(key.cursor, int(key.fieldText.size())));
        edit->setTextCursor(at);
    }
}

std::optional<CardScanGuard::Refusal> CardScanGuard::refusalAt(QWidget *receiver) const
{
    if (QWidget *dialog = QApplication::activeModalWidget()) {
        if (watchedByCatcher(receiver))
            return std::nullopt;
        // Told on the window the dialog stands over, where it hides nothing of the dialog.
        QWidget *beneath = dialog->parentWidget() ? dialog->parentWidget()->window() : dialog;
        return Refusal{QStringLiteral("scanAtDialog"), beneath};
    }
    // The newest cover shown over the receiver's window, and the one the keys landed in.
    const WatchedCover *standing = nullptr;
    const WatchedCover *holding = nullptr;
    for (const WatchedCover &cover : m_covers)
        if (cover.widget && cover.widget->isVisible() && standsOverWindowOf(cover.widget, receiver)) {
            standing = &cover;
            if (liesIn(receiver, cover.widget))
                holding = &cover;
        }
    if (!standing)
        return std::nullopt;
    // A catcher in the cover hands the code on; one beneath it would take a
    // code into a screen the user is not looking at.
    if (holding && watchedByCatcher(receiver))
        return std::nullopt;
    const WatchedCover &at = holding ? *holding : *standing;
    QWidget *window = at.widget->window();
    switch (at.kind) {
    case Cover::card:
        // Over the sale, where the code would have gone in, it says so.
        return Refusal{ScanCatcher::watchesIn(window) ? QStringLiteral("scanWhileAsked")
                                                      : QStringLiteral("scanAtQuestion"),
                       window};
    case Cover::menu: return Refusal{QStringLiteral("scanAtMenu"), window};
    case Cover::sheet: return Refusal{QStringLiteral("scanAtSheet"), window};
    }
    return std::nullopt;
}

bool CardScanGuard::judgeReturn(QWidget *receiver, const QKeyEvent *key)
{
    const std::optional<QString> code = m_run.takeReturn(key);
    std::vector<TypedKey> typed;
    typed.swap(m_typed);
    if (!code)
        return false;
    const std::optional<Refusal> refusal = refusalAt(receiver);
    if (!refusal)
        return false;
    // The code is the run's tail: its keys are given back, the newest first,
    // so that each field ends as it was before the code's first key.
    qsizetype left = code->size();
    for (auto it = typed.rbegin(); it != typed.rend() && left > 0; ++it) {
        left -= it->text.size();
        giveBack(*it);
    }
    ToastMessage::showClearOfButtons(refusal->noticeWindow,
                                     tx(refusal->noticeKey, {{QStringLiteral("code"), *code}}), ToastType::warning);
    return true;
}

bool CardScanGuard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto *receiver = static_cast<QWidget *>(watched);
    if (receiver != firstKeyReceiver())
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::KeyRelease) {
        // A Return taken before it reached this guard still ends the run.
        if (ScanKeyRun::isReturn(key)) {
            m_run.reset();
            m_typed.clear();
        }
        return false;
    }
    if (ScanKeyRun::isReturn(key))
        return judgeReturn(receiver, key);
    const TypedKey typed = typedInto(receiver, key->text());
    if (m_run.add(key)) {
        // A pause may have started a new run with this key.
        m_typed.resize(m_run.size() - 1);
        m_typed.push_back(typed);
    } else if (m_run.size() == 0) {
        m_typed.clear();
    }
    return false;
}
