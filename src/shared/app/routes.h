#pragma once
// Screens by name. A screen that opens a screen of another part of the
// application asks this table for it, so no part includes another's pages;
// the composition root (app_wiring.cpp) fills it, one line per screen.
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <functional>

// The arguments of one opening; each route documents the keys it reads.
using RouteArgs = QVariantMap;
using RouteFactory = std::function<QWidget *(const RouteArgs &args)>;

namespace route {
inline const QString login = QStringLiteral("login");
// "clients": the sign-in answer's list (Json).
inline const QString config = QStringLiteral("config");
inline const QString dashboard = QStringLiteral("dashboard");
inline const QString productList = QStringLiteral("productList");
inline const QString customerList = QStringLiteral("customerList");
// "isRefund" (bool), and maybe "docTypeId" (qint64), "docTypeName",
// "docSubTypeSO" (text).
inline const QString sale = QStringLiteral("sale");
inline const QString heldTickets = QStringLiteral("heldTickets");
inline const QString orderList = QStringLiteral("orderList");
inline const QString invoicePayment = QStringLiteral("invoicePayment");
inline const QString closeCashList = QStringLiteral("closeCashList");
inline const QString settings = QStringLiteral("settings");
inline const QString console = QStringLiteral("console");
inline const QString changePassword = QStringLiteral("changePassword");
// "name": the typed text to start from (optional).
inline const QString newCustomer = QStringLiteral("newCustomer");
inline const QString newProduct = QStringLiteral("newProduct");
// "order": the order record (Json).
inline const QString orderDetail = QStringLiteral("orderDetail");
// "receipt": the InvoicePaymentReceipt.
inline const QString receiptDetail = QStringLiteral("receiptDetail");
// "record": the cash-close record (Json).
inline const QString closeCashDetail = QStringLiteral("closeCashDetail");
} // namespace route

class Routes
{
public:
    static Routes &instance();

    // Adds or replaces the screen of `name`.
    void add(const QString &name, RouteFactory factory);
    bool contains(const QString &name) const { return m_factories.contains(name); }
    // A new screen for `name`; a route nobody filled gives a stand-in screen
    // that says so, never nothing.
    QWidget *make(const QString &name, const RouteArgs &args = {}) const;
    // Forgets every route (tests).
    void clear() { m_factories.clear(); }

private:
    QHash<QString, RouteFactory> m_factories;
};

// Routes::instance().make(name, args).
QWidget *makeScreen(const QString &name, const RouteArgs &args = {});
