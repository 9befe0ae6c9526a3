/*
 * Drives the small shared widgets (buttons, pager, document chips, switch, shimmer, footer, logo)
 * as a user would and compares what their accessors then report. Each test builds its widget on
 * the stack, sends it mouse or key events and counts the callbacks in local variables. A value
 * that must hold at once is compared directly, while one reached through an animation is polled
 * with QTRY_COMPARE or QTRY_VERIFY. Time scale, theme and language are process-wide, so they are
 * put back between tests.
 */
#include "platform/clock.h"
#include "shared/localization/localization.h"
#include "shared/widgets/animated_action_button.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/custom_footer.h"
#include "shared/widgets/custom_pagination.h"
#include "shared/widgets/doc_type_chip.h"
#include "shared/widgets/doc_type_chip_color.h"
#include "shared/widgets/glass_switch.h"
#include "shared/widgets/logo.h"
#include "shared/icons/icon.h"
#include "shared/widgets/shimmer_list.h"
#include "shared/widgets/widget_theme.h"
#include "support/test_environment.h"

#include <QToolButton>
#include <QtTest>

// Qt Test runs each private slot as a test, apart from init, cleanup and the _data slots; a slot
// with a _data partner runs once per row of it.
class TestSharedElements : public QObject
{
    Q_OBJECT
private slots:
    void init() { Clock::setTimeScale(0.01); }
    // Runs even after a failed comparison has left a test early, so a test may change language or
    // theme without restoring it.
    void cleanup()
    {
        Clock::reset();
        WidgetTheme::setCurrent(WidgetTheme::lightDefaults());
        Localization::instance().setLanguage("es");
    }

