#include "views/Home/order/history/order_detail_state.h"

#include "views/Home/order/history/active_return_check.h"
#include "views/Home/order/history/order_card_logic.h"
#include "views/Home/order/tickets/my_order_print_generator.h"

#include <QPointer>

OrderDetailSource OrderDetailSource::standard()
{
    OrderDetailSource source;
    source.fetchElectronicInvoice = [](qint64 orderId) { return fetchElectronicInvoiceInfo(orderId); };
    source.hasActiveReturn = [](qint64 orderId, Json invoices) {
        return hasActiveReturnForOrder(orderId, std::move(invoices));
    };
    source.createCreditMemo = [](qint64 invoiceId) { return ::createCreditMemo(invoiceId); };
    source.completeOrder = [](qint64 orderId) { return docComplete(orderId); };
    source.resendElectronicInvoice = [](qint64 invoiceId) { return syncFEProcess(invoiceId); };
    source.conversionDocTypes = [] { return ::conversionDocTypes(); };
    return source;
}

OrderDetailState::OrderDetailState(OrderRecord order, OrderDetailSource source, QObject *parent)
    : QObject(parent)
    , m_order(std::move(order))
    , m_source(std::move(source))
{}

QCoro::Task<> OrderDetailState::loadElectronicInvoice()
{
    QPointer<OrderDetailState> self(this);
    const quint64 generation = ++m_electronicInvoiceGeneration;
    m_electronicInvoice.reset();
    emit electronicInvoiceChanged();
    const std::optional<qint64> orderId = orderFacts(m_order).id;
    if (!orderId)
        co_return;
    std::optional<Json> info = co_await m_source.fetchElectronicInvoice(*orderId);
    // An answer of an earlier read is dropped.
    if (!self || generation != m_electronicInvoiceGeneration)
        co_return;
    m_electronicInvoice = std::move(info);
    emit electronicInvoiceChanged();
}

void OrderDetailState::setElectronicInvoice(const std::optional<Json> &info)
{
    ++m_electronicInvoiceGeneration;
    m_electronicInvoice = info;
    emit electronicInvoiceChanged();
}

QCoro::Task<ReturnCheck> OrderDetailState::checkReturnAllowed()
{
    const std::optional<qint64> orderId = orderFacts(m_order).id;
    if (!orderId)
        co_return ReturnCheck::failed;
    const Json invoices = orderFacts(m_order).invoices;
    bool exists = false;
    try {
        exists = co_await m_source.hasActiveReturn(*orderId, invoices);
    } catch (...) {
        co_return ReturnCheck::failed;
    }
    if (exists)
        co_return ReturnCheck::alreadyExists;
    co_return ReturnCheck::allowed;
}

QCoro::Task<CreditMemoOutcome> OrderDetailState::createCreditMemo()
{
    const std::optional<qint64> invoiceId = firstInvoiceId(m_order);
    CreditMemoOutcome outcome;
    if (!invoiceId)
        co_return outcome;
    outcome = co_await m_source.createCreditMemo(*invoiceId);
    co_return outcome;
}

QCoro::Task<ActionResult> OrderDetailState::completeOrder()
{
    const std::optional<qint64> orderId = orderFacts(m_order).id;
    ActionResult result = Json{{"success", false}};
    if (!orderId)
        co_return result;
    result = co_await m_source.completeOrder(*orderId);
    co_return result;
}

QCoro::Task<ActionResult> OrderDetailState::resendElectronicInvoice(qint64 invoiceId)
{
    ActionResult result = co_await m_source.resendElectronicInvoice(invoiceId);
    co_return result;
}

QCoro::Task<QList<Json>> OrderDetailState::conversionDocTypes()
{
    QList<Json> types = co_await m_source.conversionDocTypes();
    co_return types;
}
