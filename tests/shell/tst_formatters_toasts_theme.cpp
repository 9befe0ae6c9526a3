/*
 * Checks the user-facing text and visual feedback of the application: amount and date formatting,
 * the decimal input filter, toasts, the theme switch with its circular reveal, and the update
 * prompt. The formatting and filter tests compare plain values row by row, while the others build
 * real widgets and drive them with clicks, events and waits. They share process-wide state: the
 * time scale of Clock, the theme held by appThemeNotifier() and the stored preferences. Timings
 * run a thousand times faster by default, and a test that must observe something while it still
 * runs raises the scale first and puts it back at its end.
 */
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "shared/app/navigator.h"
#include "shared/app/main_app.h"
#include "shared/app/update_prompt.h"
#include "shared/format/formatters.h"
#include "shared/toast/toast_message.h"
#include "support/test_environment.h"
#include "theme/app_themes.h"
#include "theme/circular_reveal.h"
#include "theme/theme_toggle_button.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <limits>

// Qt Test pairs the slots by name: a slot ending in _data fills a table, and the slot without that
// ending then runs once for each row.
class TestFormattersToastsTheme : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test and each data row, so a test that raised the scale and stopped early
    // at a failed check does not slow the next one. At 0.001 a wait of 8 s takes 8 ms.
    void init() { Clock::setTimeScale(0.001); }

    void amounts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("expected");
        // With present false the value is ignored and the formatter gets an empty optional, which
        // must print like zero.
        QTest::newRow("nothing") << 0.0 << false << "0.00";
        QTest::newRow("0") << 0.0 << true << "0.00";
        QTest::newRow("0.5") << 0.5 << true << "0.50";
        QTest::newRow("1234") << 1234.0 << true << "1,234.00";
        QTest::newRow("-0.5") << -0.5 << true << "-0.50";
        QTest::newRow("-1234.5") << -1234.5 << true << "-1,234.50";
        // 0.125 is exact in binary, so this is a true tie: it goes away from zero to 0.13, where
        // rounding half to even would give 0.12.
        QTest::newRow("0.125") << 0.125 << true << "0.13";
        QTest::newRow("0.005") << 0.005 << true << "0.01";
        // The nearest double to 1.005 lies slightly below it, as do those to 2.675 and 0.015.
        // Rounding the binary value would give 1.00, so these rows require rounding by the decimal
        // digits a user sees.
        QTest::newRow("1.005") << 1.005 << true << "1.01";
        QTest::newRow("2.675") << 2.675 << true << "2.68";
        QTest::newRow("0.015") << 0.015 << true << "0.02";
        // A negative amount that rounds to zero must lose its sign too: "0.00", not "-0.00".
        QTest::newRow("-0.001") << -0.001 << true << "0.00";
        QTest::newRow("99.999") << 99.999 << true << "100.00";
        // The carry runs through all the digits and adds one, so grouping has to come after
        // rounding.
        QTest::newRow("999999.999") << 999999.999 << true << "1,000,000.00";
        QTest::newRow("1000000.891") << 1000000.891 << true << "1,000,000.89";
        QTest::newRow("-1.005") << -1.005 << true << "-1.01";
        // Beyond 64-bit cents: whole, printed as it is, never a false zero.
        QTest::newRow("1e17") << 1e17 << true << "100,000,000,000,000,000.00";
        QTest::newRow("nan") << std::nan("") << true << "NaN";
        QTest::newRow("inf") << std::numeric_limits<double>::infinity() << true << "∞";
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << true << "-∞";
    }
    void amounts()
    {
        QFETCH(double, value);
        QFETCH(bool, present);
        QFETCH(QString, expected);
        QCOMPARE(formatAmount(present ? std::optional<double>(value) : std::nullopt), expected);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const QDateTime utc(QDate(2025, 3, 5), QTime(14, 7), Qt::UTC);
        // The expected text is computed in the machine's own time zone, so the rows with a zone
        // hold wherever the test runs. The C locale fixes the AM/PM marks.
        const QString local = QLocale::c().toString(utc.toLocalTime(), "dd/MM/yyyy hh:mm AP");
        QTest::newRow("empty") << ""
                               << "---";
        QTest::newRow("garbage") << "abc"
                                 << "abc";
        // A date without a time is midnight of that same day, with no shift from UTC that could
        // show the day before.
        QTest::newRow("date only") << "2025-01-01"
                                   << "01/01/2025 12:00 AM";
        QTest::newRow("noon local") << "2025-01-01T12:00:00"
                                    << "01/01/2025 12:00 PM";
        QTest::newRow("no seconds") << "2025-01-01T09:05"
                                    << "01/01/2025 09:05 AM";
        QTest::newRow("utc") << "2025-03-05T14:07:00Z" << local;
        // 09:07 at five hours behind UTC is 14:07 UTC, the same instant as the row above, hence
        // the same expected text.
        QTest::newRow("offset") << "2025-03-05T09:07:00-05:00" << local;
    }
    void dates()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // Both formatters must agree on each row, the empty and the unreadable input included.
        QCOMPARE(formatIdempiereDateUI(input), expected);
        QCOMPARE(formatDateUI(input), expected);
    }

    void amountFieldFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // The filter judges the text after each edit, so unfinished input such as "", "." and
        // "12." must pass or the user could never type on to "12.34".
        for (const char *ok : {"", ".", "12", "12.", "12.3", "12.34"})
            QTest::newRow(ok) << QString(ok) << true;
        // Besides a third decimal, a second point, a sign, a comma and a letter, this covers a
        // trailing newline, which a pattern ending in $ can let through, and digits that are not
        // ASCII.
        for (const char *bad : {"12.345", "1.2.3", "-5", "1,5", "12a", "12\n", "١٢"})
            QTest::newRow(bad) << QString::fromUtf8(bad) << false;
    }
    void amountFieldFilter()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        NumericTextFormatterWithDecimal filter;
        // The numbers differ from those in next as well, so the row "12", whose text equals the
        // old text, still has two distinct values to tell apart.
        const TextEditValue old{"12", 1, 1};
        const TextEditValue next{text, 3, 3};
        QCOMPARE(filter.formatEditUpdate(old, next), accepted ? next : old);
    }
    void refusedKeystrokeKeepsTextAndCursor()
    {
        QLineEdit field;
        field.setValidator(new NumericTextFormatterWithDecimal(NumericTextFormatterWithDecimal::amountPattern, &field));
        QTest::keyClicks(&field, "12.34");
        // Position 3 is just after the point, so the typed period would make a second one; the
        // refusal must leave the cursor here, not at the end.
        field.setCursorPosition(3);
        QTest::keyClick(&field, Qt::Key_Period); // "12..34"
        QCOMPARE(field.text(), QString("12.34"));
        QCOMPARE(field.cursorPosition(), 3);
    }

    void toastClosesByItselfAndStaysWhileHovered()
    {
        QWidget window;
        window.resize(900, 600);
        window.show();
        ToastMessage::show(&window, "first", ToastType::failure);
        ToastMessage::show(&window, "second", ToastType::success);
        ToastHost *host = ToastHost::forWindow(&window);
        QCOMPARE(host->toasts().size(), 2);
        ToastWidget *hovered = host->toasts().first();
        // The colour of the failure kind shows that the list starts with the toast shown first.
        QCOMPARE(toastStyle(hovered->type()).color, QColor(0xFFEF3826));
        QVERIFY(host->geometry().bottom() < window.height());
        // One pixel of slack covers the integer halving of the widths.
        QVERIFY(std::abs(host->geometry().center().x() - window.width() / 2) <= 1);
        // The events are sent directly to the widget, so the result does not depend on where the
        // real mouse pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(hovered, &enter);
        QVERIFY(hovered->isPaused());
        // The other toast closes by itself (8 s scaled); the hovered one stays.
        QTRY_COMPARE(host->toasts(), QList<ToastWidget *>{hovered});
        // 40 ms is five times the scaled lifetime of 8 ms, long enough for a toast that was not
        // really paused to close.
        QTest::qWait(40);
        QCOMPARE(host->toasts(), QList<ToastWidget *>{hovered});
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(hovered, &leave);
        QTRY_VERIFY(host->toasts().isEmpty());
    }

    // One toast for one message: the same text and kind again while it shows
    // starts its time over instead of standing over it; another text or kind
    // is a toast of its own, and so is the same one once it went.
    void theSameToastShowsOnce()
    {
        Clock::setTimeScale(0.05); // 400 ms
        QWidget window;
        window.resize(900, 600);
        window.show();
        ToastHost *host = ToastHost::forWindow(&window);
        ToastMessage::show(&window, "locked", ToastType::warning);
        ToastWidget *first = host->toasts().first();
        // Uses up about half of the 400 ms, so a restart is clearly visible in the remaining time.
        QTest::qWait(200);
        const qint64 before = first->remainingMs();
        ToastMessage::show(&window, "locked", ToastType::warning);
        ToastMessage::showOnScreen(&window, "locked", ToastType::warning);
        QCOMPARE(host->toasts(), QList<ToastWidget *>{first});
        // Without a restart the remaining time could only fall below the earlier value. A restart
        // lifts it from about 200 ms to about 400 ms, and asking for 100 ms more leaves room for a
        // slow machine.
        QVERIFY2(first->remainingMs() > before + 100, qPrintable(QString::number(first->remainingMs())));
        ToastMessage::show(&window, "locked", ToastType::failure);
        ToastMessage::show(&window, "other", ToastType::warning);
        QCOMPARE(host->toasts().size(), 3);
        first->dismiss();
        ToastMessage::show(&window, "locked", ToastType::warning);
        // Three were showing, the dismissed one left the list at once, and the same message then
        // made a new toast: 3 - 1 + 1.
        QCOMPARE(host->toasts().size(), 3);
        QVERIFY(!host->toasts().contains(first));
        Clock::setTimeScale(0.001);
    }

    // Every kind of toast over the composed window, in both themes: its text
    // is on the screen (the flushed pixels, not a render of the widget) and
    // reads on its bar at 4.5:1 at least.
    void toastTextReadsOnItsBarInBothThemes()
    {
        Clock::setTimeScale(1.0); // the toasts stay while they are measured
        // Contrast ratio of two colours from their relative luminance, in either order: 1 for
        // equal colours, and (1 + 0.05) / (0 + 0.05) = 21 for white on black.
        const auto contrast = [](QRgb a, QRgb b) {
            const auto lum = [](QRgb c) {
                const auto ch = [](int v) {
                    const double x = v / 255.0;
                    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
                };
                return 0.2126 * ch(qRed(c)) + 0.7152 * ch(qGreen(c)) + 0.0722 * ch(qBlue(c));
            };
            const double la = lum(a), lb = lum(b);
            return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
        };
        for (const bool dark : {false, true}) {
            appThemeNotifier().setValue(dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            MainApp app(MainAppOptions{[] { return new QLabel("login"); }, {}, {}, nullptr, {}});
            app.resize(900, 700);
            app.show();
            QVERIFY(QTest::qWaitForWindowExposed(&app));
            for (const ToastType type : {ToastType::success, ToastType::failure, ToastType::warning, ToastType::help}) {
                const QString text = QStringLiteral("Ajustes guardados exitosamente");
                ToastMessage::show(&app, text, type);
                ToastWidget *toast = ToastHost::forWindow(&app)->toasts().last();
                QLabel *label = nullptr;
                for (QLabel *l : toast->findChildren<QLabel *>())
                    if (l->text() == text)
                        label = l;
                QVERIFY(label);
                QTRY_VERIFY(label->isVisible());
                // A label counts as visible before its pixels reach the screen, so the grab waits
                // a little longer.
                QTest::qWait(100);
                const QImage shot = app.screen()->grabWindow(app.winId()).toImage();
                const qreal ratio = shot.devicePixelRatio();
                // The grab is in device pixels and the label in logical ones. At a ratio of 2, a
                // label of 100 x 20 at (10, 5) covers 200 x 40 at (20, 10).
                const QRect area(label->mapTo(&app, QPoint(0, 0)) * ratio, label->size() * ratio);
                // The bar is the commonest colour under the text's box; the
                // text is the pixel farthest from it.
                QHash<QRgb, int> counts;
                for (int y = area.top(); y <= area.bottom(); ++y)
                    for (int x = area.left(); x <= area.right(); ++x)
                        ++counts[shot.pixel(x, y) | 0xff000000];
                // Colours are counted with full alpha, so 0 is not among them; its count reads as
                // 0 and the first colour visited replaces it.
                QRgb bar = 0;
                for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                    if (it.value() > counts.value(bar))
                        bar = it.key();
                // 1 is the bar against itself. If no text was drawn the value stays there and the
                // check fails; softened edge pixels do not matter, since the maximum is taken.
                double best = 1;
                for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                    best = std::max(best, contrast(it.key(), bar));
                QVERIFY2(best >= 4.5,
                         qPrintable(QStringLiteral("%1 theme, kind %2: %3:1")
                                        .arg(dark ? "dark" : "light")
                                        .arg(int(type))
                                        .arg(best)));
                // Clears the way for the next kind, which is looked up as the last toast of the
                // host.
                toast->dismiss();
            }
        }
        // The theme notifier outlives each MainApp, so the dark theme of the last round would
        // otherwise carry over into later tests.
        appThemeNotifier().setValue(AppThemes::lightTheme());
        Clock::setTimeScale(0.001);
    }

    void twoQuickThemePressesFollowTheSecondAndAnimateOnce()
    {
        Clock::setTimeScale(1.0); // the reveal must still run at the second press
        appThemeNotifier().setValue(AppThemes::lightTheme());
        MainApp app(MainAppOptions{[] { return new QLabel("login"); }, {}, {}, nullptr, {}});
        app.resize(800, 600);
        auto *button = new ThemeToggleIconButton;
        app.navigator()->push(button);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        // The tooltip names the mode a press would switch to, not the current one.
        QCOMPARE(button->toolTip(), QString("Modo oscuro"));
        QSignalSpy started(app.revealOverlay(), &CircularRevealOverlay::revealStarted);
        QSignalSpy finished(app.revealOverlay(), &CircularRevealOverlay::revealFinished);
        button->click();
        QVERIFY(appThemeNotifier().isDark());
        QCOMPARE(button->toolTip(), QString("Modo claro"));
        QVERIFY(app.revealOverlay()->isAnimating());
        // Pressed while the first reveal still runs: the theme must turn back at once, yet no
        // second reveal may start, which the single revealStarted below confirms.
        button->click();
        QVERIFY(!appThemeNotifier().isDark());
        QCOMPARE(Preferences::instance().getBool("isDarkMode"), std::optional<bool>(false));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 3000);
        QCOMPARE(started.count(), 1);
        QVERIFY(!app.revealOverlay()->isAnimating());
        Clock::setTimeScale(0.001);
    }

    // The centre (300, 0) is farthest from (0, 400), at the square root of 300² + 400², which is
    // 500.
    void revealCircleReachesTheFarthestCorner()
    {
        // From a button at the top right the circle must cover the bottom left.
        QCOMPARE(CircularRevealOverlay::maxRadius(QRectF(0, 0, 300, 400), QPointF(300, 0)), 500.0);
    }

    void upgradeAlert()
    {
        // Offers the same update whatever language is asked for and counts the visits to the
        // store; required decides whether the prompt may be put off.
        struct FakeChecker : UpdateChecker
        {
            bool required = false;
            int opened = 0;
            QCoro::Task<std::optional<AvailableUpdate>> check(QString) override
            {
                // The hyphen and the double space are there on purpose: the label check below
                // proves that the prompt cleans the message before showing it.
                co_return AvailableUpdate{"Nueva versión", "Hay una versión nueva-usted puede  actualizar",
                                          "notas",         "Actualizar",
                                          "Más tarde",     required};
            }
            void openStore() override { ++opened; }
        };
        QCOMPARE(CustomUpgradeAlert::cleanMessage("nueva-usted puede  ya"), QString("nueva, usted puede ya"));
        QVERIFY(!async::waitFor(StoreUpdateChecker().check("es")).has_value());

        auto checker = std::make_shared<FakeChecker>();
        MainApp app(MainAppOptions{[] { return new QLabel("login"); }, {}, checker, nullptr, {}});
        app.show();
        // The update check is a coroutine, so the prompt may appear only after the event loop has
        // run.
        QTRY_VERIFY(app.window()->findChild<CustomUpgradeAlert *>());
        auto *alert = app.window()->findChild<CustomUpgradeAlert *>();
        QVERIFY(alert->hasLaterButton());
        QCOMPARE(alert->findChild<QLabel *>("upgradeMessage")->text(),
                 QString("Hay una versión nueva, usted puede actualizar"));
        alert->findChild<QPushButton *>("upgradeButton")->click();
        QCOMPARE(checker->opened, 1);

        // Passed to the alert as a plain pointer, so it is declared first and thereby destroyed
        // after the alert.
        FakeChecker requiredChecker;
        requiredChecker.required = true;
        CustomUpgradeAlert required(*async::waitFor(requiredChecker.check("es")), &requiredChecker);
        QVERIFY(!required.hasLaterButton());
        required.show();
        required.findChild<QPushButton *>("upgradeButton")->click();
        QVERIFY(required.isVisible()); // a required update does not close
    }
};

QUENFOLD_TEST_MAIN(TestFormattersToastsTheme)
#include "tst_formatters_toasts_theme.moc"
