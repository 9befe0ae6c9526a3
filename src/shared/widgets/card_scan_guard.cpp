#include "shared/widgets/card_scan_guard.h"

#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/modal_overlay.h"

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

// A card stands over the window of `receiver` (or over the window a popup
// of it opened from), or a dialog window holds the keyboard.
bool cardIsAsking(QWidget *receiver)
{
    if (QApplication::activeModalWidget())
        return true;
    for (QWidget *window = receiver ? receiver->window() : nullptr; window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr)
        for (ModalOverlay *overlay : ModalOverlay::openOn(window))
            if (overlay->isVisible())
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

void CardScanGuard::install()
{
    if (!qApp)
        return;
    auto *guard = qApp->findChild<CardScanGuard *>(QString(), Qt::FindDirectChildrenOnly);
    if (!guard)
        guard = new CardScanGuard(qApp);
    // Installed again, a filter is asked first.
    qApp->installEventFilter(guard);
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

bool CardScanGuard::judgeReturn(QWidget *receiver, const QKeyEvent *key)
{
    const std::optional<QString> code = m_run.takeReturn(key);
    std::vector<TypedKey> typed;
    typed.swap(m_typed);
    if (!code || watchedByCatcher(receiver) || !cardIsAsking(receiver))
        return false;
    // The code is the run's tail: its keys are given back, the newest first,
    // so that each field ends as it was before the code's first key.
    qsizetype left = code->size();
    for (auto it = typed.rbegin(); it != typed.rend() && left > 0; ++it) {
        left -= it->text.size();
        giveBack(*it);
    }
    ToastMessage::show(receiver, tx(QStringLiteral("scanWhileAsked"), {{QStringLiteral("code"), *code}}),
                       ToastType::warning);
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
