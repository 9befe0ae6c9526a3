/*
 * Builds the customer form's fields and keeps them in step with a BPartnerFormState that it refers
 * to but does not own. An edit goes from a field's callback to a setter of the state, and
 * refresh() then reads back the marks, the lookups and the lock. The state's changed signal runs
 * refresh() too. Typed texts travel from the state into the fields in loadFromState() alone, so a
 * refresh never rewrites what the user is typing.
 */
#include "views/Home/bpartner/bpartner_form_view.h"

#include "shared/localization/localization.h"
#include "shared/widgets/outlined_field_frame.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/shimmer_list.h"
#include "shared/widgets/textfield_theme.h"
#include "views/Home/bpartner/bpartner_form_state.h"

#include "theme/app_themes.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Page 0 is the shimmer and page 1 the dropdown; refresh() and the two shimmering queries rely on
// that order. The first page added is the one a QStackedWidget shows, so a slot starts out
// shimmering.
QStackedWidget *lookupSlot(SearchableDropdown *dropdown, QWidget *parent)
{
    auto *slot = new QStackedWidget(parent);
    auto *shimmer = new ShimmerList(1, 0, slot);
    shimmer->setFixedHeight(56);
    slot->addWidget(shimmer);
    slot->addWidget(dropdown);
    slot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height is fixed to the taller of 56 and the dropdown's hint, so the form does not jump
    // when the list replaces the shimmer: a hint of 64 gives 64, a hint of 40 gives 56. An invalid
    // hint, which is negative, also gives 56.
    slot->setFixedHeight(dropdown->sizeHint().height() > 0 ? std::max(56, dropdown->sizeHint().height()) : 56);
    return slot;
}

void setDropdownLabel(SearchableDropdown *dropdown, const QString &label) { dropdown->setLabel(label); }

// An absent id becomes a null Json, which keeps "nothing chosen" apart from an id of 0.
Json selectedOf(const std::optional<qint64> &id) { return id ? Json(*id) : Json(); }

} // namespace

// The state is held by reference and must outlive the view. The order decides where the two lookup
// slots stand and, with them, the keyboard order.
BPartnerFormView::BPartnerFormView(BPartnerFormState &state, Order order, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    m_type = new SearchableDropdown(
        TipoClienteFE::options(), Json(m_state.customerType()), QString(),
        [this](const Json &value) {
            // A value that is not an integer falls back to the default type. The refresh is needed
            // because the type decides whether the check digit is required, and so its mark and
            // its label.
            m_state.setCustomerType(int(json::integer(value).value_or(TipoClienteFE::kDefault)));
            refresh();
        },
        this);
    // Both lookups start without entries; refresh() fills them once the state has its lists. A
    // value that is not an integer clears the choice. None of the marks depends on these two, so
    // their callbacks ask for no refresh.
    m_group = new SearchableDropdown({}, selectedOf(m_state.groupId()), QString(),
                                     [this](const Json &value) { m_state.chooseGroup(json::integer(value)); });
    m_taxType = new SearchableDropdown({}, selectedOf(m_state.taxTypeId()), QString(),
                                       [this](const Json &value) { m_state.chooseTaxType(json::integer(value)); });
    m_groupSlot = lookupSlot(m_group, this);
    m_taxTypeSlot = lookupSlot(m_taxType, this);

    auto field = [this](InputType kind, std::function<void(const QString &)> onChanged) {
        TextfieldOptions options;
        options.inputType = kind;
        options.maxLines = 1;
        options.onChanged = std::move(onChanged);
        return new TextfieldTheme(QString(), options, this);
    };
    // Filling the fields from the state sends nothing back to it.
    m_name = field(InputType::Text, [this](const QString &t) {
        if (m_loading)
            return;
        m_state.setName(t);
        refresh();
    });
    // The tax id carries no mark, so there is nothing to refresh after an edit.
    m_taxId = field(InputType::Text, [this](const QString &t) {
        if (!m_loading)
            m_state.setTaxId(t);
    });
    m_dv = field(InputType::Text, [this](const QString &t) {
        if (m_loading)
            return;
        m_state.setDv(t);
        refresh();
    });
    m_email = field(InputType::Email, [this](const QString &t) {
        if (m_loading)
            return;
        m_state.setEmail(t);
        refresh();
    });
    m_address = field(InputType::Text, [this](const QString &t) {
        if (m_loading)
            return;
        m_state.setAddress(t);
        refresh();
    });

    layout->addWidget(m_type);
    layout->addWidget(m_name);
    if (order == Order::groupFirst) {
        layout->addWidget(m_groupSlot);
        layout->addWidget(m_taxTypeSlot);
    } else {
        layout->addWidget(m_taxTypeSlot);
        layout->addWidget(m_groupSlot);
    }
    m_lookupMessage = new QLabel(this);
    m_lookupMessage->setObjectName(QStringLiteral("lookupMessage"));
    m_lookupMessage->setWordWrap(true);
    m_lookupMessage->hide();
    layout->addWidget(m_lookupMessage);
    layout->addWidget(m_taxId);
    layout->addWidget(m_dv);
    layout->addWidget(m_email);
    layout->addWidget(m_address);

    // Keyboard order follows the order on screen.
    QList<QWidget *> chain{m_type, m_name};
    // The chain names the dropdowns and the inner editors, not the slots or frames around them,
    // because those are what takes the keyboard focus.
    chain += order == Order::groupFirst ? QList<QWidget *>{m_group, m_taxType} : QList<QWidget *>{m_taxType, m_group};
    chain += {m_taxId->editor(), m_dv->editor(), m_email->editor(), m_address->editor()};
    // Tab passes over a widget with no focus policy, which would leave a gap in the chain.
    for (QWidget *w : chain)
        if (w->focusPolicy() == Qt::NoFocus)
            w->setFocusPolicy(Qt::StrongFocus);
    // setTabOrder links one pair at a time, so the pairs are set from front to back: the eight
    // widgets make seven links, type to name first, e-mail to address last.
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    // The fields locked to what was sent show it.
    OutlinedFieldFrame::drawLockedFieldsAsLocked(this);
    loadFromState();
    retranslate();
    // The fields follow the state's lock.
    connect(&m_state, &BPartnerFormState::changed, this, &BPartnerFormView::refresh);
    connect(&Localization::instance(), &Localization::languageChanged, this, &BPartnerFormView::retranslate);
}

