#include "screen_registry.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/http_client.h"
#include "shared/widgets/textfield_theme.h"
#include "support/catalogue_shop.h"
#include "support/fake_create_answer.h"
#include "support/fake_idempiere.h"
#include "support/test_ca.h"
#include "views/Home/product/product_category_dialog.h"
#include "views/Home/product/product_create_page.h"

#include <QLabel>

// The product form and the category dialog after a create whose answer was
// lost: what was sent stays locked, and looks it. Each shot saves once
// against a fake server of its own (a fresh server keeps no earlier record
// of the same create).
namespace {

QCoro::Task<bool> answerYes(QWidget *, YesNoQuestion) { co_return true; }

// A server whose first create of `table` is committed and its answer lost,
// signed in for the screen that `make` builds and gone, with the signed-in
// values it replaced, when that screen goes.
template<typename Make>
QWidget *servedLosingFirstCreate(const QString &table, Make make)
{
    HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    auto *fake = new FakeIdempiere;
    fake->start();
    addCatalogueShop(*fake);
    answerFirstCreate(*fake, table, FakeCreateAnswer::CommitThenDrop);
    const std::optional<QString> baseURL = EndPoints::baseURL;
    const std::optional<QString> authorization = Token::authorization;
    const std::optional<qint64> clientId = Token::clientId;
    const std::optional<qint64> version = POS::priceListVersionID;
    EndPoints::baseURL = fake->baseUrl();
    Token::authorization = fake->signIn("ana");
    Token::clientId = 11;
    POS::priceListVersionID = 201;
    QWidget *screen = make();
    QObject::connect(screen, &QObject::destroyed, [=] {
        EndPoints::baseURL = baseURL;
        Token::authorization = authorization;
        Token::clientId = clientId;
        POS::priceListVersionID = version;
        delete fake;
    });
    return screen;
}

// Runs `step` once, when the form's choices have loaded.
template<typename Step>
void onceChoicesLoaded(ProductNewPage *page, Step step)
{
    auto *once = new QObject(page);
    QObject::connect(&page->state(), &ProductFormState::choicesChanged, once, [page, once, step] {
        if (page->state().categoriesLoading() || page->state().taxCategoriesLoading())
            return;
        delete once;
        step(page);
    });
}

RegisterScreen productCreateLocked(
    "products_create_locked",
    [] {
        return servedLosingFirstCreate(QStringLiteral("M_Product"), [] {
            auto *page = new ProductNewPage;
            page->setQuestionHandler(answerYes);
            onceChoicesLoaded(page, [](ProductNewPage *p) {
                ProductFormState &state = p->state();
                state.setSku(QStringLiteral("CAF-500"));
                state.setName(QStringLiteral("Café molido 500 g"));
                state.setUpc(QStringLiteral("7501234"));
                state.setCategoryText(QStringLiteral("Bebidas"));
                state.chooseTaxCategory(7);
                state.setPriceText(QStringLiteral("4.25"));
                p->form()->showStateValues();
                p->form()->priceField()->setText(state.priceText());
                async::spawn(p->save(), QStringLiteral("screenshots"));
            });
            return page;
        });
    },
    {1280, 900}, 300,
    [](QWidget *window) {
        auto *page = qobject_cast<ProductNewPage *>(window);
        return page && page->form()->saveProblemLabel()->isVisible() && !page->state().isSaving();
    });

RegisterScreen categoryDialogLocked(
    "dialog_new_category_locked",
    [] {
        return servedLosingFirstCreate(QStringLiteral("M_Product_Category"), [] {
            auto *page = new ProductNewPage;
            page->setQuestionHandler(answerYes);
            onceChoicesLoaded(page, [](ProductNewPage *p) {
                async::spawn(p->createCategory(QStringLiteral("Congelados")), QStringLiteral("screenshots"));
                if (auto *dialog = p->findChild<CreateCategoryDialog *>())
                    async::spawn(dialog->trySave(), QStringLiteral("screenshots"));
            });
            return page;
        });
    },
    {1366, 768}, 400,
    [](QWidget *window) {
        auto *dialog = window->findChild<CreateCategoryDialog *>();
        return dialog && dialog->notice()->isVisible() && !dialog->isWorking();
    });

} // namespace
