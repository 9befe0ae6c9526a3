#pragma once
// A catalogue write (a product, its price, a category, a customer, or an edit
// of one) whose answer was not the server's own readable answer may be done
// on the server, or become so while the server is still at work on it. Its
// record is kept on disk before the request leaves, per server and client
// (as every possibly done write is, API/possibly_done_write.h), whichever
// form sends it, and the server's readable answer or a settling read removes
// it. Every later write of the same kind and identity consults it first, from
// any form and after a restart:
//
//  - a look-up that finds the record takes it;
//  - until the server's working time after the last send has passed, a
//    look-up that finds nothing sends nothing: the record may still appear,
//    and the form says from what time it checks again;
//  - after it, a look-up that finds nothing sends again (once).
//
// A look-up never takes a record that existed before the first send: the
// record keeps the newest id of that identity the server held then, and only
// a record beyond it is this write's. Ids grow on the server whatever its
// clock or time convention, which a lost answer cannot teach.
//
// An edit has no look-up: its record only makes the next send of that record
// wait out the working time, so that a late first never lands over a second.
//
// One identity has one send at a time: a save writes its record only if the
// stored record is still the one its first read left, and within this run a
// save holds the identity in memory from that read until its record is
// written, so that a second save of it waits for that record in its press.
// A send that has ended (its record no longer stored) never makes a form
// wait: what it made is looked for by a look-up begun after its end, and
// found or not, that decides at once. A look-up begun while the send was
// still out speaks for nothing (API/catalogue_write.h looks once more).
#include "API/possibly_done_write.h"
#include "platform/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace api {

// The kinds the catalogue forms write, and the identity within each. The
// texts are stored: a record written by an earlier version must be found by
// the same bytes, or its write would go out a second time.
namespace catalogue {
inline const QString kProduct = QStringLiteral("product");
inline const QString kProductPrice = QStringLiteral("productPrice");
inline const QString kCategory = QStringLiteral("category");
inline const QString kCustomer = QStringLiteral("customer");
inline const QString kProductEdit = QStringLiteral("productEdit");
inline const QString kCustomerEdit = QStringLiteral("customerEdit");
// The organisation's settings, under the edit rule: a late save never lands
// over a later one.
inline const QString kOrganizationEdit = QStringLiteral("organizationEdit");

// A product: "sku:" and its SKU, else "value:" and its search key (the name).
QString productIdentity(const QString &name, const QString &sku);
// A price: the product's id, "/", the price-list version's id.
QString priceIdentity(qint64 productId, qint64 priceListVersionId);
// The prefix every price identity of the product starts with.
QString pricesOfProduct(qint64 productId);
// A category: its name as typed.
QString categoryIdentity(const QString &name);
// A customer: "TaxID " and its tax id, else the JSON list ["Name", name, e-mail].
QString customerIdentity(const QString &taxId, const QString &name, const QString &email);
// An edit: the edited record's id.
QString editIdentity(qint64 recordId);
} // namespace catalogue

struct PendingCatalogueWrite : PossiblyDoneWrite
{
    QString kind;
    QString identity;
    // The newest id of that identity on the server before the first send (0:
    // none); a record found later is this write's only beyond it.
    qint64 newestIdBefore = 0;
    // What the last send wrote (a JSON object of the form's values), for a
    // form to compare with what it holds and to show.
    Json sentValues = Json::object();
    // The record the write is known to have made while what follows it is
    // still to be written (a product whose price is not): none while unknown.
    std::optional<qint64> madeId;

    // Whether `other` records the same send: kind, identity and send time.
    bool sameSend(const PendingCatalogueWrite &other) const;
    // Whether `id`, found by a look-up, can be this write's record.
    bool mayBe(qint64 id) const { return id > newestIdBefore; }
    // Whether its send may still be on the server's way: a made record no
    // longer is.
    bool mayStillLand() const { return !madeId.has_value(); }

    Json toJson() const;
    // Nothing for anything but a record written by toJson.
    static std::optional<PendingCatalogueWrite> fromJson(const Json &value);
    bool operator==(const PendingCatalogueWrite &other) const = default;
};

// What a write of a recorded identity does after its look-up.
struct PendingDecision
{
    enum class Step {
        take, // the look-up found it: take that record, send nothing
        wait, // found nothing, but the first may still land: send nothing
        send, // found nothing after the working time: send (again)
    };
    Step step = Step::send;
    // The terminal's time from which a look-up may decide (wait).
    QDateTime checksAgainAt;
};

