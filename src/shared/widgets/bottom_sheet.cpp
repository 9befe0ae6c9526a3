/*
 * Covers the opener's window with a dimmed child widget and holds the keyboard there until one
 * result is reported. open() places and shows the sheet, then makes it a filter on the
 * application; eventFilter uses isBeneath to pick out keys and focus that land under it and sends
 * Tab and focus back in through edgeStop. Escape, a press outside the panel and the loss of the
 * opener's screen all end in finish(), which acts once. Fill the column before open(), because the
 * panel's height is measured there.
 */
#include "shared/widgets/bottom_sheet.h"

#include "platform/async.h"
#include "shared/app/navigator.h"
#include "shared/widgets/card_scan_guard.h"
#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

BottomSheet::BottomSheet(QWidget *opener)
    : QWidget(opener ? opener->window() : nullptr)
    , m_panel(new QWidget(this))
    , m_column(new QVBoxLayout(m_panel))
    , m_returnFocus(opener)
{
    const WidgetTheme &t = WidgetTheme::current();
    setFocusPolicy(Qt::StrongFocus);
    m_panel->setObjectName(QStringLiteral("bottomSheetPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground, true);
    m_panel->setStyleSheet(QStringLiteral("QWidget#bottomSheetPanel { background: %1; border-top-left-radius: 16px;"
                                          " border-top-right-radius: 16px; }")
                               .arg(t.card.name()));
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(8);
    // This filter follows the window's resizes and is separate from the one on the application, so
    // keepTheKeyboard leaves it in place.
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    hide();
    closeWithScreen(opener, this, [this] { finish(-1); });
}

BottomSheet::~BottomSheet()
{
    // A sheet destroyed while still open has not been through finish(), so its application filter
    // comes off here. qApp is null once the application object is gone.
    if (qApp)
        keepTheKeyboard(false);
}

void BottomSheet::open(QWidget *first)
{
    // What had the keyboard gets it back when the sheet closes.
    if (QWidget *had = window()->focusWidget(); had && had != this && !isAncestorOf(had))
        m_returnFocus = had;
    place();
    show();
    raise();
    // Has to come before watchCover: Qt asks the filter installed last first.
    keepTheKeyboard(true);
    // A scanner's Return chooses nothing; the guard sees each key before
    // the sheet's own filter does.
    CardScanGuard::watchCover(this, CardScanGuard::Cover::sheet);
    if (first)
        first->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void BottomSheet::keepTheKeyboard(bool keep)
{
    // Installing a filter again moves it to the front, so a repeated call with true would put the
    // sheet ahead of the scan guard.
    if (keep == m_keepsKeyboard)
        return;
    m_keepsKeyboard = keep;
    // Keys go to the focused widget, so only the application sees every key
    // the screen beneath would get.
    if (keep)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

QList<QWidget *> BottomSheet::tabStops() const
{
    QList<QWidget *> stops;
    // The focus chain is a ring through the whole window, so the walk ends when it comes round to
    // the sheet. A widget with a focus proxy is skipped because the focus would land on the proxy
    // instead.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && !w->focusProxy())
            stops.append(w);
    return stops;
}

bool BottomSheet::isBeneath(const QWidget *w) const
{
    const QWidget *host = parentWidget();
    if (!host || w == this || isAncestorOf(w) || w->window() != host->window())
        return false;
    // A cover raised over the sheet (a question, another sheet) keeps its keys.
    const QWidget *top = w;
    // Stacking order can only be compared between siblings, so climb to the ancestor that is a
    // direct child of the host.
    while (top->parentWidget() && top->parentWidget() != host)
        top = top->parentWidget();
    if (top->parentWidget() != host)
        return true;
    const QObjectList &stack = host->children();
    // Children are listed from bottom to top, and raise() moves a widget to the end. With [screen,
    // sheet, question], the screen (0) is beneath the sheet (1) and the question (2) is not.
    return stack.indexOf(const_cast<QWidget *>(top)) < stack.indexOf(const_cast<BottomSheet *>(this));
}

bool BottomSheet::focusNextPrevChild(bool next)
{
    if (!m_keepsKeyboard)
        return QWidget::focusNextPrevChild(next);
    const QList<QWidget *> stops = tabStops();
    if (stops.isEmpty()) {
        setFocus(Qt::TabFocusReason);
        return true;
    }
    const QWidget *current = window()->focusWidget();
    qsizetype at = -1;
    // Focus inside a compound entry, such as the line of a spin box, counts as being on that
    // entry.
    for (qsizetype i = 0; i < stops.size() && at < 0; ++i)
        if (stops[i] == current || stops[i]->isAncestorOf(current))
            at = i;
    const qsizetype n = stops.size();
    qsizetype to = next ? 0 : n - 1;
    // Adding n - 1 steps back without going negative: with 3 stops, back from 0 gives (0 + 2) % 3
    // = 2, and forward from 2 gives 0. With no current stop, Tab enters at the first and Shift+Tab
    // at the last.
    if (at >= 0)
        to = (at + (next ? 1 : n - 1)) % n;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void BottomSheet::keyFromBeneath(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(-1);
        return;
    }
    if (event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab)
        return;
    const bool back = event->key() == Qt::Key_Backtab || event->modifiers().testFlag(Qt::ShiftModifier);
    edgeStop(back)->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

QWidget *BottomSheet::edgeStop(bool last) const
{
    const QList<QWidget *> stops = tabStops();
    if (stops.isEmpty())
        return const_cast<BottomSheet *>(this);
    return last ? stops.last() : stops.first();
}

void BottomSheet::place()
{
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    // In a window 900 high the cap is 600; a content hint of 300 gives 316, so the panel starts at
    // 584 and touches the bottom edge.
    const int h = std::min(height() * 2 / 3, m_panel->sizeHint().height() + 16);
    m_panel->setGeometry(0, height() - h, width(), h);
}

void BottomSheet::finish(int index)
{
    if (m_done)
        return;
    // Set before the steps below, since hiding, moving the focus and the signal can all run code
    // that calls finish() again.
    m_done = true;
    keepTheKeyboard(false);
    hide();
    // Back to what had the keyboard, unless it went meanwhile (its screen
    // let go, or covered by the one the choice opens next).
    if (m_returnFocus && m_returnFocus->isVisible() && m_returnFocus->isEnabled())
        m_returnFocus->setFocus(Qt::OtherFocusReason);
    emit finished(index);
    async::deleteAfterDelivery(this);
}

bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The application filter also sees events of objects that are not widgets, for which the cast
    // below would be invalid.
    if (!m_keepsKeyboard || !isVisible() || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    auto *w = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // No shortcut of the window fires while the sheet is open: the key
        // goes to the focused widget as a key press.
        if (w == this || isAncestorOf(w) || isBeneath(w)) {
            // Accepting is what keeps Qt from looking up a shortcut; returning true alone would
            // not.
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (isBeneath(w)) {
            event->accept();
            keyFromBeneath(static_cast<QKeyEvent *>(event));
            return true;
        }
        break;
    case QEvent::KeyRelease:
        // The press was swallowed, so the widget does not get a lone release either.
        if (isBeneath(w)) {
            event->accept();
            return true;
        }
        break;
    case QEvent::FocusIn:
        // Something beneath took the focus (a screen focusing its own
        // field): the keyboard comes back into the sheet.
        if (isBeneath(w))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // This runs from the event loop, after the focus change has settled; by then
                    // the sheet may have closed or the focus may already be back inside.
                    if (!m_keepsKeyboard || !isVisible())
                        return;
                    const QWidget *now = window()->focusWidget();
                    if (now && (now == this || isAncestorOf(now)))
                        return;
                    edgeStop(false)->setFocus(Qt::OtherFocusReason);
                },
                Qt::QueuedConnection);
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void BottomSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(-1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void BottomSheet::mousePressEvent(QMouseEvent *event)
{
    // Presses that the panel's widgets ignore also arrive here, in the sheet's coordinates, and
    // leave it open.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        finish(-1);
}

void BottomSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 90));
}
