#pragma once
// A customer's completed sales invoice that still owes money, as the service
// normalises it: {"id", "clientId", "organizationId", "currencyId",
// "documentNo", "description", "grandTotal", "totalPaid", "outstandingDebt",
// "paymentProgress", "lines": [{"id", "productId", "productName",
// "quantity", "price"}]}. The payment screen adds "amountToPay" to the
// copies it selects.
#include "platform/json.h"

using OpenInvoiceRecord = Json;
