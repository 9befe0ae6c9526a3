#include "views/Home/bpartner/bpartner_detail_page.h"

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

BPartnerDetailPage::BPartnerDetailPage(Json record, QWidget *parent)
    : QWidget(parent)
    , m_record(std::move(record))
    , m_state(BPartnerFormState::fromRecord(m_record))
{
    setObjectName(QStringLiteral("screen"));
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    m_form = new BPartnerFormView(m_state, BPartnerFormView::Order::taxTypeFirst, content);
    m_form->onValidityInput = [this] { recheck(); };
    layout->addWidget(m_form);
    layout->addSpacing(6);
    m_cancel = new ButtonSecondary(
        QString(), [this] { cancel(); }, content);
    m_save = new ButtonPrimary(
        QString(), [this] { async::spawn(save(), QStringLiteral("BPartnerDetailPage")); }, content);
    m_loading = new ButtonLoading(true, content);
    layout->addWidget(m_cancel);
    layout->addWidget(m_save);
    layout->addWidget(m_loading);

    m_frame = new PageFrame(this, PageFrame::Leading::back, this);
    m_frame->setBarGap(-1);
    m_frame->setTitleCentred(true);
    // The outlined fields draw their own border; the plain editor inside
    // them must not add a second one.
    m_frame->setStyleSheet(QStringLiteral("OutlinedFieldFrame QLineEdit { border: none; padding: 0; }"));
    m_frame->setContent(content);
    connect(m_frame, &PageFrame::backRequested, this, &BPartnerDetailPage::back);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_frame);

    retranslate();
    refreshButtons();
    connect(&Localization::instance(), &Localization::languageChanged, this, &BPartnerDetailPage::retranslate);
    async::spawn(loadLookups(), QStringLiteral("BPartnerDetailPage"));
    focusOnFirstShow(this, m_form->nameField()->editor());
}

QCoro::Task<> BPartnerDetailPage::loadLookups()
{
    QPointer<BPartnerDetailPage> self(this);
    auto groups = getCBPGroup(self.data());
    auto types = getCTaxTypeID(self.data());
    auto applyTypes
        = [](QPointer<BPartnerDetailPage> page, QCoro::Task<std::optional<std::vector<Json>>> task) -> QCoro::Task<> {
        auto list = co_await std::move(task);
        if (!page)
            co_return;
        page->m_state.setTaxTypes(std::move(list));
        page->m_form->refresh();
    };
    // A failed lookup says so under the fields (the record's group still
    // counts); a list puts the choices in place. Either way the form is checked.
    auto applyGroups
        = [](QPointer<BPartnerDetailPage> page, QCoro::Task<std::optional<std::vector<Json>>> task) -> QCoro::Task<> {
        auto list = co_await std::move(task);
        if (!page)
            co_return;
        page->m_state.setGroups(std::move(list));
        page->m_form->refresh();
        page->recheck();
    };
    async::spawn(applyTypes(self, std::move(types)), QStringLiteral("getCTaxTypeID"));
    co_await applyGroups(self, std::move(groups));
}

void BPartnerDetailPage::recheck()
{
    m_state.valid = m_state.editFormValid();
    refreshButtons();
}

void BPartnerDetailPage::refreshButtons()
{
    m_save->setVisible(m_state.valid && !m_state.saving);
    m_loading->setVisible(m_state.saving);
    m_cancel->setVisible(!m_state.saving);
}

void BPartnerDetailPage::retranslate()
{
    m_frame->setTitle(tx(QStringLiteral("customerDetail")));
    m_frame->backButton()->setToolTip(tx(QStringLiteral("cancel")));
    m_save->setText(tx(QStringLiteral("save")));
    m_cancel->setText(tx(QStringLiteral("cancel")));
}

QCoro::Task<> BPartnerDetailPage::save()
{
    if (!m_state.valid || m_state.saving)
        co_return;
    QPointer<BPartnerDetailPage> self(this);
    // Named first ("Coroutine rules" in ARCHITECTURE.md).
    const QString title = tx(QStringLiteral("updateCustomer"));
    const QString text = tx(QStringLiteral("confirmUpdateCustomer"));
    const bool yes = co_await BPartnerConfirmDialog::ask(this, title, text);
    if (!self || !yes || self->m_closed)
        co_return;
    m_state.saving = true;
    refreshButtons();
    const ScreenContext context(self.data());
    const BPartnerChanges changes = m_state.toChanges(m_record);
    const Json result = co_await putBPartner(context, changes);
    if (!self || self->m_closed)
        co_return; // closed by the back arrow: the answer is dropped
    m_state.saving = false;
    refreshButtons();
    if (result.value("success", false)) {
        closeWith(QVariant::fromValue(Json{{"created", true}, {"bpartner", m_state.name.toStdString()}}));
        co_return;
    }
    QString message = json::text(result, "message");
    if (message.isEmpty())
        message = tx(QStringLiteral("errorUpdateCustomer"));
    ToastMessage::show(this, message, ToastType::failure);
}

void BPartnerDetailPage::cancel() { closeWith(QVariant()); }

void BPartnerDetailPage::back() { closeWith(QVariant::fromValue(Json{{"created", false}})); }

void BPartnerDetailPage::closeWith(const QVariant &result)
{
    if (m_closed)
        return;
    m_closed = true;
    emit closed(result);
    popScreen(this, result);
}
