#include "shared/widgets/modal_overlay.h"

#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class OverlayCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(WidgetTheme::current().card);
        p.drawRoundedRect(QRectF(rect()), 18, 18);
    }
};

} // namespace

ModalOverlay::ModalOverlay(QWidget *context, QWidget *content, int cardWidth)
    : QWidget(context ? context->window() : nullptr), m_content(content)
{
    setObjectName(QStringLiteral("modalOverlay"));
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    hide();

    m_card = new OverlayCard(this);
    m_card->setObjectName(QStringLiteral("modalCard"));
    m_card->setFixedWidth(cardWidth);
    auto *shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(36);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 90));
    m_card->setGraphicsEffect(shadow);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(28, 24, 28, 24);
    column->addWidget(content);

    if (parentWidget())
        parentWidget()->installEventFilter(this);
    // A dialog of a screen must not outlive it over the next screen.
    if (context && context != parentWidget())
        connect(context, &QObject::destroyed, this, &ModalOverlay::dismiss);
    followTheme(this);
    followTheme(m_card);
}

QList<ModalOverlay *> ModalOverlay::openOn(QWidget *window)
{
    QList<ModalOverlay *> out;
    if (!window)
        return out;
    for (ModalOverlay *o : window->findChildren<ModalOverlay *>(Qt::FindDirectChildrenOnly))
        if (!o->isDismissed())
            out.append(o);
    return out;
}

void ModalOverlay::open()
{
    m_previousFocus = QApplication::focusWidget();
    // The control that was clicked to open the dialog would keep its hover
    // shade under the backdrop until the mouse moved over it again.
    if (parentWidget())
        for (QWidget *w : parentWidget()->findChildren<QWidget *>())
            if (w->testAttribute(Qt::WA_UnderMouse) && !isAncestorOf(w)) {
                w->setAttribute(Qt::WA_UnderMouse, false);
                w->update();
            }
    fitToWindow();
    show();
    raise();
    // Focus goes to the first field of the card, else to the backdrop, so
    // keys never reach the screen beneath.
    QWidget *first = nullptr;
    for (QWidget *w : m_card->findChildren<QWidget *>())
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            first = w;
            break;
        }
    if (first)
        first->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void ModalOverlay::dismiss()
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    hide();
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    emit dismissed();
    deleteLater();
}

void ModalOverlay::fitToWindow()
{
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    m_card->adjustSize();
    const int width = qMin(m_card->width(), qMax(200, this->width() - 32));
    m_card->setFixedWidth(width);
    m_card->adjustSize();
    m_card->move((this->width() - m_card->width()) / 2, qMax(16, (this->height() - m_card->height()) / 2));
}

bool ModalOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        fitToWindow();
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible()) {
        // Open dialogs stay above what the window gains, in their order, and
        // the toasts stay readable above them.
        for (ModalOverlay *o : openOn(parentWidget()))
            o->raise();
        if (auto *toasts = parentWidget()->findChild<QWidget *>(QStringLiteral("toastHost"), Qt::FindDirectChildrenOnly))
            toasts->raise();
    }
    return QWidget::eventFilter(watched, event);
}

bool ModalOverlay::focusNextPrevChild(bool next)
{
    // Tab cycles through the card's own fields and buttons.
    QList<QWidget *> chain;
    for (QWidget *w : m_card->findChildren<QWidget *>())
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            chain.append(w);
    if (chain.isEmpty())
        return true;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype count = chain.size();
    const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ModalOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Keys that no field took: the focused button, else the default one.
        auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        if (focused && m_card->isAncestorOf(focused) && focused->isEnabled() && focused->isVisible()) {
            focused->click();
        } else {
            for (QPushButton *b : m_card->findChildren<QPushButton *>())
                if (b->isDefault() && b->isEnabled() && b->isVisibleTo(this)) {
                    b->click();
                    break;
                }
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        if (m_onEscape)
            m_onEscape();
        event->accept();
        return;
    }
    event->accept();
}

void ModalOverlay::mousePressEvent(QMouseEvent *event) { event->accept(); }

void ModalOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, WidgetTheme::current().dark ? 150 : 110));
}
