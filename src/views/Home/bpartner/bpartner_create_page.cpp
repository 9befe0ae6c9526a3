#include "views/Home/bpartner/bpartner_create_page.h"

#include "platform/async.h"
#include "shared/app/keyboard_behaviour.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/button_loading.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/button_secondary.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/textfield_theme.h"
#include "views/Home/bpartner/bpartner_confirm_dialog.h"
#include "views/Home/bpartner/bpartner_form_service.h"
#include "views/Home/bpartner/bpartner_form_view.h"

#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

BPartnerNewPage::BPartnerNewPage(std::optional<QString> prefilledName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("screen"));
    // The prefilled name is in place before the fields are followed, so it
    // runs no validity check.
    m_state.name = prefilledName.value_or(QString());
    m_state.customerType = TipoClienteFE::kDefault;

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    m_form = new BPartnerFormView(m_state, BPartnerFormView::Order::groupFirst, content);
    m_form->onValidityInput = [this] { recheck(); };
    layout->addWidget(m_form);
    layout->addSpacing(6);
    m_save = new ButtonPrimary(
        QString(), [this] { async::spawn(save(), QStringLiteral("BPartnerNewPage")); }, content);
    m_loading = new ButtonLoading(true, content);
    m_cancel = new ButtonSecondary(
        QString(), [this] { cancel(); }, content);
    layout->addWidget(m_save);
    layout->addWidget(m_loading);
    layout->addWidget(m_cancel);

    m_frame = new PageFrame(this, PageFrame::Leading::back, this);
    m_frame->setBarGap(-1);
    // The outlined fields draw their own border; the plain editor inside
    // them must not add a second one.
    m_frame->setStyleSheet(QStringLiteral("OutlinedFieldFrame QLineEdit { border: none; padding: 0; }"));
    m_frame->setContent(content);
    connect(m_frame, &PageFrame::backRequested, this, &BPartnerNewPage::back);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_frame);

    retranslate();
    refreshButtons();
    connect(&Localization::instance(), &Localization::languageChanged, this, &BPartnerNewPage::retranslate);
    async::spawn(loadLookups(), QStringLiteral("BPartnerNewPage"));
    focusOnFirstShow(this, m_form->nameField()->editor());
}

QCoro::Task<> BPartnerNewPage::loadLookups()
{
    QPointer<BPartnerNewPage> self(this);
    auto groups = getCBPGroup(self.data());
    auto types = getCTaxTypeID(self.data());
    // Both start at once; each applies its result when it ends.
    auto applyGroups
        = [](QPointer<BPartnerNewPage> page, QCoro::Task<std::optional<std::vector<Json>>> task) -> QCoro::Task<> {
        auto list = co_await std::move(task);
        if (!page)
            co_return;
        page->m_state.setGroups(std::move(list));
        page->m_form->refresh();
    };
    auto applyTypes
        = [](QPointer<BPartnerNewPage> page, QCoro::Task<std::optional<std::vector<Json>>> task) -> QCoro::Task<> {
        auto list = co_await std::move(task);
        if (!page)
            co_return;
        page->m_state.setTaxTypes(std::move(list));
        page->m_form->refresh();
    };
    async::spawn(applyGroups(self, std::move(groups)), QStringLiteral("getCBPGroup"));
    co_await applyTypes(self, std::move(types));
}

void BPartnerNewPage::recheck()
{
    m_state.valid = m_state.newFormValid();
    refreshButtons();
}

void BPartnerNewPage::refreshButtons()
{
    m_save->setVisible(!m_state.saving);
    m_save->setButtonEnabled(m_state.valid);
    m_loading->setVisible(m_state.saving);
    m_cancel->setVisible(!m_state.saving);
}

void BPartnerNewPage::retranslate()
{
    m_frame->setTitle(tx(QStringLiteral("newCustomer")));
    m_frame->backButton()->setToolTip(tx(QStringLiteral("cancel")));
    m_save->setText(tx(QStringLiteral("save")));
    m_cancel->setText(tx(QStringLiteral("cancel")));
}

QCoro::Task<> BPartnerNewPage::save()
{
    if (!m_state.valid || m_state.saving)
        co_return;
    QPointer<BPartnerNewPage> self(this);
    // Named first ("Coroutine rules" in ARCHITECTURE.md).
    const QString title = tx(QStringLiteral("createCustomer"));
    const QString text = tx(QStringLiteral("confirmCreateCustomer"));
    const bool yes = co_await BPartnerConfirmDialog::ask(this, title, text);
    if (!self || !yes || self->m_closed)
        co_return;
    m_state.saving = true;
    refreshButtons();
    const ScreenContext context(self.data());
    const NewBPartner customer = m_state.toNewBPartner();
    const Json result = co_await postBPartner(context, customer);
    if (!self || self->m_closed)
        co_return; // closed by the back arrow: the answer is dropped
    m_state.saving = false;
    refreshButtons();
    if (result.value("success", false)) {
        // The opener searches for the new customer by name: a read-back that
        // gave no record still carries the name as typed.
        Json created = result.value("bpartner", Json());
        if (!created.is_object())
            created = Json::object();
        if (json::text(created, "Name").isEmpty() && json::text(created, "name").isEmpty())
            created["Name"] = m_state.name.toStdString();
        m_state.name.clear();
        m_state.taxId.clear();
        m_state.dv.clear();
        m_state.address.clear();
        m_state.email.clear();
        m_form->loadFromState();
        closeWith(QVariant::fromValue(Json{{"created", true}, {"bpartner", created}}));
        co_return;
    }
    QString message = json::text(result, "message");
    if (message.isEmpty())
        message = tx(QStringLiteral("errorCreateCustomer"));
    ToastMessage::show(this, message, ToastType::failure);
}

void BPartnerNewPage::cancel()
{
    m_state.name.clear();
    m_state.taxId.clear();
    m_state.dv.clear();
    m_state.address.clear();
    m_state.email.clear();
    m_form->loadFromState();
    closeWith(QVariant::fromValue(Json{{"created", false}}));
}

void BPartnerNewPage::back() { closeWith(QVariant::fromValue(Json{{"created", false}})); }

void BPartnerNewPage::closeWith(const QVariant &result)
{
    if (m_closed)
        return;
    m_closed = true;
    emit closed(result);
    popScreen(this, result);
}