// A save's hold on a kind and identity in this run's memory, from its first
// read of the record until its own record is written. Never on disk and
// never shown; let go by `release` or by its end, whatever ends the save.
class CatalogueHold
{
public:
    CatalogueHold() = default;
    CatalogueHold(CatalogueHold &&other) noexcept;
    CatalogueHold &operator=(CatalogueHold &&other) noexcept;
    CatalogueHold(const CatalogueHold &) = delete;
    CatalogueHold &operator=(const CatalogueHold &) = delete;
    ~CatalogueHold();

    void release();

private:
    friend class PendingCatalogueWrites;
    explicit CatalogueHold(QString key);

    QString m_key; // empty: holds nothing
};

// What keeping the record of a send now did.
struct SendingRecord
{
    // Kept: the send goes out under it.
    std::optional<PendingCatalogueWrite> record;
    // Another save's record of the identity stands where the first read left
    // another state: nothing was kept, nothing may be sent, the save waits
    // on that record.
    std::optional<PendingCatalogueWrite> another;
};

// The records of one server and client, as this run sees them: the list of
// the session signed in when it is made, or the one named (a save's, the
// list its session began in). A write's own record (answered, made) is read
// and written in the list it was stored in when it went out, whoever is
// signed in by then.
class PendingCatalogueWrites
{
public:
    PendingCatalogueWrites();
    explicit PendingCatalogueWrites(WriteListOwner list);

    const WriteListOwner &list() const { return m_stored.owner(); }

    std::optional<PendingCatalogueWrite> find(const QString &kind, const QString &identity) const;
    // The record of `write`'s kind and identity as its list holds it now.
    std::optional<PendingCatalogueWrite> storedAs(const PendingCatalogueWrite &write) const;
    // Whether the stored list still holds that send; when not, it has ended.
    bool holds(const PendingCatalogueWrite &send) const;

    // Waits while another save of this run holds the identity in this list,
    // then holds it. Before a save's first read of its record.
    QCoro::Task<CatalogueHold> hold(QString kind, QString identity) const;

    // Keeps on disk the write going out now, if the stored record of its kind
    // and identity is still `expected`, the one the save's first read left
    // (none: none, or that read settled it); that one's floor and made id
    // carry on (what lay on the server before the first send stays
    // another's). Checked and written in one step. Neither record nor
    // another when the preferences did not take it: then nothing may be sent.
    SendingRecord sending(const QString &kind, const QString &identity, qint64 newestIdBefore, const Json &sentValues,
                          const std::optional<PendingCatalogueWrite> &expected) const;
    // Its answer came: the server's own (`readable`: done or refused, the
    // record goes) or not (kept, with the time of the failure). Nothing when
    // another send of that identity replaced it meanwhile.
    void answered(const PendingCatalogueWrite &write, bool readable) const;
    // The write made record `id` while what follows it is still to be written:
    // kept with the id until `remove`. Gives the record as stored now; none
    // when it is no longer `write` as stored (another form settled or replaced
    // it meanwhile: it is never put back) or the preferences refused it.
    std::optional<PendingCatalogueWrite> made(const PendingCatalogueWrite &write, qint64 id) const;
    // The record is settled (taken, finished, refused): it goes.
    bool remove(const QString &kind, const QString &identity) const;
    // Every record of `kind` whose identity starts with `prefix` goes.
    bool removeStartingWith(const QString &kind, const QString &prefix) const;
    // Whether a record of `kind` whose identity starts with `prefix` is kept.
    bool holdsStartingWith(const QString &kind, const QString &prefix) const;
    // The records nothing will consult again go once their working time is
    // over (never one whose send is still out in this run): every edit's
    // (it only makes the next edit of its record wait), and the prices of
    // `productId` in another price-list version than `versionId`.
    void dropOutlivedEdits() const;
    void dropOutlivedPrices(qint64 productId, qint64 versionId) const;

    // The one rule after a look-up (`found`) begun at `read`. A send that has
    // ended, or made its record, never makes one wait.
    PendingDecision decide(const PendingCatalogueWrite &write, bool found, const ReadTime &read) const;
    // The edit rule: whether the working time after the unsure send has
    // passed (send), or not (wait, with the time).
    PendingDecision decideEdit(const PendingCatalogueWrite &write) const;

    const QString &run() const { return m_run; }

    // Of every server's and client's records in `stored` (all preferences,
    // key to value), those that wait: what confirming the server dialog keeps.
    static Json keptOnServerChange(const Json &stored);

    // The terminal's time from which a look-up may settle `write`: never
    // before the working time after now while its send is still out.
    QDateTime settlesAt(const PendingCatalogueWrite &write) const;

private:
    bool replace(const PendingCatalogueWrite &write, const std::optional<PendingCatalogueWrite> &with) const;
    bool removeIf(const std::function<bool(const PendingCatalogueWrite &)> &which) const;

    PossiblyDoneWriteList m_stored;
    QString m_run;
};

} // namespace api
