#pragma once
// The fields both customer forms share, shown from a BPartnerFormState:
// customer type, name, group and identification type (shimmer while they
// load), tax id, check digit, e-mail and address, with their marks. Every
// edit goes to the state through its intents.
#include <QWidget>

class BPartnerFormState;
class QLabel;
class QStackedWidget;
class SearchableDropdown;
class ShimmerList;
class TextfieldTheme;

class BPartnerFormView : public QWidget
{
    Q_OBJECT
public:
    enum class Order { groupFirst, taxTypeFirst };

    BPartnerFormView(BPartnerFormState &state, Order order, QWidget *parent = nullptr);

    // Shows the lookup lists and the marks from the state again.
    void refresh();
    // Puts the state's texts and choices into the fields.
    void loadFromState();

    TextfieldTheme *nameField() const { return m_name; }
    TextfieldTheme *taxIdField() const { return m_taxId; }
    TextfieldTheme *dvField() const { return m_dv; }
    TextfieldTheme *emailField() const { return m_email; }
    TextfieldTheme *addressField() const { return m_address; }
    SearchableDropdown *typeDropdown() const { return m_type; }
    SearchableDropdown *groupDropdown() const { return m_group; }
    SearchableDropdown *taxTypeDropdown() const { return m_taxType; }
    bool groupsShimmering() const;
    bool taxTypesShimmering() const;
    // Says why a lookup offers no choice (failed, or no identification types).
    QLabel *lookupMessage() const { return m_lookupMessage; }

private:
    void retranslate();
    void textChanged();

    BPartnerFormState &m_state;
    SearchableDropdown *m_type;
    TextfieldTheme *m_name;
    QStackedWidget *m_groupSlot;
    SearchableDropdown *m_group;
    QStackedWidget *m_taxTypeSlot;
    SearchableDropdown *m_taxType;
    TextfieldTheme *m_taxId;
    TextfieldTheme *m_dv;
    TextfieldTheme *m_email;
    TextfieldTheme *m_address;
    QLabel *m_lookupMessage;
    bool m_loading = false;
};
