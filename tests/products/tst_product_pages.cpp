// The new-product screen as the user meets it when a write is lost or
// fails: what the form says (in both languages), that it keeps its fields,
// and that the next Save finishes the product without a second record.
#include "support/catalogue_shop.h"
#include "support/fake_create_answer.h"
#include "support/fake_idempiere.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/session_state.h"
#include "API/token.h"
#include "platform/http_client.h"
#include "shared/app/navigator.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/custom_search_field.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/question_dialog.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/textfield_theme.h"
#include "views/Home/product/product_create_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

// The tests drive real widgets with keys and clicks against a fake server that is started anew for
// each test row, so records and request counts begin afresh every time. Answers come through the
// event loop, hence the waiting macros after each save.
class TestProductPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;

    // Presses yes on the real question card once it shows.
    static void confirmWhenAsked()
    {
        // Queued, so it runs when the event loop next turns, even if that loop is one the card
        // runs inside the click on Save. It has to be called before that click, and it looks just
        // once, so each save needs its own call.
        QTimer::singleShot(0, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                for (QuestionCard *card : openQuestions(w))
                    QTest::mouseClick(card->yesButton(), Qt::LeftButton);
        });
    }
    // Toasts belong to a window, so for a page inside a navigator this gives those of the whole
    // window, including what is said after the page has closed.
    static QStringList toastsOf(QWidget *page)
    {
        QStringList out;
        for (ToastWidget *t : ToastHost::forWindow(page->window())->toasts())
            out << t->message();
        return out;
    }
    // Fills the form as a user does: keys into the fields, the tax category
    // picked from its list.
    static void fill(ProductNewPage &page, const QString &sku, const QString &name)
    {
        // Nothing is typed until the tax dropdown is on show.
        QTRY_VERIFY(page.taxDropdown()->isVisible());
        page.skuField()->editor()->setFocus();
        QTest::keyClicks(page.skuField()->editor(), sku);
        QTest::keyClicks(page.nameField()->editor(), name);
        page.categoryField()->lineEdit()->setFocus();
        QTest::keyClicks(page.categoryField()->lineEdit(), "Bebidas");
        page.taxDropdown()->openMenu();
        // Takes the first tax category, and Return confirms it as it would for a user.
        page.taxDropdown()->menuList()->setCurrentRow(0);
        QTest::keyClick(page.taxDropdown()->menuList(), Qt::Key_Return);
        // The price the tests look for later, as the text 1.50 in the form and as 1.5 in the
        // record.
        QTest::keyClicks(page.priceField()->editor(), "1.50");
        // Save becomes active when the form accepts its fields. An empty SKU sends no keys and
        // does not prevent it.
        QTRY_VERIFY(page.saveButton()->isActive());
    }
    // Save, yes on the card, and the save's end with its toast.
    static void save(ProductNewPage &page, const QString &toast)
    {
        confirmWhenAsked();
        page.saveButton()->click();
        // Both conditions are needed: the toast shows how the save ended, and the state that it is
        // no longer running, so that the next step does not meet a save in progress. A save that
        // closes the screen is awaited by other means in the tests.
        QTRY_VERIFY_WITH_TIMEOUT(toastsOf(&page).contains(toast) && !page.state().isSaving(), 20000);
    }

