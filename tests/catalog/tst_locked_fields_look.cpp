// The catalogue forms after a create whose answer was lost: the fields that
// stay as sent are drawn locked, in both themes, read off the real pictures
// of the product form, the customer form and the category dialog: another
// fill than while they were editable, an outline and text that still read,
// and the lock mark; typing changes nothing and the notice says they are
// locked. A read-only field of any other form keeps the shared look.
#include "support/applied_theme.h"
#include "support/catalogue_shop.h"
#include "support/fake_create_answer.h"
#include "support/fake_idempiere.h"
#include "support/measured_contrast.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "platform/http_client.h"
#include "shared/localization/localization.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/custom_search_field.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/outlined_field_frame.h"
#include "shared/widgets/question_dialog.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/textfield_theme.h"
#include "views/Home/bpartner/bpartner_create_page.h"
#include "views/Home/bpartner/bpartner_form_view.h"
#include "views/Home/product/product_category_dialog.h"
#include "views/Home/product/product_create_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

enum class LockedForm { product, customer, category };

// How one field shows in a picture of its window.
struct DrawnField
{
    QColor fill; // just inside the outline, left of the text
    double outline = 1; // the outline against what lies outside it
    double text = 1; // the field's text against the field
    double lockMark = 1; // the lock mark's ink, where it shows
};

int colourDistance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

OutlinedFieldFrame *frameOf(QWidget *field) { return field->findChild<OutlinedFieldFrame *>(); }

DrawnField drawnField(QWidget *field)
{
    QWidget *window = field->window();
    const QImage picture = window->grab().toImage();
    OutlinedFieldFrame *frame = frameOf(field);
    const QPointF origin = frame->mapTo(window, QPoint());
    const QRectF outline = frame->outlineRect().translated(origin);
    DrawnField drawn;
    drawn.fill = picture.pixelColor(QPointF(outline.left() + 5, outline.center().y()).toPoint());
    drawn.outline = measuredOutlineContrast(picture, outline);
    QWidget *editor = frame->editor();
    const QRect text(editor->mapTo(window, QPoint()), editor->size());
    drawn.text = measuredContrast(picture.copy(text));
    if (QWidget *mark = frame->lockMark(); mark && mark->isVisible())
        drawn.lockMark
            = measuredContrast(picture.copy(QRect(mark->mapTo(window, QPoint()), mark->size()).adjusted(-2, -2, 2, 2)));
    return drawn;
}

// Presses yes on the question card once it shows.
void answerYesWhenAsked()
{
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            for (QuestionCard *card : openQuestions(w))
                QTest::mouseClick(card->yesButton(), Qt::LeftButton);
    });
}

void typeInto(QWidget *editor, const QString &text)
{
    editor->setFocus();
    QTest::keyClicks(editor, text);
}

void pickFirst(SearchableDropdown *dropdown)
{
    dropdown->openMenu();
    dropdown->menuList()->setCurrentRow(0);
    QTest::keyClick(dropdown->menuList(), Qt::Key_Return);
}

QString fieldText(QWidget *field)
{
    if (auto *t = qobject_cast<TextfieldTheme *>(field))
        return t->text();
    if (auto *s = qobject_cast<CustomSearchField *>(field))
        return s->text();
    return qobject_cast<SearchableDropdown *>(field)->shownText();
}

} // namespace

Q_DECLARE_METATYPE(LockedForm)

