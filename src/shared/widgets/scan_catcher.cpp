/*
 * Picks scanned codes out of the key presses meant for one widget tree. An application-wide filter
 * passes on just the presses that land first in the visible root or inside it; characters join a
 * timed run and still reach their widget. Return ends the run: if the burst finds a code in it,
 * the code is emitted and that Return is swallowed, otherwise the Return goes on as usual.
 */
#include "shared/widgets/scan_catcher.h"

#include "platform/clock.h"
#include "shared/widgets/card_scan_guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>

namespace {

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

bool isPlainCharacter(const QKeyEvent *key)
{
    const QString text = key->text();
    if (text.isEmpty() || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Keys such as Backspace and Tab carry text too, but control characters are not printable.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); });
}

} // namespace

QWidget *firstKeyReceiver()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    return QApplication::focusWidget();
}

bool ScanKeyRun::isReturn(const QKeyEvent *key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

qint64 ScanKeyRun::timeOf(const QKeyEvent *key)
{
    const bool eventTime = key->timestamp() != 0;
    // Event times and the steady clock count from different origins, so a gap measured across them
    // means nothing; a change of source drops the run.
    if (eventTime != m_eventTimes) {
        m_burst.reset();
        m_eventTimes = eventTime;
    }
    return eventTime ? qint64(key->timestamp()) : Clock::steadyMs();
}

bool ScanKeyRun::add(const QKeyEvent *key)
{
    // Shift pressed within a code must not split it: A, Shift, B stays one run.
    if (isModifierKey(key->key()))
        return false;
    const qint64 at = timeOf(key);
    // An auto-repeated key counts as typed: the display server marks a
    // character pressed again within the same millisecond (a scanner's "00")
    // as a repeat. The burst tells a held key's repeats by their times.
    if (!isPlainCharacter(key)) {
        m_burst.reset();
        return false;
    }
    m_burst.addCharacter(key->text(), at);
    return true;
}

std::optional<QString> ScanKeyRun::takeReturn(const QKeyEvent *key)
{
    // This comes first because it may empty the burst when the time source changes.
    const qint64 at = timeOf(key);
    return m_burst.takeReturn(at);
}

ScanCatcher::ScanCatcher(QWidget *root)
    : QObject(root)
    , m_root(root)
{
    // The application's filter: the keys go to whichever field inside has
    // the focus, fields made later included.
    qApp->installEventFilter(this);
    // The cards' guard still sees each key before this catcher does.
    CardScanGuard::install();
}

ScanCatcher::~ScanCatcher()
{
    // The application object may already be gone, and qApp is null then.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ScanCatcher::watches(const QWidget *widget) const
{
    return widget && m_root && m_root->isVisible() && (widget == m_root || m_root->isAncestorOf(widget));
}

bool ScanCatcher::watchesIn(const QWidget *window)
{
    const QList<ScanCatcher *> catchers = window->findChildren<ScanCatcher *>();
    return std::any_of(catchers.cbegin(), catchers.cend(),
                       [](const ScanCatcher *catcher) { return catcher->m_root && catcher->m_root->isVisible(); });
}

bool ScanCatcher::typedInside(QObject *watched) const
{
    // An application filter also sees events for objects that are no widgets, and the cast below
    // would be wrong for them.
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    return widget == firstKeyReceiver() && watches(widget);
}

bool ScanCatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !typedInside(watched))
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (ScanKeyRun::isReturn(key)) {
        const std::optional<QString> code = m_keys.takeReturn(key);
        if (!code)
            return false;
        emit scanned(*code);
        return true;
    }
    m_keys.add(key);
    return false;
}
