#pragma once
// The history's filter and the small page values that the history screen,
// its store and the server queries hand to each other.
#include "platform/json.h"
#include "views/Home/order/tickets/invoice_payment_receipt.h"
#include "views/Home/order/order_record.h"

#include <QList>
#include <QString>
#include <optional>
#include <variant>

// An immutable filter. Texts are kept as given and trimmed at every use, so
// " Ana " and "Ana" are one filter (one JSON text, one stored page).
class HistorySearchCriteria
{
public:
    struct Fields
    {
        QString customerText{};
        QString documentText{};
        std::optional<QString> docStatus{};
        bool onlyMyMovements = false;
        std::optional<qint64> organizationId{};
    };
    // What copyWith changes: a member left unset keeps the current value.
    struct Changes
    {
        std::optional<QString> customerText{};
        std::optional<QString> documentText{};
        std::optional<QString> docStatus{};
        std::optional<bool> onlyMyMovements{};
        std::optional<qint64> organizationId{};
        bool clearDocStatus = false;
        bool clearOrganization = false;
    };

    HistorySearchCriteria() = default;
    explicit HistorySearchCriteria(Fields fields)
        : m(std::move(fields))
    {}

    const QString &customerText() const { return m.customerText; }
    const QString &documentText() const { return m.documentText; }
    const std::optional<QString> &docStatus() const { return m.docStatus; }
    bool onlyMyMovements() const { return m.onlyMyMovements; }
    const std::optional<qint64> &organizationId() const { return m.organizationId; }

    // Tolerant of the members' types: texts from any value, organisation from
    // a number (truncated) or an integer text, the flag only from true.
    static HistorySearchCriteria fromJson(const Json &object);
    // The five keys, always all, in their fixed order; texts trimmed.
    Json toJson() const;
    // The compact JSON text: part of stored page keys and pinned filters.
    QString jsonText() const;

    HistorySearchCriteria copyWith(const Changes &changes) const;
    HistorySearchCriteria copyWith() const { return *this; }
    bool isEmpty() const;

    bool operator==(const HistorySearchCriteria &other) const;
    bool operator!=(const HistorySearchCriteria &other) const { return !(*this == other); }

private:
    Fields m;
};

size_t qHash(const HistorySearchCriteria &criteria, size_t seed = 0);

// Typed text made safe to stand between single quotes in a server filter:
// trimmed, and every ', ( and ) replaced by _ (the one-character wildcard),
// because the server keeps a doubled quote as two quotes and refuses an
// unbalanced parenthesis inside a quoted value.
QString escapeODataText(const QString &text);

// One page of a server query.
template<typename T>
struct PagedResult
{
    QList<T> records;
    // The rows of the whole query over all pages, as the server reports them.
    qint64 rowCount = 0;
};

// The server's row counts of the two queries behind a history page. A page
// holds up to 50 of each kind, so the pager counts pages and ranges by them.
struct HistoryRowCounts
{
    qint64 orders = 0;
    qint64 receipts = 0;
    qint64 total() const { return orders + receipts; }
    bool operator==(const HistoryRowCounts &) const = default;
};

// One page read back from the history store.
struct CachedOrderHistoryPage
{
    QList<OrderRecord> orders;
    QList<InvoicePaymentReceipt> receipts;
    // The stored total of the query, orders and receipts together.
    qint64 totalCount = 0;
    // The server's two counts behind the total; absent on a page stored
    // before they were kept.
    std::optional<HistoryRowCounts> rowCounts{};
};

// One element of a shown page: a receipt, otherwise an order map.
using HistoryItem = std::variant<OrderRecord, InvoicePaymentReceipt>;

// One page as the history screen holds it: orders and receipts merged,
// newest first.
struct UnifiedHistoryPage
{
    QList<HistoryItem> items;
    qint64 totalCount = 0;
    // The two queries' row counts, from the server or kept with the stored
    // page; absent when neither knows them.
    std::optional<HistoryRowCounts> rowCounts{};
};
