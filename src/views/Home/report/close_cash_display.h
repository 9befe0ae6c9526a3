#pragma once
// Reading a cash close for the screens: amounts that may arrive as texts,
// the two money texts, the close id a detail works on and the document
// status pills shared by the list and the detail.
#include "platform/json.h"

#include <QString>
#include <optional>

// A number as is; any other value as text without ",", read as a decimal;
// 0 when it does not read.
double closeCashAmount(const Json &value);
double closeCashAmount(const Json &record, const char *key);
// The detail's money: "$" and two decimals, no grouping ("$1234.50", "$-5.00").
QString closeCashMoney(double amount);
// The list's money: the currency symbol right before "#,##0.00".
QString closeCashListMoney(const Json &grandTotal);

// The close a detail opened with `first` works on: its "id", else its
// "Record_ID" (a text read as a whole number); none when below 1 or unreadable.
std::optional<qint64> closeCashIdOf(const Json &first);

// "name" of a {id, name} reference, "---" when absent.
QString closeCashRefName(const Json &record, const char *key);

// A status's label and icon; its colour is docStatusColor's.
struct StatusPill
{
    QString label;
    QString icon; // a Material icon name
};
StatusPill docStatusPill(const QString &code);