class TestLockedFieldsLook : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    std::unique_ptr<QWidget> page;

    // The form filled in and saved once, its create committed and its answer
    // lost; the fields it locks and the notice that says so come back.
    struct Saved
    {
        QList<QWidget *> locked;
        QList<QWidget *> editable;
        QLabel *notice = nullptr;
    };

    void productForm(Saved &saved)
    {
        answerFirstCreate(*fake, "M_Product", FakeCreateAnswer::CommitThenDrop);
        auto *p = new ProductNewPage;
        page.reset(p);
        p->resize(560, 900);
        p->show();
        // Each list answers on its own: the category field shows (and takes
        // keys) only once its list has answered, as the tax list's does.
        QTRY_VERIFY(p->taxDropdown()->isVisible());
        QTRY_VERIFY(p->categoryField()->isVisible());
        typeInto(p->skuField()->editor(), "BLQ-1");
        typeInto(p->nameField()->editor(), "Prueba Bloqueo");
        typeInto(p->upcField()->editor(), "7701");
        typeInto(p->categoryField()->lineEdit(), "Bebidas");
        pickFirst(p->taxDropdown());
        typeInto(p->priceField()->editor(), "2.50");
        QTRY_VERIFY(p->saveButton()->isActive());
        saved
            = {{p->skuField(), p->nameField(), p->upcField(), p->typeDropdown(), p->categoryField(), p->taxDropdown()},
               {p->priceField()},
               p->form()->saveProblemLabel()};
    }

    void customerForm(Saved &saved)
    {
        answerFirstCreate(*fake, "C_BPartner", FakeCreateAnswer::CommitThenDrop);
        auto *p = new BPartnerNewPage;
        page.reset(p);
        p->resize(1000, 900);
        p->show();
        BPartnerFormView *form = p->form();
        QTRY_VERIFY(!form->taxTypesShimmering() && !form->groupsShimmering());
        typeInto(form->nameField()->editor(), "Cliente Bloqueo");
        typeInto(form->taxIdField()->editor(), "8-1-2");
        typeInto(form->emailField()->editor(), "bloqueo@example.com");
        typeInto(form->addressField()->editor(), "Calle 50");
        pickFirst(form->groupDropdown());
        pickFirst(form->taxTypeDropdown());
        QTRY_VERIFY(p->saveButton()->isActive());
        saved = {{form->typeDropdown(), form->nameField(), form->groupDropdown(), form->taxTypeDropdown(),
                  form->taxIdField(), form->emailField(), form->addressField()},
                 {},
                 p->createMayExistNotice()};
    }

    void categoryDialog(Saved &saved)
    {
        answerFirstCreate(*fake, "M_Product_Category", FakeCreateAnswer::CommitThenDrop);
        auto *p = new ProductNewPage;
        page.reset(p);
        p->resize(800, 700);
        p->show();
        QTRY_VERIFY(p->taxDropdown()->isVisible());
        QCoro::waitFor(p->createCategory(QStringLiteral("Congelados")));
        CreateCategoryDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = p->findChild<CreateCategoryDialog *>()) && dialog->isVisible());
        QTRY_VERIFY(!dialog->overlay()->entranceRunning());
        saved = {{dialog->nameField()}, {}, dialog->notice()};
    }

    // Saves as the user does: the form's button, yes on the question.
    void save(LockedForm form)
    {
        answerYesWhenAsked();
        if (form == LockedForm::product)
            static_cast<ProductNewPage *>(page.get())->saveButton()->click();
        else if (form == LockedForm::customer)
            static_cast<BPartnerNewPage *>(page.get())->saveButton()->click();
        else
            page->findChild<CreateCategoryDialog *>()->saveButton()->click();
    }

