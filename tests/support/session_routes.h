#pragma once
// Test routes of the sign-in reads: a small shop with one terminal, its
// document types, taxes, discount charge, ticket lines, Yappy configuration
// and certification data, answering in the server's own shapes.
#include "fake_server.h"
#include "platform/json.h"

#include <QList>
#include <QString>

struct SessionScenario
{
    // Secrets are distinctive so a test can search for them anywhere.
    QString preToken = QStringLiteral("PRETOKEN-7c1d-secret");
    QString accessToken = QStringLiteral("ACCESSTOKEN-9f8e-secret");
    QString yappyApiKey = QStringLiteral("YAPPYAPIKEY-3a3a-secret");
    QString yappySecretKey = QStringLiteral("YAPPYSECRET-4b4b-secret");

    qint64 userId = 100;
    qint64 terminalId = 1000001;
    Json clients;
    Json roles;
    Json organizations;
    Json warehouses;
    Json terminal; // the C_POS record (with expanded references)
    Json user;
    Json orgInfo;
    QList<Json> taxes;
    QList<Json> feConfigs;
    Json feProvider;
    Json taxCategory; // with its "C_Tax" list
    Json charge;
    Json priceList; // with its "M_PriceList_Version" list
    Json defaultPriceList;
    Json paymentTerm;
    QList<Json> docTypes;
    Json printerConfig;
    Json yappyConf;
    Json yappyGroup;
    QList<Json> charts;
    qint64 tenderTypeCount = 3;

    // The demo shop's values.
    static SessionScenario shop();
};

// Installs one route per model path the sign-in reads.
void installSessionRoutes(FakeServer &server, SessionScenario &scenario);

// The id compared in a "<Column> eq <n>" filter, or -1.
qint64 filterId(const QString &filter, const QString &column);

// Puts every value of the signed-in state back to its start value and
// empties the in-app log (tests run many sign-ins in one process).
void resetSessionState();

// Records what the session layer asked of the screens.
class FakeSessionUi;
struct SessionUiCalls
{
    int loginRequests = 0;
    QList<QString> toasts;
};
// Installs a fake screen layer and gives its record.
SessionUiCalls &installFakeSessionUi();