// The flag is up only while the setters run and is down again before the refresh. The group and
// the identification type are not set here: refresh() sets them when their lists arrive.
void BPartnerFormView::loadFromState()
{
    m_loading = true;
    m_name->setText(m_state.name());
    m_taxId->setText(m_state.taxId());
    m_dv->setText(m_state.dv());
    m_email->setText(m_state.email());
    m_address->setText(m_state.address());
    m_type->setSelectedValue(Json(m_state.customerType()));
    m_loading = false;
    refresh();
}

void BPartnerFormView::refresh()
{
    // Each lookup is filled once, on the way from shimmer to dropdown; later refreshes leave its
    // entries and choice alone. The entries go in before the choice, so that the choice has an
    // entry to match.
    if (!m_state.groupsLoading() && m_groupSlot->currentIndex() == 0) {
        m_group->setItems(m_state.groups());
        m_group->setSelectedValue(selectedOf(m_state.groupId()));
        m_groupSlot->setCurrentIndex(1);
    }
    if (!m_state.taxTypesLoading() && m_taxTypeSlot->currentIndex() == 0) {
        m_taxType->setItems(m_state.taxTypes());
        m_taxType->setSelectedValue(selectedOf(m_state.taxTypeId()));
        m_taxTypeSlot->setCurrentIndex(1);
    }
    const QString problem = m_state.lookupProblem();
    m_lookupMessage->setVisible(!problem.isEmpty());
    if (!problem.isEmpty()) {
        m_lookupMessage->setText(tx(problem));
        // The colour is read from the theme at each refresh that shows a problem.
        m_lookupMessage->setStyleSheet(
            QStringLiteral("color: %1;").arg(appThemeNotifier().value().scheme.error.name()));
    }
    m_name->setColorEmpty(m_state.nameMarked());
    m_address->setColorEmpty(m_state.addressMarked());
    m_dv->setColorEmpty(m_state.dvMarked());
    m_email->setColorEmpty(m_state.emailMarked());
    // The label is set here rather than in retranslate() because it depends on the customer type
    // as well as the language: the star appears only while the digit is required.
    m_dv->setLabel(tx(QStringLiteral("dv")) + (m_state.dvRequired() ? QStringLiteral(" *") : QString()));
    // Values that went out and may have made the customer are not edited
    // until that is settled.
    const bool editable = !m_state.fieldsLocked();
    for (QWidget *field :
         std::initializer_list<QWidget *>{m_type, m_name, m_group, m_taxType, m_taxId, m_dv, m_email, m_address})
        field->setEnabled(editable);
}

// Both queries tell what is on screen, not what the state holds: they stay true after a list has
// arrived until refresh() has swapped the page.
bool BPartnerFormView::groupsShimmering() const { return m_groupSlot->currentIndex() == 0; }
bool BPartnerFormView::taxTypesShimmering() const { return m_taxTypeSlot->currentIndex() == 0; }

// The check digit's label and the lookup message are translated in refresh(), hence the call at
// the end.
void BPartnerFormView::retranslate()
{
    m_name->setLabel(tx(QStringLiteral("nameReq")));
    m_taxId->setLabel(tx(QStringLiteral("taxId")));
    m_email->setLabel(tx(QStringLiteral("email")));
    m_address->setLabel(tx(QStringLiteral("addressReq")));
    setDropdownLabel(m_type, tx(QStringLiteral("customerType")));
    setDropdownLabel(m_group, tx(QStringLiteral("groupReq")));
    setDropdownLabel(m_taxType, tx(QStringLiteral("personTypeReq")));
    refresh();
}
