/*
 * Drives single-line and growing text fields and a searchable dropdown with simulated clicks and
 * keys, then reads the outcome back through their accessors. Each test builds its own widgets, so
 * what passes between tests is the process-wide clock scale and current theme, which init and
 * cleanup set and restore around each run. A function ending in _data supplies the rows for the
 * test of the same name, which runs once per row. Where a widget reacts later, the QTRY macros run
 * the event loop until the condition holds or a timeout fails the test.
 */
#include "platform/clock.h"
#include "shared/widgets/growing_text_edit.h"
#include "shared/widgets/outlined_field_frame.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/text_field_comments.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/widget_theme.h"
#include "support/test_environment.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QtTest>

namespace {
// Several tests depend on the order and spelling here: row 2 carries id 3, so a row number cannot
// pass for an id, two names contain "san", and only "Colón" contains "ó".
std::vector<Json> places()
{
    return {Json{{"id", 1}, {"name", "Colón"}}, Json{{"id", 2}, {"name", "San José"}},
            Json{{"id", 3}, {"name", "Santiago"}}};
}
} // namespace

class TestInputFields : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row, so a scale changed by one
    // run never reaches the next.
    void init() { Clock::setTimeScale(0.01); }
    void cleanup()
    {
        // Runs even after a failed check, because a failing QVERIFY merely returns from the test
        // function. Without the theme reset, the border test would leave the dark theme on for
        // whatever runs next.
        Clock::reset();
        WidgetTheme::setCurrent(WidgetTheme::lightDefaults());
    }

    void passwordEyeTogglesTheHiddenText()
    {
        TextfieldOptions o;
        o.obscure = true;
        o.showSubIcon = true;
        TextfieldTheme field("Contraseña", o);
        field.resize(300, 70);
        field.show();
        field.setText("secreto");
        QVERIFY(field.lineEdit());
        // No line limit was given, yet a hidden field reports one line, where an ordinary field
        // falls back to five (see growsToItsLineLimit).
        QCOMPARE(field.effectiveMaxLines(), 1);
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Password);
        QVERIFY(!field.eyeOpen());
        QVERIFY(field.eyeButton());
        QCOMPARE(field.eyeButton()->cursor().shape(), Qt::PointingHandCursor);

        QTest::mouseClick(field.eyeButton(), Qt::LeftButton);
        QVERIFY(field.eyeOpen());
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Normal);
        // displayText() is what the line edit draws, so in Password mode it would return mask
        // characters; equality with the plain text proves the text is readable on screen.
        QCOMPARE(field.lineEdit()->displayText(), QString("secreto"));
        // A rebuild of the form (new state from the owner) keeps the eye as the user left it.
        field.setColorEmpty(true);
        QVERIFY(field.eyeOpen());

        QTest::mouseClick(field.eyeButton(), Qt::LeftButton);
        QVERIFY(!field.eyeOpen());
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Password);
        // Toggling the eye changes only the echo mode; the stored text must survive both clicks.
        QCOMPARE(field.text(), QString("secreto"));
    }

    void readOnlyHiddenTextCannotBeSelected()
    {
        TextfieldOptions o;
        o.obscure = true;
        o.readOnly = true;
        TextfieldTheme field("Clave", o);
        field.show();
        field.setText("abc");
        // A double click normally selects the word under the pointer, so without the read-only
        // rule "abc" would end up selected here.
        QTest::mouseDClick(field.lineEdit(), Qt::LeftButton);
        QVERIFY(!field.lineEdit()->hasSelectedText());
    }

    void growsToItsLineLimit_data()
    {
        QTest::addColumn<int>("maxLines"); // -1: not given
        QTest::addColumn<bool>("multiline");
        QTest::addColumn<int>("expectedLines");
        QTest::newRow("default five") << -1 << false << 5;
        QTest::newRow("one line") << 1 << false << 1;
        // The text typed in has eight lines, so eight means that no limit cut it, not that the
        // limit is eight.
        QTest::newRow("multi-line keyboard, no limit") << -1 << true << 8;
    }
    void growsToItsLineLimit()
    {
        QFETCH(int, maxLines);
        QFETCH(bool, multiline);
        QFETCH(int, expectedLines);
        // A row with -1 leaves maxLines untouched, which is how the widget's own default gets
        // tested instead of a value passed in.
        TextfieldOptions o;
        if (maxLines > 0)
            o.maxLines = maxLines;
        if (multiline)
            o.inputType = InputType::Multiline;
        TextfieldTheme field("Nota", o);
        field.resize(300, 100);
        field.show();
        field.setText("1\n2\n3\n4\n5\n6\n7\n8");
        // With a limit of one the widget is built on a line edit, which has no shownLines() to
        // compare, so its presence is the whole check.
        if (expectedLines == 1) {
            QVERIFY(field.lineEdit());
            return;
        }
        QVERIFY(field.textEdit());
        QTRY_COMPARE(field.textEdit()->shownLines(), expectedLines);
    }

    void enterSubmitsUnlessMultiline()
    {
        QString submitted;
        QString changed;
        TextfieldOptions o;
        // The callbacks write to locals by reference; both strings are declared before the field
        // and therefore outlive it.
        o.onSubmitted = [&submitted](const QString &t) { submitted = t; };
        o.onChanged = [&changed](const QString &t) { changed = t; };
        TextfieldTheme field("Nombre", o);
        field.show();
        field.editor()->setFocus();
        QTest::keyClicks(field.editor(), "Ana");
        QTest::keyClick(field.editor(), Qt::Key_Return);
        QCOMPARE(submitted, QString("Ana"));
        QCOMPARE(changed, QString("Ana"));
        QCOMPARE(field.text(), QString("Ana"));

        // Reuses `submitted`, which still holds "Ana", so the last comparison passes only if this
        // second widget really overwrites it.
        TextFieldComments comments("Descripción", [&submitted](const QString &t) { submitted = t; });
        comments.show();
        comments.textEdit()->setFocus();
        QTest::keyClicks(comments.textEdit(), "a");
        // In this box a plain Return breaks the line; Control with Return, further down, is what
        // submits.
        QTest::keyClick(comments.textEdit(), Qt::Key_Return);
        QTest::keyClicks(comments.textEdit(), "b");
        QCOMPARE(comments.text(), QString("a\nb"));
        // The text has just two lines, so four or more shown lines come from a minimum height, not
        // from growth.
        QVERIFY(comments.textEdit()->shownLines() >= 4);
        QTest::keyClick(comments.textEdit(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(submitted, QString("a\nb"));
    }

    void editFiltersRefuseInTheGrowingEditor()
    {
        TextfieldOptions o;
        // Digits, an optional point and at most two decimals. Typing "12.345" passes through "12",
        // "12." and "12.34"; the final 5 would make a third decimal, so that key is refused and
        // the text stays "12.34".
        o.inputFormatters = {new QRegularExpressionValidator(QRegularExpression("\\d*\\.?\\d{0,2}"))};
        TextfieldTheme field("Monto", o);
        field.show();
        field.editor()->setFocus();
        QTest::keyClicks(field.editor(), "12.345");
        QCOMPARE(field.text(), QString("12.34"));
    }

    void emptyMarkChangesOnlyTheRestingBorder()
    {
        TextfieldOptions o;
        o.colorEmpty = true;
        QWidget window;
        auto *field = new TextfieldTheme("Nombre", o, &window);
        // A second focusable widget gives the focus somewhere to go, which is the way the test
        // puts the field at rest.
        auto *other = new QLineEdit(&window);
        other->move(0, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const WidgetTheme &t = WidgetTheme::current();
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        // The error colour itself: the light error container would vanish on the card.
        QCOMPARE(field->frame()->borderColor(), t.error);
        QCOMPARE(field->frame()->borderWidth(), 1.0);
        field->editor()->setFocus();
        QTRY_VERIFY(field->editor()->hasFocus());
        QCOMPARE(field->frame()->borderColor(), t.primary);
        QCOMPARE(field->frame()->borderWidth(), 2.0);

        // The theme changes while the field is focused, so the resting colour checked next must
        // come from the new theme. From here on the colours are read through current() again
        // instead of through `t`.
        WidgetTheme::setCurrent(WidgetTheme::darkDefaults());
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(field->frame()->borderColor(), WidgetTheme::current().error);
        field->setColorEmpty(false);
        // A grey of its own at rest: the divider's faint white would not show the field.
        QCOMPARE(field->frame()->borderColor(), WidgetTheme::current().fieldOutline);
        QVERIFY(field->frame()->borderColor() != WidgetTheme::current().divider);
        QCOMPARE(field->frame()->fillColor(), QColor(Qt::transparent));
    }

    void dropdownShowsTheSelectedItem_data()
    {
        // The id is written as JSON text and parsed in the test, so a row can express a number,
        // null or a string: 2 selects "San José", while "2" in quotes matches nothing because the
        // types differ.
        QTest::addColumn<QByteArray>("selected");
        QTest::addColumn<QString>("shown");
        QTest::newRow("known") << QByteArray("2") << "San José";
        QTest::newRow("unknown") << QByteArray("99") << "";
        QTest::newRow("absent") << QByteArray("null") << "";
        QTest::newRow("text id of another kind") << QByteArray("\"2\"") << "";
    }
    void dropdownShowsTheSelectedItem()
    {
        QFETCH(QByteArray, selected);
        QFETCH(QString, shown);
        SearchableDropdown dd(places(), json::parse(selected), "Ciudad", {});
        dd.resize(300, 60);
        dd.show();
        QCOMPARE(dd.shownText(), shown);
        dd.openMenu();
        QVERIFY(dd.isMenuOpen());
        QCOMPARE(dd.menuTexts(), QStringList({"Colón", "San José", "Santiago"}));
        // An id that matches no item leaves the menu complete but with nothing selected.
        QCOMPARE(dd.menuList()->selectedItems().size(), shown.isEmpty() ? 0 : 1);
        dd.closeMenu();
    }

    void dropdownChoosesAndStaysShutWhenDisabled()
    {
        Json chosen;
        SearchableDropdown dd(places(), Json(), "Ciudad", [&chosen](const Json &v) { chosen = v; });
        dd.resize(300, 60);
        dd.show();
        QTest::mouseClick(&dd, Qt::LeftButton);
        QVERIFY(dd.isMenuOpen());
        QListWidget *list = dd.menuList();
        // Item views receive mouse events on their viewport, and visualItemRect() is in viewport
        // coordinates. Row 2 is "Santiago", so the callback must receive its id, 3.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
        QVERIFY(!dd.isMenuOpen());
        QCOMPARE(chosen, Json(3));
        // The choice shows in the field at once, also to an owner that only
        // listens (it was left empty, so the user could not see what is saved).
        QCOMPARE(dd.shownText(), QString("Santiago"));
        dd.openMenu();
        QCOMPARE(dd.menuList()->selectedItems().size(), 1);
        // The menu reopens on the chosen row 2, so one step up lands on row 1, "San José" with id
        // 2. Had the selection not been restored, Up would start elsewhere.
        QTest::keyClick(dd.menuList(), Qt::Key_Up);
        QTest::keyClick(dd.menuList(), Qt::Key_Return);
        QCOMPARE(chosen, Json(2));
        QCOMPARE(dd.shownText(), QString("San José"));

        // The same click opened the menu at the start of this test, so staying shut now is due to
        // the disabled state alone.
        dd.setDropdownEnabled(false);
        QTest::mouseClick(&dd, Qt::LeftButton);
        QVERIFY(!dd.isMenuOpen());
    }

    void dropdownSearchBoxFiltersAfterAPause()
    {
        SearchableDropdown::Options o;
        o.showSearchBox = true;
        SearchableDropdown dd(places(), Json(), "Ciudad", {}, o);
        dd.resize(300, 60);
        dd.show();
        dd.openMenu();
        QVERIFY(dd.searchBox());
        QCOMPARE(dd.searchBox()->placeholderText(), QString("Buscar..."));
        // Capitals against "San José" and "Santiago" show that the match ignores case.
        QTest::keyClicks(dd.searchBox(), "SAN");
        QCOMPARE(dd.menuTexts().size(), 3); // not before the pause
        QTRY_COMPARE(dd.menuTexts(), QStringList({"San José", "Santiago"}));

        // Non-ASCII text goes in key by key.
        dd.searchBox()->clear();
        QTest::sendKeyEvent(QTest::Click, dd.searchBox(), Qt::Key_unknown, QString("ó"), Qt::NoModifier);
        QTRY_COMPARE(dd.menuTexts(), QStringList({"Colón"}));

        // These keys follow the "ó" still in the box, making "óxyz", which no name contains, so
        // the list gives way to the not-found line.
        QTest::keyClicks(dd.searchBox(), "xyz");
        QTRY_VERIFY(dd.notFoundLabel()->isVisible());
        QCOMPARE(dd.notFoundLabel()->text(), QString("Ciudad no encontrado"));
    }

    void dropdownLabelSetLaterLeadsTheNotFoundLine()
    {
        // Forms that name the field after building it: the empty menu still
        // says which list is empty.
        SearchableDropdown dd({}, Json(), QString(), {});
        // With no items, the line shows as soon as the menu opens, without a search, and takes the
        // label exactly as set, asterisk included.
        dd.setLabel("Grupo *");
        dd.resize(300, 60);
        dd.show();
        dd.openMenu();
        QVERIFY(dd.notFoundLabel()->isVisible());
        QCOMPARE(dd.notFoundLabel()->text(), QString("Grupo * no encontrado"));
    }
};

QUENFOLD_TEST_MAIN(TestInputFields)
#include "tst_input_fields.moc"
