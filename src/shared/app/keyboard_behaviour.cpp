/*
 * Two event filters steer the keyboard. One sits on the application and turns Enter on a focused
 * button into a click; the other sits on a single screen, moves the focus to a field at the first
 * show and then deletes itself. Each is owned by the object it watches.
 */
#include "shared/app/keyboard_behaviour.h"

#include "shared/widgets/card_scan_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

class EnterPressesButtons : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Keypad Enter carries KeypadModifier, so that flag is masked out: keypad Enter passes,
        // Ctrl+Return does not. Auto-repeat is refused so that a held key clicks once.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible())
            return false;
        button->animateClick();
        return true;
    }
};

} // namespace

void installKeyboardBehaviour()
{
    static EnterPressesButtons *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new EnterPressesButtons(qApp);
    // Qt asks the filter installed last first, so this one goes in before the guard.
    qApp->installEventFilter(filter);
    // From the start, so that a code begun before a card opens is seen
    // whole; and ahead of Enter's press: a scanner's Return presses nothing
    // on a card.
    CardScanGuard::install();
}

namespace {

class FirstShowFocus : public QObject
{
public:
    FirstShowFocus(QWidget *screen, QWidget *field)
        : QObject(screen)
        , m_field(field)
    {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            // Copied because this filter may be gone when the timer fires.
            QPointer<QWidget> field = m_field;
            // After the navigator has settled its own focus.
            QTimer::singleShot(0, field, [field] {
                if (field && field->isVisible())
                    field->setFocus(Qt::OtherFocusReason);
            });
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_field;
};

} // namespace

void focusOnFirstShow(QWidget *screen, QWidget *field)
{
    if (!screen || !field)
        return;
    // True only when the ancestors are shown too; otherwise the focus waits for the screen's Show
    // event.
    if (field->isVisible()) {
        field->setFocus(Qt::OtherFocusReason);
        return;
    }
    screen->installEventFilter(new FirstShowFocus(screen, field));
}
