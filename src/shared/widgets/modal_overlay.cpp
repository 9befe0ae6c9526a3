#include "shared/widgets/modal_overlay.h"

#include "shared/motion_preference.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/card_scan_guard.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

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

// Stands over the overlay while it enters: the window as it was, the
// backdrop fading in and the card's picture growing into place. Clicks
// pass through to the live card beneath.
class EntranceVeil : public QWidget
{
public:
    EntranceVeil(QWidget *overlay, QPixmap behind, QPixmap card, QRect cardRect, QColor barrier)
        : QWidget(overlay)
        , m_behind(std::move(behind))
        , m_card(std::move(card))
        , m_cardRect(cardRect)
        , m_barrier(barrier)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(overlay->rect());
    }
    void setProgress(qreal progress, qreal fromScale)
    {
        m_progress = progress;
        m_scale = fromScale + (1 - fromScale) * progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(rect(), m_behind);
        QColor barrier = m_barrier;
        barrier.setAlphaF(m_barrier.alphaF() * m_progress);
        p.fillRect(rect(), barrier);
        p.setOpacity(m_progress);
        const QPointF centre = QRectF(m_cardRect).center();
        p.translate(centre);
        p.scale(m_scale, m_scale);
        p.translate(-centre);
        p.drawPixmap(m_cardRect, m_card);
    }

private:
    QPixmap m_behind;
    QPixmap m_card;
    QRect m_cardRect;
    QColor m_barrier;
    qreal m_progress = 0;
    qreal m_scale = 1;
};

QPushButton *defaultButtonOf(QWidget *card)
{
    for (QPushButton *b : card->findChildren<QPushButton *>())
        if (b->isDefault())
            return b;
    return nullptr;
}

} // namespace

ModalOverlay::ModalOverlay(QWidget *context, QWidget *content, int cardWidth)
    : QWidget(context ? context->window() : nullptr)
    , m_content(content)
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
    // Moving the content into the card forgets the field it chose for the
    // keys (a dialog that focuses its quantity, say): kept for open().
    m_contentFocus = content->focusWidget();
    column->addWidget(content);

    if (parentWidget())
        parentWidget()->installEventFilter(this);
    // A card whose content grows (a message shown under a field) grows with it
    // instead of squeezing its fields.
    m_card->installEventFilter(this);
    // A dialog of a screen must not outlive it over the next screen.
    if (context && context != parentWidget())
        connect(context, &QObject::destroyed, this, &ModalOverlay::closeWithContext);
    followTheme(this);
    followTheme(m_card);
    // A scanner's Return answers no card.
    CardScanGuard::watchCover(this, CardScanGuard::Cover::card);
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

void ModalOverlay::setBarrierOpacity(qreal opacity)
{
    m_barrierOpacity = opacity;
    update();
}

qreal ModalOverlay::barrierOpacity() const
{
    if (m_barrierOpacity >= 0)
        return m_barrierOpacity;
    return (WidgetTheme::current().dark ? 150 : 110) / 255.0;
}

void ModalOverlay::setCardMargins(int margin) { m_card->layout()->setContentsMargins(margin, margin, margin, margin); }

void ModalOverlay::setEntrance(int ms, qreal fromScale)
{
    m_entranceMs = ms;
    m_entranceScale = fromScale;
}

