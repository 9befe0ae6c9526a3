#pragma once
// Server calls of the customer forms: creating a customer with its address
// and contact, changing it, the e-mail test and the two lookups both forms
// fill their choices from. None of them raises: failures are printed to the
// console and come back as an empty value or {"success": false, "message"}.
#include "platform/json.h"
#include "shared/session_ui.h"

#include <QDateTime>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>
#include <vector>

// The electronic-invoice customer types both forms offer.
namespace TipoClienteFE {
// {"id", "name"} in display order; type 1 requires the check digit.
const std::vector<Json> &options();
// The code the server takes: "0" followed by the id ("03" for id 3).
QString code(int id);
// The id of a stored code ("02" gives 2); nullopt when it is no whole number.
std::optional<int> idOfCode(const Json &code);
constexpr int kDefault = 2;
constexpr int kNeedsCheckDigit = 1;
} // namespace TipoClienteFE

// Whether the whole text is an e-mail address; only used to mark the field.
bool isValidEmail(const QString &text);

struct NewBPartner
{
    QString name;
    QString address;
    QString email;
    QString taxId;
    QString dv;
    qint64 groupId = 0;
    qint64 taxTypeId = 0;
    QString customerTypeCode;
};

struct BPartnerChanges
{
    qint64 id = 0;
    QString name;
    QString address;
    QString email;
    QString taxId;
    QString dv;
    qint64 groupId = 0;
    qint64 taxTypeId = 0;
    QString customerTypeCode;
    std::optional<qint64> userId; // first contact
    std::optional<qint64> locationId; // first partner location
};

// A customer create that went out and got no readable answer of the server
// (none, a gateway's 502/504, a 2xx that could not be read): the customer
// may exist. What it sent, and when it first left on the server's clock.
struct UnansweredBPartnerCreate
{
    NewBPartner sent;
    QDateTime firstSentServerAt;
};

// The request bodies, in the key order the server is sent.
Json bpartnerCreateBody(const NewBPartner &customer, qint64 locationId);
Json bpartnerUpdateBody(const BPartnerChanges &changes);

// Creates the address, then the customer with its contact and partner
// location in one request, and stores the result in the customer cache.
// Gives {"success", "message", "bpartner"}.
// After an unanswered create it first looks for that customer, before any
// other check, by what that create sent: by its tax id, or without one by its
// name (and its contact's e-mail, or none) among the customers created since
// it first left. Found, it is taken and nothing is written; not found, the
// create runs; the look-up failing, nothing is written and the result
// carries "checkFailed": true. A create that gets no readable answer gives
// "possiblyCreated": true with "firstSentServerAt" (ISO text, UTC): the
// earlier try's time when there was one.
QCoro::Task<Json> postBPartner(ScreenContext context, NewBPartner customer,
                               std::optional<UnansweredBPartnerCreate> unanswered = std::nullopt);
// Writes the changes in up to five requests and reads the customer back.
// Gives {"success", "bpartner"} or {"success": false, "message"}.
QCoro::Task<Json> putBPartner(ScreenContext context, BPartnerChanges changes);
// Whether some user record has this e-mail; false when the test fails on
// the server. A failed request raises.
QCoro::Task<bool> userExists(QString email);
// {id, name} of the customer groups / identification types; nothing on failure.
QCoro::Task<std::optional<std::vector<Json>>> getCBPGroup(ScreenContext context);
QCoro::Task<std::optional<std::vector<Json>>> getCTaxTypeID(ScreenContext context);

// Message of a location or address update that the server refused; the
// customer's other changes are kept.
inline const char *const kAddressNotUpdatedMessage
    = "El cliente se actualizó, pero no se pudo actualizar la dirección.";
