#include "views/Home/product/product_detail_page.h"

#include "platform/async.h"
#include "shared/app/navigator.h"
#include "shared/app/keyboard_behaviour.h"
#include "shared/format/formatters.h"
#include "shared/format/notice_text.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/button_loading.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/button_secondary.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/shimmer_list.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/widget_theme.h"
#include "shared/icons/icon.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

ProductDetailPage::ProductDetailPage(Json record, QWidget *parent)
    : QWidget(parent)
    , m_record(std::move(record))
{
    setObjectName(QStringLiteral("screen"));
    m_state.fillFrom(m_record);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_frame = new PageFrame(this, PageFrame::Leading::back, this);
    connect(m_frame, &PageFrame::backRequested, this, [this] { finish({}); });
    root->addWidget(m_frame);

    m_form = new ProductFormView(
        ProductFormView::Mode::edit, m_state, [this] { async::spawn(save(), QStringLiteral("ProductDetailPage")); },
        [this] { finish({}); }, {});
    m_frame->setContentMargins(QMargins(8, 8, 8, 8));
    m_frame->setFooterMargins(QMargins());
    m_frame->setContent(m_form);

    connect(&m_state, &ProductFormState::changed, m_form, &ProductFormView::refresh);
    connect(&m_state, &ProductFormState::choicesChanged, m_form, &ProductFormView::refreshChoices);
    followThemeAndLanguage(this, [this] { retranslate(); });
    retranslate();
    m_form->refresh();
    async::spawn(m_state.loadChoices(ScreenContext(this)), QStringLiteral("ProductDetailPage"));
    focusOnFirstShow(this, m_form->firstField());
}

bool ProductDetailPage::saveShown() const { return !m_form->saveButton()->isHidden(); }

void ProductDetailPage::retranslate()
{
    m_frame->setTitle(tx("productDetail"));
    m_form->retranslate();
}

QCoro::Task<> ProductDetailPage::save()
{
    if (m_state.isSaving() || !m_state.isValid())
        co_return;
    QPointer<ProductDetailPage> self(this);
    // Named first ("Coroutine rules" in ARCHITECTURE.md).
    const YesNoQuestion question{tx("updateProduct"), tx("confirmUpdateProduct"), tx("cancel"), tx("updateProduct"),
                                 false};
    const bool yes = co_await m_ask(this, question);
    if (!self || !yes)
        co_return;
    m_state.setSaving(true);
    const qint64 id = json::integer(m_record, "id").value_or(0);
    const ScreenContext context(this);
    // Closed by its back action meanwhile, the page lives on, hidden, until
    // the save has said how it ended.
    const ScreenWork saving(this);
    const api::CatalogueOutcome outcome = co_await m_state.update(context, id);
    if (!self)
        co_return;
    m_state.setSaving(false);
    // Signed out, or another session begun meanwhile: the form keeps what
    // it was told, and nothing is said over that session's screens.
    if (outcome.sessionEnded)
        co_return;
    if (outcome.succeeded()) {
        ToastMessage::show(window(), tx("productUpdatedSuccessfully"), ToastType::success);
        finish(true);
        co_return;
    }
    // A save that may be on the server (or waits for one that may) says so;
    // any other failure says the form's own text.
    const QString message = catalogueOutcomeText(outcome, QStringLiteral("errorUpdatingProduct"), false);
    ToastMessage::show(window(), message, ToastType::failure);
}

void ProductDetailPage::finish(const QVariant &result)
{
    emit finished(result);
    closeScreen(this, result);
}