    void primaryButtonIsActiveOnlyWhenEnabledWithAnAction_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<bool>("active");
        QTest::newRow("enabled with action") << true << true << true;
        QTest::newRow("enabled without action") << true << false << false;
        QTest::newRow("disabled with action") << false << true << false;
    }
    void primaryButtonIsActiveOnlyWhenEnabledWithAnAction()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, withAction);
        QFETCH(bool, active);
        // Counter and action are declared before the button, so they outlive it; the lambda holds
        // runs by reference. Left empty, the std::function stands for "no action".
        int runs = 0;
        std::function<void()> action;
        if (withAction)
            action = [&runs] { ++runs; };
        ButtonPrimary button("Guardar", action, ButtonPrimary::Options{{}, true, enabled});
        button.resize(200, 52);
        button.show();
        QCOMPARE(button.isActive(), active);
        // Compared without waiting: a new button starts at its final opacity, and only later
        // changes fade.
        QCOMPARE(button.currentOpacity(), active ? 1.0 : 0.5);
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::keyClick(&button, Qt::Key_Space);
        // The click and the Space key each run the action once, hence 2.
        QCOMPARE(runs, active ? 2 : 0);
    }

    void primaryButtonFadesWhenItsStateChanges()
    {
        int runs = 0;
        ButtonPrimary button("Guardar", [&runs] { ++runs; });
        button.show();
        button.setAction({});
        // The state flips at once; only the opacity takes time to follow.
        QVERIFY(!button.isActive());
        QTRY_COMPARE(button.currentOpacity(), 0.5);
        button.setAction([&runs] { ++runs; });
        QTRY_COMPARE(button.currentOpacity(), 1.0);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(runs, 1);
    }

    void paginationTextAndButtons()
    {
        int prev = 0, next = 0;
        // The page index counts from zero, so 0 of 1 reads "1 de 1" and, further down, 2 of 7
        // reads "3 of 7".
        CustomPagination pager(0, 1, {}, {});
        QCOMPARE(pager.pageText(), QString("Página 1 de 1"));
        QVERIFY(!pager.previousButton()->isEnabled());
        QVERIFY(!pager.nextButton()->isEnabled());
        QCOMPARE(pager.previousButton()->toolTip(), QString("Anterior"));

        pager.setState(
            2, 7, [&prev] { ++prev; }, [&next] { ++next; });
        // Switched while the pager exists: its text and tooltips must follow without it being
        // rebuilt.
        Localization::instance().setLanguage("en");
        QCOMPARE(pager.pageText(), QString("Page 3 of 7"));
        QCOMPARE(pager.nextButton()->toolTip(), QString("Next"));
        pager.show();
        QTest::mouseClick(pager.previousButton(), Qt::LeftButton);
        QTest::mouseClick(pager.nextButton(), Qt::LeftButton);
        QCOMPARE(prev, 1);
        QCOMPARE(next, 1);
    }

    void chipColour_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isReturn");
        QTest::addColumn<QColor>("bright");
        QTest::addColumn<QColor>("deep");
        QTest::newRow("return wins") << "Standard Order" << true << QColor(0xFFF44336) << QColor(0xFFB71C1C);
        // "Proposal" itself contains "pos", so testing for pos first would give it the orange
        // pair.
        QTest::newRow("proposal before pos") << "Proposal" << false << QColor(0xFF2196F3) << QColor(0xFF1560B0);
        QTest::newRow("cotizacion, any case") << "COTIZACIÓN" << false << QColor(0xFF2196F3) << QColor(0xFF1560B0);
        QTest::newRow("prepay") << "Prepay Order" << false << QColor(0xFF009688) << QColor(0xFF00695C);
        QTest::newRow("standard") << "standard" << false << QColor(0xFF9C27B0) << QColor(0xFF9C27B0);
        QTest::newRow("pos") << "Orden POS" << false << QColor(0xFFFF9800) << QColor(0xFFA04A00);
    }
    void chipColour()
    {
        QFETCH(QString, name);
        QFETCH(bool, isReturn);
        QFETCH(QColor, bright);
        QFETCH(QColor, deep);
        // Light cards take the deep shade; dark ones the bright colour with
        // white at 40 % over it, lifted further where it would not read.
        QCOMPARE(docTypeChipColor(name, isReturn, false), deep);
        const QColor dark = docTypeChipColor(name, isReturn, true);
        // For the return red, 244 * 0.6 + 102 = 248.4, so at least 248; a lower bound, because a
        // further lift may raise it.
        QVERIFY(dark.red() >= qRound(bright.red() * 0.6 + 255 * 0.4));
        // Mixing with white keeps the hue, but rounding the channels to whole numbers can move it
        // by a degree or so.
        QVERIFY2(qAbs(dark.hslHue() - bright.hslHue()) <= 2, qPrintable(dark.name()));
    }

    void chipColourFromTheName()
    {
        // "ab": h = 97 * 31 + 98 = 3105; 3105 mod 360 = 225.
        QCOMPARE(colorFromName("ab").hslHue(), 225);
        QCOMPARE(colorFromName("ab"), QColor::fromHslF(225 / 360.0f, 0.7f, 0.45f));
        // A long name overflows the 64-bit hash and goes negative: the hue stays in 0..359.
        const QString longName = QString(40, QChar(0xFFFF));
        // In C++ the remainder of a negative number is never positive, so a negative hash must be
        // brought back into range after the modulo.
        const int hue = colorFromName(longName).hslHue();
        QVERIFY(hue >= 0 && hue < 360);
        QCOMPARE(colorFromName("Venta Directa"), colorFromName("Venta Directa"));
        // Letter case counts here, unlike in docTypeChipColor, where "COTIZACIÓN" matches in
        // capitals.
        QVERIFY(colorFromName("Venta Directa") != colorFromName("venta directa"));

        DocTypeChip none(std::nullopt, false);
        QCOMPARE(none.shownName(), QString("Documento"));
        // Its hue; the light card takes it deeper.
        QVERIFY(qAbs(none.chipColor().hslHue() - colorFromName("Documento").hslHue()) <= 2);
    }

    // A click only asks the owner for the opposite value; the switch moves when setValue is
    // called, and that call doesn't report back.
    void glassSwitchShowsOnlyWhatItIsGiven()
    {
        QList<bool> asked;
        GlassSwitch sw(false, [&asked](bool v) { asked << v; });
        sw.resize(sw.sizeHint());
        sw.show();
        QTest::mouseClick(&sw, Qt::LeftButton);
        QCOMPARE(asked, QList<bool>({true}));
        QVERIFY(!sw.value()); // the owner ignored it
        sw.setValue(true);
        QTest::mouseClick(&sw, Qt::LeftButton);
        QCOMPARE(asked, QList<bool>({true, false}));
    }

    void actionButtonWithoutActionIsInert()
    {
        AnimatedActionButton idle(icons::icon(QStringLiteral("search"), Qt::black), "Buscar", {});
        idle.resize(48, 48);
        idle.show();
        QCOMPARE(idle.drawOpacity(), 0.5);
        QTest::mousePress(&idle, Qt::LeftButton);
        // Gives a wrongly started shrink time to show; compared straight after the press, the
        // scale could still be 1.0.
        QTest::qWait(20);
        QCOMPARE(idle.pressScale(), 1.0);
        QTest::mouseRelease(&idle, Qt::LeftButton);

        idle.setBusy(true);
        // Being busy outranks the missing action, which alone would dim the button to half.
        QCOMPARE(idle.drawOpacity(), 1.0);
        QTRY_VERIFY(idle.turnAngle() < 0); // counter-clockwise
        idle.setBusy(false);
        // Stopping resets the angle at once, with no turn back to wait for.
        QCOMPARE(idle.turnAngle(), 0.0);
    }

    void actionButtonRunsOnReleaseInsideOnly()
    {
        int runs = 0;
        AnimatedActionButton b(
            icons::icon(QStringLiteral("sync"), Qt::black), "Sync", [&runs] { ++runs; },
            AnimatedActionButton::Options{{}, QColor(Qt::white), true});
        b.resize(48, 48);
        b.show();
        QTest::mousePress(&b, Qt::LeftButton);
        QTRY_COMPARE(b.pressScale(), 0.85);
        QTest::mouseRelease(&b, Qt::LeftButton);
        QCOMPARE(runs, 1); // also while busy
        QTRY_COMPARE(b.pressScale(), 1.0);
        QTest::mousePress(&b, Qt::LeftButton);
        // The point lies outside the 48 by 48 button, so this release cancels the press and runs
        // stays at 1.
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(200, 200));
        QCOMPARE(runs, 1);
    }

    void smallStatelessElements()
    {
        QCOMPARE(ShimmerList().count(), 5);
        QCOMPARE(ShimmerList(1, 16).height(), 96);
        // The footer macro is a string literal joined to the next one at compile time; the build
        // suffix "+5" stays in the shown version.
        QCOMPARE(CustomFooter::footerLine("1.2.0+5"), QString(QUENFOLD_FOOTER_TEXT "  \u2022  v1.2.0+5"));
        Logo logo(200);
        QCOMPARE(Logo::assetPath(), QString(":/assets/img/logo.png"));
        QVERIFY(logo.pixmap().isNull() == false);
        // The path depends on the theme current at the call, so the same static function now names
        // the other image, while the existing logo keeps its width.
        WidgetTheme::setCurrent(WidgetTheme::darkDefaults());
        QCOMPARE(Logo::assetPath(), QString(":/assets/img/logoBlanco.png"));
        QCOMPARE(logo.width(), 200);
    }
};

QUENFOLD_TEST_MAIN(TestSharedElements)
#include "tst_shared_elements.moc"
