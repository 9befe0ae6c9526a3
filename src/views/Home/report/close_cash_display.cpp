/*
 * Turns the loosely typed JSON of a cash close into values the screens can show. Each reader
 * accepts missing keys, nulls and wrong types and answers with a fallback (0, no id or "---")
 * instead of failing. The money texts and the status pills build on these plain values and keep no
 * state.
 */
#include "views/Home/report/close_cash_display.h"

#include "API/pos.h"
#include "shared/format/formatters.h"
#include "shared/format/money_text.h"

#include <QLocale>

double closeCashAmount(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_null())
        return 0;
    QString text
        = value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
    // Commas are taken as grouping marks: "1,234.50" becomes "1234.50" and reads as 1234.5. A
    // boolean arrives here as the text "true", does not read and gives 0.
    text.remove(QLatin1Char(','));
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0;
}

double closeCashAmount(const Json &record, const char *key)
{
    if (!record.is_object())
        return 0;
    const auto it = record.find(key);
    return it == record.end() ? 0 : closeCashAmount(*it);
}

QString closeCashMoney(double amount) { return QStringLiteral("$") + moneyText(amount); }

QString closeCashListMoney(const Json &grandTotal)
{
    return POS::currencySymbol + formatAmount(closeCashAmount(grandTotal));
}

std::optional<qint64> closeCashIdOf(const Json &first)
{
    if (!first.is_object())
        return std::nullopt;
    // Record_ID is consulted only when "id" is missing or null. An "id" that is present but
    // unreadable or below 1 gives no id at all, even beside a good Record_ID.
    auto it = first.find("id");
    if (it == first.end() || it->is_null())
        it = first.find("Record_ID");
    if (it == first.end() || it->is_null())
        return std::nullopt;
    std::optional<qint64> id;
    if (it->is_number_integer()) {
        id = it->get<qint64>();
    } else {
        // The text must be a whole number: " 42 " gives 42, while a JSON 12.5 is dumped as "12.5"
        // and gives none.
        const QString text
            = it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
        bool ok = false;
        const qint64 v = text.trimmed().toLongLong(&ok);
        if (ok)
            id = v;
    }
    if (!id || *id < 1)
        return std::nullopt;
    return id;
}

QString closeCashRefName(const Json &record, const char *key)
{
    if (!record.is_object())
        return QStringLiteral("---");
    const auto it = record.find(key);
    if (it == record.end() || !it->is_object())
        return QStringLiteral("---");
    const auto name = it->find("name");
    if (name == it->end() || name->is_null())
        return QStringLiteral("---");
    // A name that is not a string is shown as its JSON text, so the number 7 appears as "7".
    return name->is_string() ? QString::fromStdString(name->get<std::string>()) : QString::fromStdString(name->dump());
}

StatusPill docStatusPill(const QString &code)
{
    if (code == QLatin1String("DR"))
        return {QStringLiteral("Borrador"), QStringLiteral("edit")};
    if (code == QLatin1String("CO"))
        return {QStringLiteral("Completado"), QStringLiteral("check_circle")};
    if (code == QLatin1String("CL"))
        return {QStringLiteral("Cerrado"), QStringLiteral("lock")};
    if (code == QLatin1String("VO"))
        return {QStringLiteral("Anulado"), QStringLiteral("cancel")};
    if (code == QLatin1String("IP"))
        return {QStringLiteral("En proceso"), QStringLiteral("hourglass_bottom")};
    if (code == QLatin1String("PR"))
        return {QStringLiteral("Preparado"), QStringLiteral("hourglass_bottom")};
    if (code == QLatin1String("WC"))
        return {QStringLiteral("Esperando completar"), QStringLiteral("hourglass_top")};
    if (code == QLatin1String("AP"))
        return {QStringLiteral("Aprobado"), QStringLiteral("thumb_up")};
    if (code == QLatin1String("RJ"))
        return {QStringLiteral("Rechazado"), QStringLiteral("thumb_down")};
    // An unknown code, the empty one included, becomes its own label with a neutral icon. The
    // comparisons above are case-sensitive, so "co" ends here.
    return {code, QStringLiteral("flag")};
}
