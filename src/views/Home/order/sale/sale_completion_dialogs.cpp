#include "views/Home/order/sale/sale_completion_dialogs.h"

#include "shared/format/money_text.h"
#include "shared/localization/localization.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class ClosedRelay : public QObject
{
    Q_OBJECT
public:
    void give()
    {
        if (m_given)
            return;
        m_given = true;
        emit closed();
    }
signals:
    void closed();

private:
    bool m_given = false;
};

} // namespace

ChangeCard::ChangeCard(double changeAmount, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("changeCard"));
    const WidgetTheme &theme = WidgetTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *title = new QLabel(tx(QStringLiteral("change")), this);
    QFont titleFont = theme.titleLarge;
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);
    m_amount = new QLabel(QStringLiteral("$") + moneyText(changeAmount), this);
    m_amount->setObjectName(QStringLiteral("changeAmount"));
    QFont big = theme.titleLarge;
    big.setPointSizeF(big.pointSizeF() * 2.2);
    big.setBold(true);
    m_amount->setFont(big);
    m_amount->setAlignment(Qt::AlignCenter);
    column->addWidget(m_amount);
    auto *row = new QHBoxLayout;
    row->addStretch();
    m_close = new QPushButton(tx(QStringLiteral("close")), this);
    m_close->setObjectName(QStringLiteral("changeClose"));
    m_close->setDefault(true);
    m_close->setMinimumHeight(36);
    m_close->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_close);
    column->addLayout(row);
}

QCoro::Task<> showChangeDialog(QWidget *context, double changeAmount)
{
    auto *relay = new ClosedRelay;
    auto *card = new ChangeCard(changeAmount);
    auto *overlay = new ModalOverlay(context, card, 360);
    overlay->setObjectName(QStringLiteral("changeDialog"));
    QPointer<ModalOverlay> guard(overlay);
    QPointer<ClosedRelay> relayGuard(relay);
    auto close = [relayGuard, guard] {
        if (relayGuard)
            relayGuard->give();
        if (guard)
            guard->dismiss();
    };
    QObject::connect(card->closeButton(), &QPushButton::clicked, relay, close);
    overlay->setEscapeAction(close);
    QObject::connect(overlay, &ModalOverlay::dismissed, relay, [relay] { relay->give(); });
    QObject::connect(overlay, &QObject::destroyed, relay, [relay] { relay->give(); });
    overlay->open();
    card->closeButton()->setFocus(Qt::OtherFocusReason);
    co_await qCoro(relay, &ClosedRelay::closed);
    relay->deleteLater();
}

#include "sale_completion_dialogs.moc"
