#pragma once
// What a customer form holds between edits, apart from its widgets: the
// typed texts, the choices, the lookup lists and the marks the fields show.
#include "platform/json.h"
#include "views/Home/bpartner/bpartner_form_service.h"

#include <QString>
#include <optional>
#include <vector>

struct BPartnerFormState
{
    QString name;
    QString taxId;
    QString dv;
    QString address;
    QString email;
    int customerType = TipoClienteFE::kDefault;
    std::optional<qint64> groupId;
    std::optional<qint64> taxTypeId;
    std::vector<Json> groups;
    std::vector<Json> taxTypes;
    bool groupsLoading = true;
    bool taxTypesLoading = true;
    bool noTaxTypes = false;
    bool groupsFailed = false; // the group lookup gave no answer
    bool taxTypesFailed = false; // the identification-type lookup gave no answer
    bool valid = false; // enables Save; set only by the form's own checks
    bool saving = false;

    // The edit form starts from the stored customer record.
    static BPartnerFormState fromRecord(const Json &record);

    bool dvRequired() const { return customerType == TipoClienteFE::kNeedsCheckDigit; }
    bool nameMarked() const { return name.isEmpty(); }
    bool addressMarked() const { return address.isEmpty(); }
    bool dvMarked() const { return dvRequired() && dv.isEmpty(); }
    bool emailMarked() const { return !isValidEmail(email); }

    void setTaxTypes(std::optional<std::vector<Json>> list);
    void setGroups(std::optional<std::vector<Json>> list);
    // The text key of what keeps the lookups from offering a choice, or an
    // empty text when both lists arrived with entries.
    QString lookupProblem() const;

    // Blanks count as text for the name and the address.
    bool newFormValid() const;
    // The edit form does not require the check digit nor test the type.
    bool editFormValid() const;

    NewBPartner toNewBPartner() const;
    BPartnerChanges toChanges(const Json &record) const;
};
