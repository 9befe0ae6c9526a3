#pragma once
// Server calls of the customer forms: creating a customer with its address
// and contact, changing it, the e-mail test and the two lookups both forms
// fill their choices from. None of them raises: failures are printed to the
// console and come back as an empty value or {"success": false, "message"}.
#include "API/catalogue_write.h"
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

    bool operator==(const NewBPartner &other) const = default;
};

// What a create of the customer sends is recorded under, whichever form
// sends it: its tax id, or without one its name and e-mail.
QString bpartnerIdentity(const NewBPartner &customer);
// The form's values as a create's record keeps them, and back (nothing when
// the record holds no such values).
Json newBPartnerValues(const NewBPartner &customer);
std::optional<NewBPartner> newBPartnerFromValues(const Json &values);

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

// The request bodies, in the key order the server is sent.
Json bpartnerCreateBody(const NewBPartner &customer, qint64 locationId);
Json bpartnerUpdateBody(const BPartnerChanges &changes);

// Creates the customer with its contact and partner location in one
// request, after its address, and stores the result in the customer cache.
// The outcome's result: {"success", "message", "bpartner"}.
// The create is recorded on disk (api::PendingCatalogueWrites, kind customer,
// by bpartnerIdentity) before anything of it leaves, and the server's own
// readable answer removes the record; any other answer leaves it: the
// customer may exist (PossiblyDone, with the time from which the next try
// decides). A later create of the same identity, from any form and after a
// restart, consults the record before anything else
// (api::CatalogueSave::beginCreate):
// - other values than the ones sent: nothing is sent (DiffersFromSent, with
//   the values sent, for the form to show);
// - a look-up by what was sent, among the customers newer than the newest of
//   that identity before the first send, finds it: it is taken, nothing is
//   written;
// - it finds nothing while the first may still land: nothing is sent
//   (Waiting);
// - it finds nothing after the server's working time: the create runs;
// - the look-up fails: nothing is written (CheckFailed).
// Then, in this order: the e-mail test, the read of the newest customer of
// that identity (the floor of a later look-up), the record, the address
// (a failed one clears the record) and the customer. Nothing is written
// before every check that can stop the create has passed.
// Every request of it, reads included, goes out under the sign-in it began
// with; a session that ended meanwhile gets no read-back into its cache.
// `awaited`: the send the form's earlier try waited on or left possibly done,
// looked for even once another form's answer has settled its record.
QCoro::Task<api::CatalogueOutcome> postBPartner(ScreenContext context, NewBPartner customer,
                                                std::optional<api::PendingCatalogueWrite> awaited = std::nullopt);
// Writes the changes in up to five requests and reads the customer back.
// The outcome's result: {"success", "bpartner"} or {"success": false,
// "message"}. An update whose answer is not the server's readable answer may
// have been saved (PossiblyDone, with the time from which the next may go);
// it is recorded on disk (kind customerEdit, by the customer's id), and the
// next update of that customer sends nothing until the server's working time
// after it has passed (Waiting). Every request goes out under the sign-in it
// began with: a step refused for that token once its session has ended ends
// the update as the steps done say.
QCoro::Task<api::CatalogueOutcome> putBPartner(ScreenContext context, BPartnerChanges changes);
// Whether some user record has this e-mail; false when the test fails on
// the server. A failed request raises.
QCoro::Task<bool> userExists(QString email);
// {id, name} of the customer groups / identification types; nothing on failure.
QCoro::Task<std::optional<std::vector<Json>>> getCBPGroup(ScreenContext context);
QCoro::Task<std::optional<std::vector<Json>>> getCTaxTypeID(ScreenContext context);
