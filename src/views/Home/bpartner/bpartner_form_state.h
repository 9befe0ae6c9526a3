#pragma once
// What a customer form holds between edits, apart from its widgets: the
// typed texts, the choices, the lookup lists and the marks the fields show,
// whether the form may be saved and whether a save is out. It reads the two
// lookups and creates or updates the customer. One save at a time: a save
// while one is out, or of a form that is not valid, sends nothing.
#include "platform/json.h"
#include "shared/session_ui.h"
#include "views/Home/bpartner/bpartner_form_service.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>
#include <vector>

class BPartnerFormState : public QObject
{
    Q_OBJECT
public:
    // A new customer, the name prefilled (it runs no validity check).
    explicit BPartnerFormState(QString prefilledName, ScreenContext context = {}, QObject *parent = nullptr);
    // The edit form of the stored customer record.
    explicit BPartnerFormState(Json record, ScreenContext context = {}, QObject *parent = nullptr);

    bool editsRecord() const { return m_edit; }
    const Json &record() const { return m_record; }
    const QString &name() const { return m_name; }
    const QString &taxId() const { return m_taxId; }
    const QString &dv() const { return m_dv; }
    const QString &address() const { return m_address; }
    const QString &email() const { return m_email; }
    int customerType() const { return m_customerType; }
    std::optional<qint64> groupId() const { return m_groupId; }
    std::optional<qint64> taxTypeId() const { return m_taxTypeId; }
    const std::vector<Json> &groups() const { return m_groups; }
    const std::vector<Json> &taxTypes() const { return m_taxTypes; }
    bool groupsLoading() const { return m_groupsLoading; }
    bool taxTypesLoading() const { return m_taxTypesLoading; }
    // Enables Save; set only by the form's own checks (an edit, or in the
    // edit form the groups' arrival).
    bool valid() const { return m_valid; }
    bool saving() const { return m_saving; }
    // A create of these values went out and the customer may exist (its
    // answer was not the server's, the look-up could not decide, or another
    // form sent them): the fields keep the values sent, and no edit changes
    // them, until a save settles it (the customer taken or created, or the
    // server's refusal). A customer taken is then the one these fields show.
    bool fieldsLocked() const { return m_locked; }

    bool dvRequired() const { return m_customerType == TipoClienteFE::kNeedsCheckDigit; }
    bool nameMarked() const { return m_name.isEmpty(); }
    bool addressMarked() const { return m_address.isEmpty(); }
    bool dvMarked() const { return dvRequired() && m_dv.isEmpty(); }
    bool emailMarked() const { return !isValidEmail(m_email); }
    // The text key of what keeps the lookups from offering a choice, or an
    // empty text when both lists arrived with entries.
    QString lookupProblem() const;
    // Blanks count as text for the name and the address.
    bool newFormValid() const;
    // The edit form does not require the check digit nor test the type.
    bool editFormValid() const;
    NewBPartner toNewBPartner() const;
    BPartnerChanges toChanges() const;

    // The user's edits; each but the tax id and the e-mail checks the form
    // again. None changes anything while the fields are locked.
    void setName(const QString &text);
    void setTaxId(const QString &text);
    void setDv(const QString &text);
    void setEmail(const QString &text);
    void setAddress(const QString &text);
    void setCustomerType(int type);
    void chooseGroup(std::optional<qint64> id);
    void chooseTaxType(std::optional<qint64> id);
    // Empties the texts as the form closes; no check runs.
    void clearTexts();
    // The lookups' answers; nothing means the lookup failed.
    void setGroups(std::optional<std::vector<Json>> list);
    void setTaxTypes(std::optional<std::vector<Json>> list);

    // Reads both lookups at once; each list is applied when it arrives.
    QCoro::Task<> loadLookups();

    struct SaveOutcome
    {
        bool success = false;
        // After a creation: the created record, with at least its name; after
        // an update: the typed name.
        Json bpartner;
        QString failure; // the server's message, or the form's own text
        // The fields now hold the values an earlier create sent.
        bool fieldsReplaced = false;
        // The session the save began in ended before it did: nothing is
        // said over the screens of the next one.
        bool sessionEnded = false;
    };
    // Creates the customer (new form) or writes the changes (edit form).
    // Nothing while a save is out or the form is not valid. After a
    // creation the texts are emptied; after a create that may have happened
    // they stay, locked, and the next save looks for that customer first.
    QCoro::Task<std::optional<SaveOutcome>> save();

signals:
    // Texts, marks, validity or the save's progress changed.
    void changed();
    // A lookup list arrived.
    void lookupsChanged();

private:
    void check();
    // Puts the values a create sent into the fields.
    void takeSentValues(const NewBPartner &sent);

    ScreenContext m_context;
    bool m_edit = false;
    Json m_record;
    QString m_name;
    QString m_taxId;
    QString m_dv;
    QString m_address;
    QString m_email;
    int m_customerType = TipoClienteFE::kDefault;
    std::optional<qint64> m_groupId;
    std::optional<qint64> m_taxTypeId;
    std::vector<Json> m_groups;
    std::vector<Json> m_taxTypes;
    bool m_groupsLoading = true;
    bool m_taxTypesLoading = true;
    bool m_noTaxTypes = false;
    bool m_groupsFailed = false; // the group lookup gave no answer
    bool m_taxTypesFailed = false; // the identification-type lookup gave no answer
    bool m_valid = false;
    bool m_saving = false;
    bool m_locked = false;
    // The create's send an earlier save waited on or left possibly done.
    std::optional<api::PendingCatalogueWrite> m_awaited;
};
