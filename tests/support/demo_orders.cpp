/*
 * Adds what selling needs on top of an already seeded shop: it marks document types as sales
 * transactions, then gives each order type its own number sequence and lets the cashier and admin
 * roles run four document actions on it. The document types must exist beforehand, because both
 * loops work on the C_DocType rows they find.
 */
#include "support/demo_orders.h"

#include "support/demo_shop.h"
#include "support/fake_idempiere.h"

namespace demoorders {

void seed(FakeIdempiere &fake)
{
    fake.declareTable("AD_Ref_List");
    QList<qint64> actions;
    for (const char *name : {"Complete", "<None>", "Prepare", "Void"})
        actions.append(fake.insert("AD_Ref_List", {{"AD_Client_ID", 0}, {"Name", name}, {"IsActive", true}}));

    // Sales document types are sales transactions (the credit-note check reads that).
    for (const Json &doctype : fake.records("C_DocType")) {
        // DocBaseType is read as an object whose id holds the code; a row without one, or with a
        // plain value, is passed over.
        const Json base = doctype.value("DocBaseType", Json());
        if (base.is_object()
            && (base.value("id", Json()) == "SOO" || base.value("id", Json()) == "ARI"
                || base.value("id", Json()) == "ARC"))
            fake.update("C_DocType", doctype["id"].get<qint64>(), {{"IsSOTrx", true}});
    }

    int next = 1000;
    for (const Json &doctype : fake.records("C_DocType")) {
        const Json base = doctype.value("DocBaseType", Json());
        if (!base.is_object() || base.value("id", Json()) != "SOO")
            continue;
        const qint64 docTypeId = doctype["id"].get<qint64>();
        const qint64 sequence = fake.insert("AD_Sequence",
                                            {{"AD_Client_ID", DemoShop::kClientId},
                                             {"Name", doctype.value("Name", Json(""))},
                                             {"CurrentNext", next},
                                             {"IsActive", true}});
        // Sequences start a thousand apart: the first order type at 1000, the next at 2000, then
        // 3000.
        next += 1000;
        fake.update("C_DocType", docTypeId, {{"DocNoSequence_ID", sequence}});
        // Two roles times four actions makes eight access rows per order type.
        for (qint64 role : {DemoShop::kCashierRoleId, DemoShop::kAdminRoleId})
            for (qint64 action : actions)
                fake.insert("AD_Document_Action_Access",
                            {{"AD_Client_ID", DemoShop::kClientId},
                             {"AD_Role_ID", role},
                             {"C_DocType_ID", docTypeId},
                             {"AD_Ref_List_ID", action},
                             {"IsActive", true}});
    }
}

} // namespace demoorders
