/*
 * Runs resolveInvoicePaymentConfiguration against a fake server and checks the requests it sends,
 * the ids it returns and the error texts it throws. Before each test, init empties the cache and
 * sets up a new server, one bank account in currency 100 and a fixed token, client and
 * organisation. A test then changes a server answer or a part of the cache key and calls
 * resolveText, which turns a result or an exception into one string to compare. Request counts
 * tell a cached answer from a new read: a full resolution sends three, a repeat none.
 */
#include "support/fake_idempiere.h"
#include "support/fake_invoice_payments.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "views/Home/invoice/invoice_payment_configuration.h"
#include "views/Home/invoice/invoice_payment_errors.h"

#include <QtTest>
#include <memory>

using namespace invoicepay;

// The receipt and allocation types and the bank currency: resolved once per
// token, client, organisation and bank account, never guessed.
class TestInvoicePaymentConfiguration : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    // Shared with the routes installed in init, so a test changes the bank account's currency
    // answer by writing a field here.
    std::shared_ptr<FakeInvoicePaymentKnobs> knobs;
    qint64 bankAccount = 0;
    const QString docTypePath = QStringLiteral("/api/v1/models/C_DocType");

    // Blocks until the coroutine ends and gives "receipt/allocation/currency", or the failure text
    // of a thrown exception. With the account from init a success ends in "/100".
    QString resolveText()
    {
        try {
            const InvoicePaymentConfiguration c = async::waitFor(
                resolveInvoicePaymentConfiguration(bankAccount, nullptr, api::WriteSession::signedIn()));
            return QStringLiteral("%1/%2/%3").arg(c.receiptDocTypeId).arg(c.allocationDocTypeId).arg(c.currencyId);
        } catch (const std::exception &e) {
            return failureText(e);
        }
    }
    int requestCount() const { return fake->server().requests().size(); }

private slots:
    void initTestCase()
    {
        Clock::setTimeScale(0.001);
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    }

    void init()
    {
        resetSessionState();
        // Token, client and organisation are the same in each init, and a new fake may hand out
        // the same account id, so an entry left by an earlier test could match and no request
        // would be sent.
        _clearInvoicePaymentConfigurationCache();
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        fake->setAuthRequired(false);
        knobs = installInvoicePaymentRoutes(*fake);
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = QStringLiteral("Bearer SECRET-config-token");
        Token::clientId = 1000000;
        Token::organizationId = 1000000;
        fake->insert("C_Currency", {{"id", 100}, {"ISO_Code", "USD"}});
        bankAccount = fake->insert("C_BankAccount", {{"Name", "Caja"}, {"C_Currency_ID", 100}});
    }

    void cleanup() { fake.reset(); }

    void resolvesOnceForTheSameKey()
    {
        const QString first = resolveText();
        QVERIFY2(!first.startsWith(QStringLiteral("Exception")), qPrintable(first));
        QVERIFY(first.endsWith(QStringLiteral("/100")));
        const QList<FakeRequest> reads = fake->server().requestsTo("GET", docTypePath);
        // One read for the receipt type and one for the allocation type; the bank account checked
        // below is the third request.
        QCOMPARE(reads.size(), 2);
        QCOMPARE(reads[0].query("$filter"), QStringLiteral("DocBaseType eq 'ARR' and IsSOTrx eq true"));
        QCOMPARE(reads[0].query("$select"), QStringLiteral("Name,DocBaseType,IsSOTrx"));
        QCOMPARE(reads[1].query("$filter"), QStringLiteral("DocBaseType eq 'CMA'"));
        QCOMPARE(fake->server().countTo("GET", QStringLiteral("/api/v1/models/C_BankAccount/%1").arg(bankAccount)), 1);

        // Same token, client, organisation and account: nothing is sent.
        fake->server().clearRequests();
        QCOMPARE(resolveText(), first);
        QCOMPARE(requestCount(), 0);
        // The key holds a hash of the token, never the token.
        QVERIFY(!_configurationCacheKeyFor(bankAccount).contains(QStringLiteral("SECRET")));

        // A new token, organisation or account reads the server again.
        Token::authorization = QStringLiteral("Bearer other-token");
        QCOMPARE(resolveText(), first);
        // Two document types and the bank account. The count is not cleared before the next
        // change, so a new organisation brings it from 3 to 6.
        QCOMPARE(requestCount(), 3);
        Token::organizationId = 1000001;
        QCOMPARE(resolveText(), first);
        QCOMPARE(requestCount(), 6);
    }

    void refusesToGuess()
    {
        // The numbers are how many receipt and allocation types the server holds. Two receipt
        // types are refused, where taking the first would be a guess.
        setFakeInvoicePaymentDocTypes(*fake, 2, 1);
        QCOMPARE(resolveText(),
                 QStringLiteral("Exception: Se esperaba un único tipo de documento para \"DocBaseType "
                                "eq 'ARR' and IsSOTrx eq true\" y se encontraron 2."));
        // Nothing cached: the next attempt asks the server again.
        fake->server().clearRequests();
        setFakeInvoicePaymentDocTypes(*fake, 1, 0);
        QCOMPARE(resolveText(),
                 QStringLiteral("Exception: Se esperaba un único tipo de documento para \"DocBaseType "
                                "eq 'CMA'\" y se encontraron 0."));
        // The receipt type is found this time and the allocation type fails, so both reads must
        // have gone out.
        QCOMPARE(fake->server().countTo("GET", docTypePath), 2);

        setFakeInvoicePaymentDocTypes(*fake, 1, 1);
        fake->server().route("GET", docTypePath, [](const FakeRequest &) { return FakeResponse::error(500, "x"); });
        QCOMPARE(resolveText(), QStringLiteral("Exception: No se pudo resolver el tipo de documento (500)."));
        // One record passes the check for a single match, so this answer gets as far as the check
        // of its id.
        fake->server().route("GET", docTypePath, [](const FakeRequest &) {
            return FakeResponse::json(Json{{"records", Json::array({Json{{"Name", "sin id"}}})}});
        });
        QCOMPARE(resolveText(), QStringLiteral("Exception: El tipo de documento encontrado no tiene un ID válido."));
    }

    void bankCurrencyShapes()
    {
        knobs->bankCurrency = FakeInvoicePaymentKnobs::BankCurrency::Number;
        QVERIFY(resolveText().endsWith(QStringLiteral("/100")));

        // The success above is cached under the same key; without this the absent currency would
        // not be read.
        _clearInvoicePaymentConfigurationCache();
        knobs->bankCurrency = FakeInvoicePaymentKnobs::BankCurrency::Absent;
        QCOMPARE(resolveText(), QStringLiteral("Exception: La cuenta bancaria no tiene una moneda configurada."));
        // Nothing cached after the failure.
        fake->server().clearRequests();
        knobs->bankCurrency = FakeInvoicePaymentKnobs::BankCurrency::Reference;
        QVERIFY(resolveText().endsWith(QStringLiteral("/100")));
        // All three reads are sent again: a failed currency does not leave the two document types
        // cached.
        QCOMPARE(requestCount(), 3);

        _clearInvoicePaymentConfigurationCache();
        // No account with this id was inserted, so the fake server answers 404.
        bankAccount = 4242;
        QCOMPARE(resolveText(),
                 QStringLiteral("Exception: No se pudo consultar la moneda de la cuenta bancaria (404)."));
    }
};

QUENFOLD_TEST_MAIN(TestInvoicePaymentConfiguration)
#include "tst_invoice_payment_configuration.moc"
