/*
 * Turns a tender row into a flat record with ready-made kind flags, and recognises the QR tender
 * by its name instead of its kind code.
 */
#include "views/Home/order/sale/payment_method_record.h"

namespace sale {

PaymentMethodRecord paymentMethodFromRow(const Json &row)
{
    const Json tender = row.is_object() ? row.value("TenderType", Json()) : Json();
    Json code = Json();
    Json label = "Desconocido";
    if (tender.is_object()) {
        if (tender.contains("id") && !tender["id"].is_null())
            code = tender["id"];
        if (tender.contains("identifier") && tender["identifier"].is_string())
            label = tender["identifier"];
    }
    // A null or numeric id leaves c empty, so the four flags are false while tenderTypeID still
    // keeps the id as it came.
    const std::string c = code.is_string() ? code.get<std::string>() : std::string();
    PaymentMethodRecord m = Json::object();
    m["id"] = row.value("id", Json());
    m["name"] = row.value("Name", Json());
    m["tenderType"] = label;
    m["tenderTypeID"] = code;
    m["isCash"] = c == "X";
    m["isRetireDiscount"] = c == "R";
    m["isGlobalDiscount"] = c == "G";
    m["isDiscount"] = c == "R" || c == "G";
    return m;
}

bool isQrMethod(const PaymentMethodRecord &m)
{
    // A record whose name is missing or null is not a QR tender.
    const auto it = m.find("name");
    return it != m.end() && it->is_string()
        && QString::fromStdString(it->get<std::string>()).contains(QLatin1String("yappy"), Qt::CaseInsensitive);
}

} // namespace sale