ModalOverlay::~ModalOverlay()
{
    // The children (the dialog among them) die after this part of the object;
    // their destroyed signals must not reach an overlay that is already gone.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

ModalOverlay *ModalOverlay::embed(QDialog *dialog, QWidget *context, int cardWidth,
                                  const std::function<void(ModalOverlay *)> &configure)
{
    auto *overlay = new ModalOverlay(context, dialog, cardWidth);
    overlay->setObjectName(dialog->objectName() + QStringLiteral("Overlay"));
    overlay->setCardMargins(12);
    QPointer<QDialog> guard(dialog);
    auto reject = [guard] {
        if (guard && guard->isVisible())
            guard->reject();
    };
    overlay->setEscapeAction(reject);
    overlay->setTapOutsideAction(reject);
    // The backdrop goes with the answer; the dialog is read and deleted by
    // its owner, and the overlay follows it.
    connect(dialog, &QDialog::finished, overlay, [overlay] { overlay->close(false); });
    connect(dialog, &QObject::destroyed, overlay, [overlay] { overlay->close(true); });
    if (configure)
        configure(overlay);
    dialog->setResult(0);
    dialog->show();
    overlay->open();
    return overlay;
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
    m_openingDefault = defaultButtonOf(m_card);
    fitToWindow();
    if (m_entranceMs > 0 && parentWidget() && !MotionPreference::instance().reducedMotion())
        startEntrance();
    show();
    raise();
    if (m_veil)
        m_veil->raise();
    // Focus goes to the field the dialog chose, else to the first field of
    // the card, else to the backdrop, so keys never reach the screen beneath.
    QWidget *first = chosenFocus();
    if (!first)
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

QWidget *ModalOverlay::chosenFocus() const
{
    // A choice made after the content moved in is the newer one.
    for (QWidget *w : {m_content->focusWidget(), m_contentFocus.data()})
        if (w && m_card->isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && w->focusPolicy() != Qt::NoFocus)
            return w;
    return nullptr;
}

void ModalOverlay::startEntrance()
{
    // The window as it is before the backdrop covers it, and the card as it
    // will show.
    const QPixmap behind = parentWidget()->grab();
    QColor barrier(Qt::black);
    barrier.setAlphaF(barrierOpacity());
    auto *veil = new EntranceVeil(this, behind, m_card->grab(), m_card->geometry(), barrier);
    m_veil = veil;
    auto *animation = new QVariantAnimation(veil);
    animation->setDuration(m_entranceMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    const qreal fromScale = m_entranceScale;
    connect(animation, &QVariantAnimation::valueChanged, veil,
            [veil, fromScale](const QVariant &v) { veil->setProgress(v.toReal(), fromScale); });
    connect(animation, &QVariantAnimation::finished, veil, &QObject::deleteLater);
    veil->setProgress(0, fromScale);
    veil->show();
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ModalOverlay::dismiss() { close(true); }

void ModalOverlay::close(bool destroy)
{
    if (m_closingWithContext)
        return;
    if (destroy && m_dismissed && isHidden()) {
        deleteLater();
        return;
    }
    if (m_dismissed)
        return;
    m_dismissed = true;
    hide();
    finishClosing(destroy);
}

void ModalOverlay::finishClosing(bool destroy)
{
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    emit dismissed();
    if (destroy)
        deleteLater();
}

void ModalOverlay::closeWithContext()
{
    // The screen is being destroyed: its own part is gone already, while
    // its slots are still connected. The card hides now; the focus and the
    // dismissal follow once that destruction is over, when nothing of the
    // screen is left to call (its slots disconnected, a field of it that had
    // the focus gone with it).
    if (m_dismissed) {
        deleteLater();
        return;
    }
    m_dismissed = true;
    m_closingWithContext = true;
    hide();
    QMetaObject::invokeMethod(this, [this] { finishClosing(true); }, Qt::QueuedConnection);
}

void ModalOverlay::fitToWindow()
{
    if (!parentWidget() || m_fitting)
        return;
    m_fitting = true;
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_fitting};
    setGeometry(parentWidget()->rect());
    if (m_cardSize) {
        m_card->setFixedSize(m_cardSize(size()));
    } else {
        m_card->adjustSize();
        const int width = qMin(m_card->width(), qMax(200, this->width() - 32));
        m_card->setFixedWidth(width);
        m_card->adjustSize();
        // A wrapped text's hint is taken at a width of its own: the card is
        // as tall as its text wraps at the card's width.
        if (m_card->hasHeightForWidth())
            m_card->resize(width, qMax(m_card->height(), m_card->heightForWidth(width)));
    }
    if (m_veil)
        m_veil->setGeometry(rect());
    m_card->move((this->width() - m_card->width()) / 2, qMax(16, (this->height() - m_card->height()) / 2));
}

bool ModalOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        || (watched == m_card && event->type() == QEvent::LayoutRequest && !m_fitting))
        fitToWindow();
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible()) {
        // Open dialogs stay above what the window gains, in their order, and
        // the toasts stay readable above them.
        for (ModalOverlay *o : openOn(parentWidget()))
            o->raise();
        for (ToastHost *toasts : parentWidget()->findChildren<ToastHost *>(Qt::FindDirectChildrenOnly))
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
            QPushButton *chosen = defaultButtonOf(m_card);
            if (!chosen)
                chosen = m_openingDefault;
            if (chosen && chosen->isEnabled() && chosen->isVisibleTo(this))
                chosen->click();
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

void ModalOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (m_onTapOutside && !m_card->geometry().contains(event->position().toPoint()))
        m_onTapOutside();
}

void ModalOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor barrier(Qt::black);
    barrier.setAlphaF(barrierOpacity());
    p.fillRect(rect(), barrier);
}