private slots:
    void initTestCase() { HttpSettings::setExtraCaFile(TestCa::shared().caFile); }
    void init()
    {
        resetSessionState();
        Localization::instance().setLanguage("es");
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        addCatalogueShop(*fake);
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = fake->signIn("ana");
        Token::clientId = 11;
        fake->insert("C_BP_Group", {{"Name", "Clientes"}});
        fake->insert("LCO_TaxIdType", {{"Name", "RUC"}});
        for (const char *table : {"C_BPartner", "C_Location", "AD_User", "C_BPartner_Location"})
            fake->declareTable(table);
        POS::priceListVersionID = 201;
    }
    void cleanup()
    {
        page.reset();
        fake.reset();
        Localization::instance().setLanguage("es");
    }

    void lockedFieldsLookLocked_data()
    {
        QTest::addColumn<LockedForm>("form");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true}) {
            const QByteArray theme = dark ? " dark" : " light";
            QTest::newRow("product" + theme) << LockedForm::product << dark;
            QTest::newRow("customer" + theme) << LockedForm::customer << dark;
            QTest::newRow("category" + theme) << LockedForm::category << dark;
        }
    }
    void lockedFieldsLookLocked()
    {
        QFETCH(LockedForm, form);
        QFETCH(bool, dark);
        const AppliedTheme theme(dark);
        Saved saved;
        if (form == LockedForm::product)
            productForm(saved);
        else if (form == LockedForm::customer)
            customerForm(saved);
        else
            categoryDialog(saved);
        QVERIFY(!QTest::currentTestFailed() && !saved.locked.isEmpty());
        QHash<QWidget *, DrawnField> before;
        QHash<QWidget *, QString> texts;
        for (QWidget *field : saved.locked + saved.editable) {
            before.insert(field, drawnField(field));
            texts.insert(field, fieldText(field));
        }
        QVERIFY(saved.notice->isHidden());

        save(form);
        QTRY_VERIFY_WITH_TIMEOUT(saved.notice->isVisible(), 20000);
        // The notice says the fields are locked, in either language.
        QVERIFY2(saved.notice->text().contains(QLatin1String("bloquead")), qPrintable(saved.notice->text()));
        Localization::instance().setLanguage("en");
        QVERIFY2(saved.notice->text().contains(QLatin1String("locked")), qPrintable(saved.notice->text()));
        Localization::instance().setLanguage("es");

        for (QWidget *field : saved.locked) {
            const DrawnField now = drawnField(field);
            const DrawnField was = before.value(field);
            const QByteArray what = field->metaObject()->className() + QByteArray(" ") + fieldText(field).toUtf8();
            // Another fill than the editable field had, and the lock mark.
            QVERIFY2(colourDistance(now.fill, was.fill) >= 40,
                     qPrintable(what + ": " + now.fill.name() + " was " + was.fill.name()));
            QVERIFY2(now.lockMark >= 3.0, what);
            // Still read as clearly as the theme asks of any field.
            QVERIFY2(now.outline >= 3.0, qPrintable(what + ": outline " + QByteArray::number(now.outline)));
            if (!fieldText(field).isEmpty())
                QVERIFY2(now.text >= 4.5, qPrintable(what + ": text " + QByteArray::number(now.text)));
            // Keys change nothing.
            if (auto *text = qobject_cast<TextfieldTheme *>(field)) {
                QTest::keyClicks(text->editor(), "X");
                QCOMPARE(text->text(), texts.value(field));
            }
        }
        // What the create did not send stays editable, and looks it.
        for (QWidget *field : saved.editable) {
            const DrawnField now = drawnField(field);
            QVERIFY(colourDistance(now.fill, before.value(field).fill) < 8);
            QVERIFY(!frameOf(field)->lockMark() || !frameOf(field)->lockMark()->isVisible());
        }
    }

    // The line editor, the payments and the organisation keep the shared look
    // on a read-only or disabled field.
    void readOnlyFieldsElsewhereKeepTheSharedLook_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void readOnlyFieldsElsewhereKeepTheSharedLook()
    {
        QFETCH(bool, dark);
        const AppliedTheme theme(dark);
        QWidget window;
        window.setObjectName(QStringLiteral("screen"));
        window.resize(400, 200);
        auto *field = new TextfieldTheme(QStringLiteral("Monto"), {}, &window);
        field->setGeometry(10, 10, 380, 70);
        field->setText(QStringLiteral("12.50"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const DrawnField editable = drawnField(field);
        field->setReadOnly(true);
        QTRY_COMPARE(drawnField(field).fill, editable.fill);
        field->setReadOnly(false);
        field->setEnabled(false);
        QTRY_COMPARE(drawnField(field).fill, editable.fill);
        QVERIFY(!frameOf(field)->lockMark());
    }
};

QUENFOLD_TEST_MAIN(TestLockedFieldsLook)
#include "tst_locked_fields_look.moc"
