/*
 * Changes the client's static session state (EndPoints, Token, UserData, LoginCredentials) and the
 * fake servers' tokens together, so that a test can swap the session under a running write.
 * signInDemoCashier sets the session up, playMeanwhile then replaces or ends it, and the two
 * predicates tell the test what to expect after the same case. The state is shared by the whole
 * process, so each sign-in overwrites the one before it.
 */
#include "support/session_meanwhile.h"

#include "API/end_points.h"
#include "API/login_credentials.h"
#include "API/session_state.h"
#include "API/token.h"
#include "API/user_data.h"
#include "support/demo_shop.h"

namespace {

// What a full sign-in of the user's choice leaves in the signed-in state.
QString signedInAs(FakeIdempiere &fake, const char *user, const char *password, qint64 userId, qint64 client,
                   qint64 role, qint64 organization, qint64 warehouse)
{
    EndPoints::baseURL = fake.baseUrl();
    // The token is asked for with the same client, role and organization that go into Token below,
    // so the server's view and the client's agree.
    Token::authorization = fake.signIn(QString::fromLatin1(user), client, role, organization);
    Token::clientId = client;
    Token::roleId = role;
    Token::organizationId = organization;
    Token::warehouseId = warehouse;
    UserData::id = userId;
    LoginCredentials::usuarioController = QString::fromLatin1(user);
    LoginCredentials::claveController = QString::fromLatin1(password);
    return *Token::authorization;
}

void signInTheBackOffice(FakeIdempiere &fake, qint64 client, qint64 role, qint64 organization, qint64 warehouse)
{
    signedInAs(fake, DemoShop::kAdminName, DemoShop::kAdminPassword, DemoShop::kAdminUserId, client, role, organization,
               warehouse);
}

} // namespace

QList<QPair<QString, Meanwhile>> meanwhileCases()
{
    // A new enumerator is not picked up by itself: it needs a row here to be run by the tests that
    // use this table.
    return {{QStringLiteral("its token renewed"), Meanwhile::tokenRenewed},
            {QStringLiteral("logged out"), Meanwhile::loggedOut},
            {QStringLiteral("another user"), Meanwhile::anotherUser},
            {QStringLiteral("another user of another client"), Meanwhile::anotherClient},
            {QStringLiteral("the cashier on another server"), Meanwhile::anotherServer},
            {QStringLiteral("its token ended, another user"), Meanwhile::tokenEndedAnotherUser}};
}

QString signInDemoCashier(FakeIdempiere &fake)
{
    EndPoints::baseURL = fake.baseUrl();
    Token::authorization = fake.signIn(QString::fromLatin1(DemoShop::kCashierName));
    Token::clientId = DemoShop::kClientId;
    Token::roleId = DemoShop::kCashierRoleId;
    Token::organizationId = DemoShop::kOrgId;
    Token::warehouseId = DemoShop::kWarehouseId;
    // Unlike signedInAs, this leaves LoginCredentials as it was.
    UserData::id = DemoShop::kCashierUserId;
    return *Token::authorization;
}

std::optional<QString> playMeanwhile(Meanwhile what, FakeIdempiere &own, FakeIdempiere &other)
{
    switch (what) {
    case Meanwhile::tokenRenewed:
        // The server ended the token and another request signed in again:
        // the same session, a new token.
        own.revokeTokens();
        // Signed in after the revocation, so the new token is not among those ended. The server
        // address, the ids and the typed credentials stay as they were.
        Token::authorization = own.signIn(QString::fromLatin1(DemoShop::kCashierName));
        return Token::authorization;
    case Meanwhile::loggedOut: SessionState::logOut(); return std::nullopt;
    case Meanwhile::anotherUser:
        // The old token is not revoked on the server here, which is why tokenLivesAfter gives true
        // for this case.
        SessionState::logOut();
        signInTheBackOffice(own, DemoShop::kClientId, DemoShop::kAdminRoleId, DemoShop::kOrgId, DemoShop::kWarehouseId);
        return Token::authorization;
    case Meanwhile::anotherClient:
        SessionState::logOut();
        signInTheBackOffice(own, DemoShop::kOtherClientId, DemoShop::kOtherRoleId, DemoShop::kOtherOrgId,
                            DemoShop::kOtherWarehouseId);
        return Token::authorization;
    case Meanwhile::anotherServer:
        SessionState::logOut();
        // The ids are the cashier's own again, so a check of user and client alone cannot tell
        // this session from the first; the server address differs.
        signedInAs(other, DemoShop::kCashierName, DemoShop::kCashierPassword, DemoShop::kCashierUserId,
                   DemoShop::kClientId, DemoShop::kCashierRoleId, DemoShop::kOrgId, DemoShop::kWarehouseId);
        return Token::authorization;
    case Meanwhile::tokenEndedAnotherUser:
        // Ends as anotherUser does, but the write's own token is refused by the server as well.
        own.revokeTokens();
        SessionState::logOut();
        signInTheBackOffice(own, DemoShop::kClientId, DemoShop::kAdminRoleId, DemoShop::kOrgId, DemoShop::kWarehouseId);
        return Token::authorization;
    case Meanwhile::sameUserAgain:
        SessionState::logOut();
        signedInAs(own, DemoShop::kCashierName, DemoShop::kCashierPassword, DemoShop::kCashierUserId,
                   DemoShop::kClientId, DemoShop::kCashierRoleId, DemoShop::kOrgId, DemoShop::kWarehouseId);
        return Token::authorization;
    }
    // Each enumerator returns inside the switch, so this is reached only with a value outside the
    // enumeration.
    return std::nullopt;
}

bool sameListAfter(Meanwhile what)
{
    // loggedOut gives false because no session follows it. A new enumerator gives false until it
    // is listed here.
    return what == Meanwhile::tokenRenewed || what == Meanwhile::anotherUser || what == Meanwhile::tokenEndedAnotherUser
        || what == Meanwhile::sameUserAgain;
}

bool tokenLivesAfter(Meanwhile what)
{
    // Cases are named by exclusion, so a new enumerator counts as keeping its token alive unless
    // it is added here.
    return what != Meanwhile::tokenRenewed && what != Meanwhile::tokenEndedAnotherUser;
}
