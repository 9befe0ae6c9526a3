#pragma once
// The settings' server routes on a FakeIdempiere: the organisation info's PUT
// by universal id (the logo kept decoded), the country lookup with its paging
// faults, ticket-lines writes that may answer 201, and the password process.
// The plain model reads and writes of AD_Org, C_Location, C_City and
// QVR_POSPrinterConfig are the fake's generic routes.
#include "support/fake_delivery.h"
#include "support/fake_idempiere.h"

#include <QByteArray>
#include <QString>

struct FakeSettingsKnobs
{
    // Country pages.
    bool countryRowCount = true; // false: the "row-count" member is left out
    bool countryPage2Fails = false; // the page with $skip=100 answers 500
    // Ticket-lines PUT status (200 or 201).
    int printerConfigPutStatus = 200;

    // The password process.
    enum class PasswordAnswer { Ok, IsError, CreatedWithoutIsError, ServerError, NotJson };
    PasswordAnswer passwordAnswer = PasswordAnswer::Ok;
    QString passwordErrorSummary = QStringLiteral("La clave no cumple la política");
    // How the answer of a password change that was made reaches the
    // terminal (a cut body, a gateway's page, ...); as written when unset.
    FakeDelivery passwordDelivery;

    // What the routes saw.
    QByteArray lastLogo; // the last uploaded logo, decoded
    int passwordChanges = 0;
};

// Declares the settings tables and installs the routes above.
void installSettingsRoutes(FakeIdempiere &fake, FakeSettingsKnobs &knobs);

// A demo organisation: AD_Org, AD_OrgInfo with its address, a few countries
// with their cities and the terminal's ticket lines. Gives the uid of the
// organisation info.
struct FakeOrgSeed
{
    qint64 orgId = 0;
    QString orgName;
    QString taxId;
    QString dv;
    QString phone;
    QString email;
    bool withLocation = true;
    QString address1;
    QString locationIdentifier; // empty: the fake's own identifier
    QString countryName;
    QString cityName;
    qint64 posId = 0; // 0: no ticket lines
};
struct FakeOrgIds
{
    QString orgInfoUid;
    qint64 orgInfoId = 0;
    qint64 locationId = 0;
    qint64 countryId = 0;
    qint64 cityId = 0;
    qint64 printerConfigId = 0;
};
FakeOrgIds seedOrganization(FakeIdempiere &fake, const FakeOrgSeed &seed);
