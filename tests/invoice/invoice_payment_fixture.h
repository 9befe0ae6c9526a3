#pragma once
// The shop the invoice payment tests pay in on the fake server: a customer,
// a bank account, cash and card, a terminal and its seller; and the screen
// state filled in as a cashier would, every invoice paid in full.
#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/json.h"
#include "platform/preferences.h"
#include "support/fake_idempiere.h"
#include "support/fake_invoice_payments.h"
#include "support/session_routes.h"
#include "views/Home/invoice/invoice_payment_configuration.h"
#include "views/Home/invoice/invoice_payment_state.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace invoicefx {

inline constexpr qint64 kOrganization = 1000000;

// Nothing of an earlier test left (the session, a batch waiting, the
// configuration read) and `fake` started with the invoice payment routes;
// null when it did not start.
inline std::shared_ptr<FakeInvoicePaymentKnobs> startAfresh(FakeIdempiere &fake)
{
    resetSessionState();
    Preferences::instance().clear();
    invoicepay::_clearInvoicePaymentConfigurationCache();
    if (!fake.start())
        return nullptr;
    fake.setAuthRequired(false);
    return installInvoicePaymentRoutes(fake);
}

// The shop's records on the fake server, by id.
struct Shop
{
    qint64 customer = 0, bank = 0, cash = 0, card = 0, pos = 0, rep = 0;

    void insertInto(FakeIdempiere &fake)
    {
        fake.insert("C_Currency", {{"id", 100}, {"ISO_Code", "USD"}});
        bank = fake.insert("C_BankAccount", {{"Name", "Caja"}, {"C_Currency_ID", 100}});
        customer = fake.insert("C_BPartner", {{"Name", "Ana Pérez"}, {"TaxID", "8-700-123"}});
        cash = fake.insert("C_POSTenderType", {{"Name", "Efectivo"}, {"TenderType", "X"}});
        card = fake.insert("C_POSTenderType", {{"Name", "Tarjeta"}, {"TenderType", "K"}});
        pos = fake.insert("C_POS", {{"Name", "Caja 1"}});
        rep = fake.insert("AD_User", {{"Name", "Cajera Ana"}});
    }

    // The terminal signed in to the server at `baseUrl`, its seller the shop's.
    void signInAt(const QString &baseUrl, const QString &authorization) const
    {
        EndPoints::baseURL = baseUrl;
        Token::authorization = authorization;
        Token::clientId = 1000000;
        Token::organizationId = kOrganization;
        UserData::id = rep;
        UserData::name = QStringLiteral("Cajera Ana");
        POS::bankAccountID = bank;
        POS::cPosID = pos;
        POS::isPOSMode = true;
    }

    // Tender types and sellers are stand-ins with the fake's ids; the
    // invoices and the batch are the server's.
    InvoicePaymentSource source() const
    {
        InvoicePaymentSource s = InvoicePaymentSource::server();
        const qint64 x = cash, k = card, r = rep;
        s.paymentMethods = [x, k]() -> QCoro::Task<QList<Json>> {
            QList<Json> methods{Json{{"id", x}, {"name", "Efectivo"}, {"tenderTypeID", "X"}, {"isDiscount", false}},
                                Json{{"id", k}, {"name", "Tarjeta"}, {"tenderTypeID", "K"}, {"isDiscount", false}}};
            co_return methods;
        };
        s.salesReps = [r]() -> QCoro::Task<QList<Json>> {
            QList<Json> reps{Json{{"id", r}, {"name", "Cajera Ana"}}};
            co_return reps;
        };
        return s;
    }
};

// A completed invoice of `customer`'s, nothing of it paid yet.
inline qint64 addInvoice(FakeIdempiere &fake, qint64 customer, double total, const char *number,
                         qint64 organization = kOrganization)
{
    FakeCustomerInvoice invoice;
    invoice.customerId = customer;
    invoice.organizationId = organization;
    invoice.grandTotal = total;
    invoice.documentNo = QString::fromLatin1(number);
    return addFakeCustomerInvoice(fake, invoice);
}

// The screen opened with `customer` chosen and its invoices read.
inline std::unique_ptr<InvoicePaymentPageState> openedFor(const InvoicePaymentSource &source, const Json &customer)
{
    auto state = std::make_unique<InvoicePaymentPageState>(source);
    async::waitFor(state->_loadPaymentMethods());
    async::waitFor(state->_loadSalesReps());
    async::waitFor(state->_selectCustomer(customer));
    return state;
}

// The invoice chosen through its dialog with the whole balance.
inline void chooseInFull(InvoicePaymentPageState &state, const Json &invoice)
{
    const double owed = invoiceScreenNumber(invoice["outstandingDebt"]);
    state.setInvoiceDialog([owed](Json, std::optional<double>) -> QCoro::Task<std::optional<double>> {
        std::optional<double> amount = owed;
        co_return amount;
    });
    async::waitFor(state._showInvoiceDialog(invoice));
}

// Every listed invoice chosen in full, 60 in cash and the rest on card.
inline void payEveryInvoiceInFull(InvoicePaymentPageState &state, const Shop &shop)
{
    for (const Json &invoice : state.invoices())
        chooseInFull(state, invoice);
    state.setAmountText(shop.cash, QStringLiteral("60"));
    state.fillWithRemaining(shop.card);
}

inline QList<qint64> idsOf(const QList<Json> &invoices)
{
    QList<qint64> ids;
    for (const Json &invoice : invoices)
        ids << json::integer(invoice, "id").value_or(0);
    return ids;
}

// The server commits each batch; the shop's proxy answers 504 with its page.
inline FakeHandler gatewayPageAfterCommitting(FakeIdempiere &fake, std::shared_ptr<FakeInvoicePaymentKnobs> knobs)
{
    FakeIdempiere *f = &fake;
    return [f, knobs](const FakeRequest &request) {
        runFakeInvoicePaymentBatch(*f, *knobs, request.json());
        return FakeResponse::htmlPage(504);
    };
}

} // namespace invoicefx
