#include "views/Home/bpartner/bpartner_create_page.h"

#include "platform/async.h"
#include "platform/json.h"
#include "shared/app/navigator.h"
#include "shared/app/keyboard_behaviour.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/button_loading.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/button_secondary.h"
#include "shared/widgets/own_text_style.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/textfield_theme.h"
#include "theme/app_themes.h"
#include "views/Home/bpartner/bpartner_confirm_dialog.h"
#include "views/Home/bpartner/bpartner_form_view.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

BPartnerNewPage::BPartnerNewPage(std::optional<QString> prefilledName, QWidget *parent)
    : QWidget(parent)
    // The prefilled name is in place before the fields are followed, so it
    // runs no validity check.
    , m_state(prefilledName.value_or(QString()), ScreenContext(this))
{
    setObjectName(QStringLiteral("screen"));

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    m_form = new BPartnerFormView(m_state, BPartnerFormView::Order::groupFirst, content);
    layout->addWidget(m_form);
    m_createMayExist = new QLabel(content);
    m_createMayExist->setObjectName(QStringLiteral("createMayExistNotice"));
    m_createMayExist->setWordWrap(true);
    m_createMayExist->hide();
    layout->addWidget(m_createMayExist);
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
    connect(&appThemeNotifier(), &AppThemeNotifier::changed, this, &BPartnerNewPage::retranslate);
    connect(&m_state, &BPartnerFormState::changed, this, &BPartnerNewPage::refreshButtons);
    connect(&m_state, &BPartnerFormState::lookupsChanged, m_form, &BPartnerFormView::refresh);
    async::spawn(m_state.loadLookups(), QStringLiteral("BPartnerNewPage"));
    focusOnFirstShow(this, m_form->nameField()->editor());
}

void BPartnerNewPage::refreshButtons()
{
    m_save->setVisible(!m_state.saving());
    m_save->setButtonEnabled(m_state.valid());
    m_loading->setVisible(m_state.saving());
    m_cancel->setVisible(!m_state.saving());
    m_createMayExist->setVisible(m_state.fieldsLocked());
}

void BPartnerNewPage::retranslate()
{
    m_frame->setTitle(tx(QStringLiteral("newCustomer")));
    m_frame->backButton()->setToolTip(tx(QStringLiteral("cancel")));
    m_save->setText(tx(QStringLiteral("save")));
    m_cancel->setText(tx(QStringLiteral("cancel")));
    m_createMayExist->setText(tx(QStringLiteral("customerFieldsLocked")));
    setOwnTextColor(m_createMayExist, appThemeNotifier().value().scheme.error);
}

QCoro::Task<> BPartnerNewPage::save()
{
    if (!m_state.valid() || m_state.saving())
        co_return;
    QPointer<BPartnerNewPage> self(this);
    // Named first ("Coroutine rules" in ARCHITECTURE.md).
    const QString title = tx(QStringLiteral("createCustomer"));
    const QString text = tx(QStringLiteral("confirmCreateCustomer"));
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
    // Signed out, or another session begun meanwhile: the form keeps what
    // it was told, and nothing is said over that session's screens.
    if (outcome->sessionEnded) {
        if (outcome->fieldsReplaced && !m_closed)
            m_form->loadFromState();
        co_return;
    }
    if (outcome->success && m_closed) {
        // Its opener had its answer at the close: only this says the
        // customer was made.
        const QString name = json::text(outcome->bpartner, "Name", sentName);
        ToastMessage::show(window(),
                           tx(QStringLiteral("customerCreatedAfterLeaving"), {{QStringLiteral("name"), name}}),
                           ToastType::success);
        co_return;
    }
    if (outcome->fieldsReplaced && !self->m_closed)
        m_form->loadFromState();
    if (outcome->success) {
        m_form->loadFromState();
        closeWith(QVariant::fromValue(Json{{"created", true}, {"bpartner", outcome->bpartner}}));
        co_return;
    }
    ToastMessage::show(this, outcome->failure, ToastType::failure);
}

void BPartnerNewPage::cancel()
{
    m_state.clearTexts();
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
