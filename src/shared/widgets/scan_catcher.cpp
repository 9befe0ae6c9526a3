#include "shared/widgets/scan_catcher.h"

#include "platform/clock.h"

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
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); });
}

} // namespace

ScanCatcher::ScanCatcher(QWidget *root)
    : QObject(root)
    , m_root(root)
{
    // The application's filter: the keys go to whichever field inside has
    // the focus, fields made later included.
    qApp->installEventFilter(this);
}

ScanCatcher::~ScanCatcher()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ScanCatcher::typedInside(QObject *watched) const
{
    if (!m_root || !m_root->isVisible() || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // A key not taken travels on to the parents: it counts where it landed first.
    QWidget *first = QApplication::focusWidget();
    if (QWidget *popup = QApplication::activePopupWidget())
        first = popup->focusWidget() ? popup->focusWidget() : popup;
    return widget == first && (widget == m_root || m_root->isAncestorOf(widget));
}

bool ScanCatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !typedInside(watched))
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (isModifierKey(key->key()))
        return false;
    const bool eventTime = key->timestamp() != 0;
    if (eventTime != m_eventTimes) {
        m_burst.reset();
        m_eventTimes = eventTime;
    }
    const qint64 at = eventTime ? qint64(key->timestamp()) : Clock::steadyMs();
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        const std::optional<QString> code = m_burst.takeReturn(at);
        if (!code)
            return false;
        emit scanned(*code);
        return true;
    }
    // An auto-repeated key counts as typed: the display server marks a
    // character pressed again within the same millisecond (a scanner's "00")
    // as a repeat. The burst tells a held key's repeats by their times.
    if (isPlainCharacter(key))
        m_burst.addCharacter(key->text(), at);
    else
        m_burst.reset();
    return false;
}
