#include "views/Home/bpartner/bpartner_detail_page.h"

#include "platform/async.h"
#include "shared/app/navigator.h"
#include "shared/app/keyboard_behaviour.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/button_loading.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/button_secondary.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/textfield_theme.h"
#include "views/Home/bpartner/bpartner_confirm_dialog.h"
#include "views/Home/bpartner/bpartner_form_view.h"

#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

BPartnerDetailPage::BPartnerDetailPage(Json record, QWidget *parent)
    : QWidget(parent)
    , m_state(std::move(record), ScreenContext(this))
{
    setObjectName(QStringLiteral("screen"));
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    m_form = new BPartnerFormView(m_state, BPartnerFormView::Order::taxTypeFirst, content);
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
    connect(&m_state, &BPartnerFormState::changed, this, &BPartnerDetailPage::refreshButtons);
    // A failed lookup says so under the fields (the record's group still
    // counts); a list puts the choices in place.
    connect(&m_state, &BPartnerFormState::lookupsChanged, m_form, &BPartnerFormView::refresh);
    async::spawn(m_state.loadLookups(), QStringLiteral("BPartnerDetailPage"));
    focusOnFirstShow(this, m_form->nameField()->editor());
}

void BPartnerDetailPage::refreshButtons()
{
    m_save->setVisible(m_state.valid() && !m_state.saving());
    m_loading->setVisible(m_state.saving());
    m_cancel->setVisible(!m_state.saving());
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
    if (!m_state.valid() || m_state.saving())
        co_return;
    QPointer<BPartnerDetailPage> self(this);
    // Named first ("Coroutine rules" in ARCHITECTURE.md).
    const QString title = tx(QStringLiteral("updateCustomer"));
    const QString text = tx(QStringLiteral("confirmUpdateCustomer"));
    const bool yes = co_await BPartnerConfirmDialog::ask(this, title, text);
    if (!self || !yes || self->m_closed)
        co_return;
    // Closed by the back arrow meanwhile, the page lives on, hidden, until
    // the save has said how it ended in its toast, over the screen then
    // shown (its opener was answered at the close).
    const ScreenWork saving(this);
    const QString sentName = m_state.name();
    const std::optional<BPartnerFormState::SaveOutcome> outcome = co_await m_state.save();
    if (!self || !outcome)
        co_return;
    // Signed out, or another session begun meanwhile: nothing is said over
    // that session's screens.
    if (outcome->sessionEnded)
        co_return;
    if (outcome->success && m_closed) {
        // Its opener had its answer at the close: only this says the
        // changes were saved.
        ToastMessage::show(window(),
                           tx(QStringLiteral("customerUpdatedAfterLeaving"), {{QStringLiteral("name"), sentName}}),
                           ToastType::success);
        co_return;
    }
    if (outcome->success) {
        closeWith(QVariant::fromValue(Json{{"created", true}, {"bpartner", outcome->bpartner}}));
        co_return;
    }
    ToastMessage::show(this, outcome->failure, ToastType::failure);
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
