#include "shared/app/hold_sale_on_close.h"

#include "platform/async.h"
#include "shared/localization/localization.h"
#include "shared/widgets/question_dialog.h"

#include <QCloseEvent>
#include <QPointer>
#include <QWidget>

namespace {

using SaleHold = std::function<QCoro::Task<bool>()>;

class SaleHoldOnClose : public QObject
{
public:
    SaleHoldOnClose(QWidget *window, std::function<SaleHold()> openSaleHold)
        : QObject(window)
        , m_window(window)
        , m_openSaleHold(std::move(openSaleHold))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::Close || m_held)
            return false;
        const SaleHold saver = m_openSaleHold();
        if (!saver)
            return false;
        // The window closes once the sale is held (at once: the hold is a
        // local write).
        event->ignore();
        if (!m_holding) {
            m_holding = true;
            async::spawn(holdThenClose(saver), QStringLiteral("holdOpenSaleBeforeClosing"));
        }
        return true;
    }

private:
    QCoro::Task<> holdThenClose(SaleHold saver)
    {
        QPointer<SaleHoldOnClose> self(this);
        QCoro::Task<bool> holding = saver();
        const bool held = co_await std::move(holding);
        if (!self)
            co_return;
        if (!held) {
            // The ticket could not be written: the sale is on screen only.
            // The cashier is told before it goes and may stay with it.
            const bool closeAnyway = co_await askToCloseWithoutTheSale();
            if (!self)
                co_return;
            if (!closeAnyway) {
                m_holding = false;
                co_return;
            }
        }
        m_held = true;
        // Queued: a close asked for while the first is still being handled
        // is dropped.
        if (m_window)
            QMetaObject::invokeMethod(m_window, &QWidget::close, Qt::QueuedConnection);
    }

    // Yes closes without the sale; no or a dismissal stays.
    QCoro::Task<bool> askToCloseWithoutTheSale()
    {
        if (!m_window)
            co_return true;
        Question question;
        question.title = tx(QStringLiteral("closeSaleNotHeldTitle"));
        question.text = tx(QStringLiteral("closeSaleNotHeldText"));
        question.noText = tx(QStringLiteral("closeSaleNotHeldStay"));
        question.yesText = tx(QStringLiteral("closeSaleNotHeldClose"));
        question.destructive = true;
        QWidget *window = m_window.data();
        const bool yes = co_await askQuestion(window, question);
        co_return yes;
    }

    QPointer<QWidget> m_window;
    std::function<SaleHold()> m_openSaleHold;
    bool m_holding = false;
    bool m_held = false;
};

} // namespace

void holdOpenSaleBeforeClosing(QWidget *window, std::function<std::function<QCoro::Task<bool>()>()> openSaleHold)
{
    if (window && openSaleHold)
        window->installEventFilter(new SaleHoldOnClose(window, std::move(openSaleHold)));
}