private slots:
    // A process-wide setting, so once is enough for the servers that init() starts.
    void initTestCase() { HttpSettings::setExtraCaFile(TestCa::shared().caFile); }
    void init()
    {
        // The reset comes first, so that the sign-in, client and price list set below are what the
        // test starts with.
        resetSessionState();
        Localization::instance().setLanguage("es");
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        addCatalogueShop(*fake);
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = fake->signIn("ana");
        Token::clientId = 11;
        POS::priceListVersionID = 201;
    }
    void cleanup()
    {
        // A check that fails while the language is English leaves the test at once, so the
        // language is put back here too.
        fake.reset();
        Localization::instance().setLanguage("es");
    }

    // The screen closed by its back action while the product is on its
    // way: it lives on, hidden, until the save has said how it ended over
    // the screen beneath, and goes then. Signed out meanwhile (and the same
    // user signed in again), the save goes on under its own sign-in and says
    // nothing over the next session's screens; the choice screen left by
    // Back ends no session.
    void aSaveWhoseScreenWasClosedStillSaysHowItEnded_data()
    {
        QTest::addColumn<QString>("meanwhile");
        // Whether the success toast is expected over the screen beneath.
        QTest::addColumn<bool>("said");
        QTest::newRow("nothing else") << "nothing else" << true;
        QTest::newRow("signed out, the same user signed in again") << "signed out" << false;
        QTest::newRow("the choice screen left by Back") << "choice screen" << true;
    }
    void aSaveWhoseScreenWasClosedStillSaysHowItEnded()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, said);
        QWidget window;
        window.resize(500, 900);
        auto *nav = new Navigator(&window);
        nav->setGeometry(window.rect());
        navigatorKey().attach(nav); // the page closes itself through the application's navigator
        // Lies under the form, so that Back has a screen to return to.
        QWidget *home = new QWidget;
        nav->push(home);
        // The page deletes itself when the save is over. The guarded pointer turns null then, and
        // the test must not delete it.
        QPointer<ProductNewPage> page = new ProductNewPage;
        nav->push(page);
        window.show();
        fill(*page, QStringLiteral("ATRAS-1"), QStringLiteral("Prueba Vuelta"));
        // Holds the answer to the create, so that the save is certain to be still running when
        // Back is pressed. The form is filled before this.
        fake->server().holdAnswers("POST", "/api/v1/models/M_Product");
        confirmWhenAsked();
        page->saveButton()->click();
        // A held answer proves that the create has reached the server.
        QTRY_COMPARE(fake->server().heldAnswerCount(), 1);
        PageFrame *frame = page->findChild<PageFrame *>();
        QVERIFY(frame && frame->backButton());
        QTest::mouseClick(frame->backButton(), Qt::LeftButton);
        QTRY_COMPARE(nav->current(), home);
        // Back takes the page off the screen without deleting it, because the running save still
        // needs it.
        QVERIFY(page && !page->isVisible());
        if (meanwhile == QLatin1String("signed out")) {
            // The user and client are the same afterwards, so comparing them would not tell the
            // sessions apart; the toast must stay away all the same.
            SessionState::logOut();
            Token::authorization = fake->signIn("ana");
            Token::clientId = 11;
        } else if (meanwhile == QLatin1String("choice screen")) {
            // The authorization is left as it is, so the session goes on and the toast is still
            // expected.
            Token::preAuthorization = QStringLiteral("Bearer pre-auth");
        }

        QVERIFY(fake->server().releaseOldestAnswer());
        // In the signed-out case there is no toast to wait for, and the wait for the page's end
        // below does the job.
        if (said)
            QTRY_VERIFY_WITH_TIMEOUT(toastsOf(&window).contains(tx("productCreatedSuccessfully")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!page, 20000);
        // Checked after the page has gone: the save is over by then, so a toast missing now will
        // not come later.
        QCOMPARE(toastsOf(&window).contains(tx("productCreatedSuccessfully")), said);
        // The late end of the save must not take the home screen off the navigator as well.
        QCOMPARE(nav->current(), home);
        QCOMPARE(int(fake->records("M_Product").size()), 1);
        // The price is written after the product's answer is released, so this record shows that
        // the save went on to its end, signed out or not.
        QCOMPARE(int(fake->records("M_ProductPrice").size()), 1);
    }

    // A product made whose price's answer was lost; a new form with the same
    // product but another price is shown the price sent, locked, and told so
    // (in both languages), never "created"; its next Save finishes the
    // product with that price.
    void aPriceSentBeforeIsShownLocked()
    {
        // The price is recorded but its answer never arrives, and this happens to the first price
        // create alone.
        answerFirstCreate(*fake, "M_ProductPrice", FakeCreateAnswer::CommitThenDrop);
        const QString name = QStringLiteral("Prueba Precio");
        {
            ProductNewPage first;
            first.resize(500, 900);
            first.show();
            fill(first, QStringLiteral("PRECIO-1"), name);
            save(first, QStringLiteral("Error al crear el precio."));
        }
        ProductNewPage page;
        page.resize(500, 900);
        page.show();
        QSignalSpy finished(&page, &ProductNewPage::finished);
        // The same SKU and name as before, which make it the same product.
        fill(page, QStringLiteral("PRECIO-1"), name);
        QWidget *price = page.priceField()->editor();
        // Selects the 1.50 typed by fill(), so that 2.75 replaces it instead of being added to it.
        QTest::keyClick(price, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(price, "2.75");
        // Makes sure the form held 2.75 before the save, so that the 1.50 found later was put
        // there by the form.
        QCOMPARE(page.state().priceText(), QStringLiteral("2.75"));

        // Taken while the language is Spanish and kept, to compare with the label after the
        // switch.
        const QString recordedEs = tx("productPriceRecorded");
        save(page, recordedEs);
        QLabel *notice = page.form()->saveProblemLabel();
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), recordedEs);
        Localization::instance().setLanguage("en");
        // The label on show changes its language by itself, without another save.
        QCOMPARE(notice->text(), tx("productPriceRecorded"));
        // Rules out a text that is the same in both languages, with which the check above would
        // prove nothing.
        QVERIFY(notice->text() != recordedEs);
        Localization::instance().setLanguage("es");
        QCOMPARE(page.priceField()->text(), QStringLiteral("1.50"));
        // The editor comes as a plain QWidget, so the read-only state is read by its property
        // name.
        QVERIFY(price->property("readOnly").toBool());
        // A key typed into the locked field must be lost; accepted, it would make 1.509.
        QTest::keyClicks(price, "9");
        QCOMPARE(page.state().priceText(), QStringLiteral("1.50"));
        QCOMPARE(finished.size(), 0);
        QVERIFY(!toastsOf(&page).contains(tx("productCreatedSuccessfully")));

        // Not done through save(): this time the screen finishes, so its signal is awaited instead
        // of a toast.
        confirmWhenAsked();
        page.saveButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        // The signal carries a map whose product entry is JSON text, and the id inside leads to
        // the product's prices.
        const Json product = json::parse(finished.first().first().toMap().value("product").toString().toUtf8());
        const std::vector<Json> prices
            = fake->recordsWhere("M_ProductPrice", "M_Product_ID", json::integer(product, "id").value_or(0));
        QCOMPARE(prices.size(), size_t(1));
        QCOMPARE(prices.front().value("PriceStd", Json()), Json(1.5));
        // Counted over both forms: the first one's price was sent, and neither save of the second
        // sent another.
        QCOMPARE(fake->server().countTo("POST", "/api/v1/models/M_ProductPrice"), 1);
    }

    // A product create whose answer was lost, or one whose price was not
    // written: the form says what is on the server and keeps its fields;
    // the next Save creates nothing twice and the screen closes with the
    // product and its price. A product of the same name made before the
    // first send stands beside it and is not taken.
    void nextSaveFinishesTheProduct_data()
    {
        QTest::addColumn<QString>("sku");
        QTest::addColumn<FakeCreateAnswer>("productAnswer");
        QTest::addColumn<FakeCreateAnswer>("priceAnswer");
        // Makes the reads of products fail during one extra save between the first and the last.
        QTest::addColumn<bool>("lookUpFails");
        QTest::addColumn<QString>("firstToast");
        QTest::addColumn<QString>("noticeEs");
        QTest::addColumn<QString>("noticeEn");
        // How many price creates the server should see over all the saves of the row.
        QTest::addColumn<int>("pricePosts");
        const QString mayExistEs = "No llegó la respuesta del servidor: el producto puede haberse creado. Lo enviado "
                                   "queda bloqueado hasta saberlo; al guardar de nuevo se busca antes de crearlo otra "
                                   "vez.";
        const QString mayExistEn = "The server's answer did not arrive: the product may have been created. What was "
                                   "sent stays locked until that is known; saving again looks for it before creating "
                                   "it again.";
        const QString noPriceEs = "El producto existe en el servidor sin su precio: sus datos quedan bloqueados tal "
                                  "como se enviaron. Al guardar de nuevo se escribe solo el precio.";
        const QString noPriceEn = "The product exists on the server without its price: its details stay locked as "
                                  "they were sent. Saving again writes only the price.";
        using A = FakeCreateAnswer;
        // The first save stops at the lost product answer and sends no price, so the one price
        // create belongs to the last save.
        QTest::newRow("no sku, product answer dropped")
            << "" << A::CommitThenDrop << A::Commit << false << "Error al crear el producto." << mayExistEs
            << mayExistEn << 1;
        QTest::newRow("sku, gateway page, look-up fails once")
            << "PD-1" << A::CommitThen504Page << A::Commit << true << "Error al crear el producto." << mayExistEs
            << mayExistEn << 1;
        // A refused price is not recorded, so the next save has to send it again: one refused and
        // one accepted make 2.
        QTest::newRow("price refused") << "SINPRECIO-1" << A::Commit << A::Refuse500 << false
                                       << "Error al crear el precio." << noPriceEs << noPriceEn << 2;
        // Here the price was recorded before its answer was lost. The next save finds it and sends
        // none, which leaves 1.
        QTest::newRow("price answer dropped after the write")
            << "SINPRECIO-2" << A::Commit << A::CommitThenDrop << false << "Error al crear el precio."
            << "El producto existe; no llegó la respuesta de su precio: puede haberse creado. Sus datos y su precio "
               "quedan bloqueados tal como se enviaron; al guardar de nuevo se busca antes de crearlo otra vez."
            << "The product exists; its price's answer did not arrive: it may have been created. Its details and "
               "price stay locked as they were sent; saving again looks for it before creating it again."
            << 1;
    }
    void nextSaveFinishesTheProduct()
    {
        QFETCH(QString, sku);
        QFETCH(FakeCreateAnswer, productAnswer);
        QFETCH(FakeCreateAnswer, priceAnswer);
        QFETCH(bool, lookUpFails);
        QFETCH(QString, firstToast);
        QFETCH(QString, noticeEs);
        QFETCH(QString, noticeEn);
        QFETCH(int, pricePosts);
        const QString name = QStringLiteral("Prueba Dup");
        // An hour before the fake server's own time, so the record is clearly older than anything
        // the form sends.
        const QString old = fake->server().timeText(fake->server().now().addSecs(-3600));
        // Its Value equals the name, which is also what a product without SKU gets. In that row
        // the look-up meets two records alike in both, and must not take this one.
        const qint64 namesake = fake->insert(
            "M_Product", {{"Name", name.toStdString()}, {"Value", name.toStdString()}, {"Created", old.toStdString()}});
        // Just the first create of each kind gets the answer chosen in the row; later ones
        // succeed. The counters returned go on counting them.
        const auto productCreates = answerFirstCreate(*fake, "M_Product", productAnswer);
        const auto priceCreates = answerFirstCreate(*fake, "M_ProductPrice", priceAnswer);
        // Shared with the fake server's handler, so the test can turn the failure on and off
        // between saves. Rows that never turn it on are not affected.
        auto failing = std::make_shared<bool>(false);
        failReadsWhile(*fake, "M_Product", failing);

        ProductNewPage page;
        page.resize(500, 900);
        page.show();
        QSignalSpy finished(&page, &ProductNewPage::finished);
        QLabel *notice = page.form()->saveProblemLabel();
        fill(page, sku, name);
        // The notice stays out of sight until a save has gone wrong.
        QVERIFY(notice->isHidden());

        save(page, firstToast);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), noticeEs);
        Localization::instance().setLanguage("en");
        QCOMPARE(notice->text(), noticeEn);
        Localization::instance().setLanguage("es");
        // Switched there and back, the notice must follow the language both ways without another
        // save.
        QCOMPARE(notice->text(), noticeEs);
        // The fields are kept, and Save stays offered.
        QCOMPARE(page.nameField()->text(), name);
        QCOMPARE(page.skuField()->text(), sku);
        QCOMPARE(page.priceField()->text(), QStringLiteral("1.50"));
        // The locked fields must not disable Save, which is the user's way to finish the product.
        QVERIFY(page.saveButton()->isActive());
        QCOMPARE(finished.size(), 0);
        // What was sent stays as sent: typing into a locked field changes nothing.
        QTest::keyClicks(page.nameField()->editor(), "X");
        QCOMPARE(page.nameField()->text(), name);
        // The state is checked beside the field, since it could have taken the letter while the
        // field did not show it.
        QCOMPARE(page.state().name(), name);

        if (lookUpFails) {
            *failing = true;
            save(page,
                 QStringLiteral("No se pudo comprobar en el servidor lo que ya se guardó: no se "
                                "creó nada. Lo enviado sigue bloqueado. Inténtelo de nuevo."));
            QCOMPARE(notice->text(),
                     QStringLiteral("No se pudo comprobar en el servidor lo que ya se guardó: no se "
                                    "creó nada. Lo enviado sigue bloqueado. Inténtelo de nuevo."));
            Localization::instance().setLanguage("en");
            QCOMPARE(notice->text(),
                     QStringLiteral("Could not check on the server what was already saved: nothing "
                                    "was created. What was sent stays locked. Try again."));
            Localization::instance().setLanguage("es");
            // As long as the form cannot find out whether the product exists it must not send it
            // again, so the count stays at the first create.
            QCOMPARE(*productCreates, 1);
            QCOMPARE(finished.size(), 0);
            *failing = false;
        }

        // The reads work again and this save closes the screen, so the signal is awaited rather
        // than a toast.
        confirmWhenAsked();
        page.saveButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        const QVariantMap result = finished.first().first().toMap();
        // The result says created even where the record dates from the first save, since it is
        // this form's product.
        QCOMPARE(result.value("created").toBool(), true);
        const Json product = json::parse(result.value("product").toString().toUtf8());
        const qint64 id = json::integer(product, "id").value_or(0);
        // The id must be a real one, above the fallback 0, and not that of the older product with
        // the same name.
        QVERIFY(id > 0 && id != namesake);
        QVERIFY(toastsOf(&page).contains(QStringLiteral("Producto creado con éxito.")));

        // One product, one price.
        QCOMPARE(*productCreates, 1);
        QCOMPARE(*priceCreates, pricePosts);
        // Without a SKU the product's Value is its name, which the older product has too, so two
        // records match. With a SKU such as PD-1 the new one stands alone.
        const QString value = sku.isEmpty() ? name : sku;
        QCOMPARE(int(fake->recordsWhere("M_Product", "Value", value.toStdString()).size()), sku.isEmpty() ? 2 : 1);
        const std::vector<Json> prices = fake->recordsWhere("M_ProductPrice", "M_Product_ID", id);
        QCOMPARE(prices.size(), size_t(1));
        // Whichever save wrote the price, the record holds the one typed at first.
        QCOMPARE(prices.front().value("PriceStd", Json()), Json(1.5));
    }
};

QUENFOLD_TEST_MAIN(TestProductPages)
#include "tst_product_pages.moc"
