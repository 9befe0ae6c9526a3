/*
 * Resets the static values of Token, POS, UserData and LoginCredentials in the combination each
 * end or change of session needs. Each of these ways raises the generation first, clears its
 * values, and emits SessionEnds::ended last, so listeners find the cleared state and pending work
 * can tell from the generation that its session is gone. clearForPOSLoad does neither, because the
 * session goes on.
 */
#include "API/session_state.h"

#include "API/fe_session.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "API/login_credentials.h"

namespace {
// Has meaning only when compared for equality with a value taken earlier in the same run. No lock
// guards it, so its users belong on one thread.
quint64 sessionGeneration = 0;
} // namespace

quint64 SessionState::generation() { return sessionGeneration; }

void SessionState::nextGeneration() { ++sessionGeneration; }

// Directly connected slots run inside this call, so it has to come after the last reset.
void SessionState::announceEnd() { emit SessionEnds::instance().ended(); }

SessionEnds &SessionEnds::instance()
{
    static SessionEnds ends;
    return ends;
}

// Leaves the printer logo alone; logOut drops that itself.
void SessionState::clearConfiguration()
{
    Token::warehouseId.reset();
    POS::orgInfoUid.reset();
    POS::priceListID.reset();
    POS::priceListVersionID.reset();
    POS::bankAccountID.reset();
    POS::paymentTermID.reset();
    POS::docTypeID.reset();
    POS::docTypeName.reset();
    POS::docTypeFE.reset();
    POS::docSubTypeSO.reset();
    POS::refundDocTypeID.reset();
    POS::refundDocTypeName.reset();
    POS::refundDocTypeFE.reset();
    POS::refundDocSubTypeSO.reset();
    POS::defaultCustomerID.reset();
    POS::defaultCustomerName.reset();
    POS::warehouseID.reset();
    POS::discountChargeID.reset();
    POS::discountTaxID.reset();
    POS::discountTaxRate.reset();
    POS::isPOSMode = false;
    POS::isModifyPrice = false;
    POS::documentActions.clear();
    POS::principalTaxs.clear();
    POS::docTypesComplete.clear();
}

void SessionState::continueChoice(const SessionChoice &choice)
{
    // Raised before any value changes, so code that runs during the clearing already sees the old
    // session as ended.
    nextGeneration();
    Token::clientId = choice.clientId;
    Token::roleId = choice.roleId;
    invalidateFESession();
    Token::organizationId = choice.organizationId;
    UserData::clientName = choice.clientName;
    UserData::rolName = choice.roleName;
    UserData::organizations = choice.organizations;
    clearConfiguration();
    announceEnd();
}

void SessionState::continueChoice(qint64 clientId, qint64 roleId, qint64 organizationId)
{
    // The absent names and the empty list are assigned, not skipped, so nothing of the former
    // choice's names stays on.
    continueChoice(SessionChoice{clientId, roleId, organizationId, std::nullopt, std::nullopt, {}});
}

// Clears less than clearConfiguration: the price list, the payment term and docTypeID keep their
// values, while the four refund document fields go.
void SessionState::clearForPOSLoad()
{
    POS::discountChargeID.reset();
    POS::discountTaxID.reset();
    POS::discountTaxRate.reset();
    POS::bankAccountID.reset();
    POS::warehouseID.reset();
    POS::defaultCustomerID.reset();
    POS::defaultCustomerName.reset();
    POS::docTypeFE.reset();
    POS::refundDocTypeFE.reset();
    POS::refundDocTypeID.reset();
    POS::refundDocTypeName.reset();
    POS::refundDocSubTypeSO.reset();
    POS::isPOSMode = false;
    POS::isModifyPrice = false;
}

// The ids, the organisations and the typed user name stay; only the password field is emptied.
void SessionState::endAfterConnectionFailure()
{
    nextGeneration();
    invalidateFESession();
    Token::authorization.reset();
    POS::orgInfoUid.reset();
    POS::bankAccountID.reset();
    UserData::rolName.reset();
    LoginCredentials::claveController.clear();
    announceEnd();
}

void SessionState::logOut()
{
    nextGeneration();
    LoginCredentials::usuarioController.clear();
    LoginCredentials::claveController.clear();
    invalidateFESession();
    Token::authorization.reset();
    Token::preAuthorization.reset();
    Token::warehouseId.reset();
    POS::orgInfoUid.reset();
    Token::clientId.reset();
    Token::roleId.reset();
    Token::organizationId.reset();
    UserData::id.reset();
    UserData::name.reset();
    UserData::email.reset();
    UserData::rolName.reset();
    UserData::organizations.clear();
    // The stored copy has to go too, or loadFromCache could bring this user back.
    UserData::clearCache();
    clearConfiguration();
    POS::printerLogo.reset();
    POS::printerLogoIsCustom = false;
    announceEnd();
}

// Unlike logOut, keeps the ids, the organisations and the stored user.
void SessionState::dashboardBackTwice()
{
    nextGeneration();
    Token::authorization.reset();
    POS::orgInfoUid.reset();
    POS::bankAccountID.reset();
    UserData::rolName.reset();
    UserData::imageBytes.reset();
    LoginCredentials::usuarioController.clear();
    LoginCredentials::claveController.clear();
    announceEnd();
}

// With Token::authorization gone, serverread::headers throws for it until a sign-in sets a new
// one.
void SessionState::passwordChanged()
{
    nextGeneration();
    UserData::uu.reset();
    UserData::name.reset();
    Token::authorization.reset();
    POS::orgInfoUid.reset();
    POS::bankAccountID.reset();
    // The old password no longer signs in; keeping it would only keep a secret.
    LoginCredentials::claveController.clear();
    announceEnd();
}
