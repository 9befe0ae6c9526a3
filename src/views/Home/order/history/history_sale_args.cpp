/*
 * Fills the arguments that open the sale screen for a copy, a conversion or a return. The source
 * order goes along by id alone; no line or amount is copied here.
 */
#include "views/Home/order/history/history_sale_args.h"

#include "API/pos.h"

OrderNewPageArgs duplicateOrderArgs(const OrderRecord &order)
{
    OrderNewPageArgs args;
    args.isRefund = false;
    const std::optional<qint64> typeId = json::refId(order, "doctypetarget");
    const QString typeName = referenceText(order, "doctypetarget", "name");
    // The id and the name fall back separately: an order whose reference has an id but no name
    // keeps its own id and takes the terminal's name.
    args.doctypeID = typeId ? typeId : POS::docTypeID;
    args.orderName = typeName.isEmpty() ? POS::docTypeName : std::optional<QString>(typeName);
    args.sourceOrderId = orderFacts(order).id;
    return args;
}

OrderNewPageArgs convertOrderArgs(const OrderRecord &order, const ConvertTarget &target)
{
    OrderNewPageArgs args;
    args.isRefund = false;
    args.doctypeID = target.id;
    args.orderName = target.name;
    args.sourceOrderId = orderFacts(order).id;
    return args;
}

OrderNewPageArgs refundOrderArgs(std::optional<qint64> sourceOrderId)
{
    OrderNewPageArgs args;
    args.isRefund = true;
    args.doctypeID = POS::refundDocTypeID;
    args.orderName = POS::refundDocTypeName;
    args.sourceOrderId = sourceOrderId;
    return args;
}
