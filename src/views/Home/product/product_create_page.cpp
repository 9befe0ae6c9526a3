#include "views/Home/product/product_create_page.h"

#include "platform/async.h"
#include "shared/app/navigator.h"
#include "shared/app/keyboard_behaviour.h"
#include "shared/format/notice_text.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/widget_theme.h"
#include "views/Home/product/product_category_dialog.h"
#include "shared/icons/icon.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

ProductNewPage::ProductNewPage(std::optional<QString> initialName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("screen"));
    if (initialName)
        m_state.prefillName(*initialName);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_frame = new PageFrame(this, PageFrame::Leading::back, this);
    connect(m_frame, &PageFrame::backRequested, this, [this] { finish({}); });
    root->addWidget(m_frame);

    m_form = new ProductFormView(
        ProductFormView::Mode::create, m_state, [this] { async::spawn(save(), QStringLiteral("ProductNewPage")); },
        [this] { finish({}); },
        [this](const QString &t) { async::spawn(createCategory(t), QStringLiteral("ProductNewPage")); });
    m_frame->setContentMargins(QMargins(8, 8, 8, 8));
    m_frame->setFooterMargins(QMargins());
    m_frame->setContent(m_form);

    connect(&m_state, &ProductFormState::changed, m_form, &ProductFormView::refresh);
    connect(&m_state, &ProductFormState::choicesChanged, m_form, &ProductFormView::refreshChoices);
    connect(&m_state, &ProductFormState::valuesTaken, m_form, &ProductFormView::showStateValues);
    followThemeAndLanguage(this, [this] { retranslate(); });
    retranslate();
    m_form->refresh();
    async::spawn(m_state.loadChoices(ScreenContext(this)), QStringLiteral("ProductNewPage"));
    focusOnFirstShow(this, m_form->firstField());
}

void ProductNewPage::retranslate()
{
    m_frame->setTitle(tx("newProduct"));
    m_form->retranslate();
}

QCoro::Task<> ProductNewPage::save()
{
    if (m_state.isSaving() || !m_state.isValid())
        co_return;
    QPointer<ProductNewPage> self(this);
    // Named first ("Coroutine rules" in ARCHITECTURE.md).
    const YesNoQuestion question{tx("newProduct"), tx("confirmCreateProduct"), tx("cancel"), tx("save")};
    const bool yes = co_await m_ask(this, question);
    if (!self || !yes)
        co_return;
    m_state.setSaving(true);
    const ScreenContext context(this);
    // Closed by its back action meanwhile, the page lives on, hidden, until
    // the save has said how it ended.
    const ScreenWork saving(this);
    const api::CatalogueOutcome outcome = co_await m_state.create(context);
    if (!self)
        co_return;
    m_state.setSaving(false);
    // Signed out, or another session begun meanwhile: the form keeps what
    // it was told, and nothing is said over that session's screens.
    if (outcome.sessionEnded)
        co_return;
    if (outcome.succeeded()) {
        ToastMessage::show(window(), tx("productCreatedSuccessfully"), ToastType::success);
        QVariantMap value;
        value.insert(QStringLiteral("created"), true);
        value.insert(QStringLiteral("product"),
                     QString::fromUtf8(json::dump(outcome.result.value("product", Json::object()))));
        finish(value);
        co_return;
    }
    // The service's fixed text says what failed ("Error al crear el
    // precio."), else its notice in the form's language; the form says what
    // is left on the server, if anything.
    ToastMessage::show(window(), catalogueOutcomeText(outcome, QStringLiteral("errorCreatingProduct")),
                       ToastType::failure);
}

QCoro::Task<> ProductNewPage::createCategory(QString typed)
{
    QPointer<ProductNewPage> self(this);
    auto *dialog = CreateCategoryDialog::open(
        this, tx("newCategory"), typed,
        {QStringLiteral("Crear Categoría"), tx("confirmCreateCategory"), tx("no"), tx("yes"), true}, m_ask);
    connect(dialog, &CreateCategoryDialog::created, this,
            [this](const Json &category, const QString &name) { m_state.addCreatedCategory(category, name); });
    co_return;
}

void ProductNewPage::finish(const QVariant &result)
{
    emit finished(result);
    closeScreen(this, result);
}
