/*
 * Shows the sale placeholder and lets the drawer put its lines on hold. Construction registers a
 * saver with HeldTicketStore and destruction clears it, both naming this page as owner. When the
 * saver runs, _autoPutOnHold() packs the lines and document type into a ticket, stores it, then
 * empties the page.
 */
#include "views/Home/order/order_new_page.h"

#include "API/user_data.h"
#include "platform/clock.h"
#include "shared/current_log_message.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "shared/toast/toast_message.h"
#include "views/Home/order/held_ticket_store.h"

#include <QLabel>
#include <QPointer>

namespace {

Json optionalJson(const std::optional<qint64> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json optionalJson(const std::optional<QString> &value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

} // namespace

OrderNewPage::OrderNewPage(OrderNewPageArgs args, QWidget *parent)
    : OrderNewPage(args.isRefund, args.doctypeID, args.orderName, args.docSubTypeSO, parent)
{
    m_sourceOrderId = args.sourceOrderId;
}

OrderNewPage::OrderNewPage(bool isRefund, std::optional<qint64> docTypeTargetId, std::optional<QString> docTypeName,
                           std::optional<QString> docSubTypeSO, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("placeholderOrderNew"), QStringLiteral("placeholderComingSoon"), parent),
      m_isRefund(isRefund), m_docTypeTargetId(docTypeTargetId), m_docTypeName(std::move(docTypeName)),
      m_docSubTypeSO(std::move(docSubTypeSO))
{
    if (m_docTypeName)
        titleLabel()->setText(*m_docTypeName);
    installMenuButtonBeside(this, titleLabel());
    // A page opened for a document type marks that type's drawer entry, otherwise the plain
    // new-order one.
    MenuDrawer::markScreen(this, m_docTypeTargetId ? DrawerAction::docTypeOrder : DrawerAction::newOrder,
                           m_docTypeTargetId);

    // The newest sale screen owns the hold hook.
    QPointer<OrderNewPage> self(this);
    HeldTicketStore::instance().setActiveOrderSaver(
        [self]() -> QCoro::Task<> {
            // The saver is held outside the page, so it tests the guard and does nothing once the
            // page is gone.
            if (self)
                co_await self->_autoPutOnHold();
        },
        this);
}

OrderNewPage::~OrderNewPage()
{
    HeldTicketStore::instance().clearActiveOrderSaver(this);
}

QCoro::Task<> OrderNewPage::_autoPutOnHold()
{
    // With no lines there is nothing to hold, and a sale being sent must not also become a ticket.
    if (m_lines.isEmpty() || m_submitting)
        co_return;
    QPointer<OrderNewPage> self(this);
    const QDateTime now = Clock::now();
    // Milliseconds times 1000, then the user id: 1700000000123 for user 7 gives
    // "1700000000123000_7"; without a user the last part is 0.
    const QString id = QString::number(now.toMSecsSinceEpoch() * 1000) + QLatin1Char('_')
                       + QString::number(UserData::id.value_or(0));
    Json lines = Json::array();
    for (const Json &line : std::as_const(m_lines))
        lines.push_back(line);
    Json data = Json::object();
    data["isRefund"] = m_isRefund;
    data["doctypeID"] = optionalJson(m_docTypeTargetId);
    data["orderName"] = optionalJson(m_docTypeName);
    data["sourceOrderId"] = nullptr;
    data["docSubTypeSO"] = optionalJson(m_docSubTypeSO);
    data["invoiceLines"] = lines;
    Json ticket = Json::object();
    ticket["version"] = 1;
    ticket["id"] = id.toStdString();
    ticket["createdAt"] = localIsoTimestamp(now).toStdString();
    ticket["updatedAt"] = localIsoTimestamp(now).toStdString();
    ticket["data"] = data;
    co_await HeldTicketStore::instance().save(std::move(ticket));
    // The page may have been closed while the ticket was being stored.
    if (!self)
        co_return;
    // Emptied after the store has finished, so a save that throws leaves the lines on the page.
    self->m_lines.clear();
    ToastMessage::show(self, tx("heldTicketSaved"), ToastType::success);
}
