// A sheet over the window belongs to the screen that opened it: when the
// navigator lets that screen go (replaced, its session ended by a 401 in the
// background, kept hidden while its write runs, deleted by its owner) the
// sheet goes at once, with no choice, and what awaits it ends. A window
// minimised meanwhile keeps it. A scanner's Return chooses nothing on it.
#include "platform/preferences.h"
#include "shared/app/keyboard_behaviour.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/category_filter_sheet.h"
#include "support/keyboard_steps.h"
#include "support/test_environment.h"
#include "views/Auth/sign_in.h"
#include "views/Home/dashboard/empty_metric_state.h"
#include "views/Home/order/history/convert_sheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

namespace {

enum class SheetKind { convert, newOrder, categories };
enum class SheetCloses { escapeInside, escapeBeneath, spaceOnAnEntry };
enum class ScreenGoes { replaced, sessionEnded, keptHiddenWhileItWrites, deletedByItsOwner, windowMinimised };

// What the opener of a sheet got back.
struct SheetAnswer
{
    bool ended = false;
    bool choseNothing = false;
};

QCoro::Task<> awaitConvertSheet(QWidget *opener, QList<ConvertTarget> targets, SheetAnswer &answer)
{
    const QString title = QStringLiteral("Tipo de operación comercial");
    const std::optional<ConvertTarget> chosen = co_await chooseConvertTarget(opener, title, targets);
    answer.choseNothing = !chosen.has_value();
    answer.ended = true;
}

QCoro::Task<> awaitCategorySheet(QWidget *opener, std::vector<Json> categories, CategorySelection chosenBefore,
                                 SheetAnswer &answer)
{
    const std::optional<CategorySelection> chosen = co_await showCategoryFilterSheet(categories, opener, chosenBefore);
    answer.choseNothing = !chosen.has_value();
    answer.ended = true;
}

// Opens the sheet of `kind` from `opener`, as its screen does; gives the sheet.
QWidget *openSheet(SheetKind kind, QWidget *opener, SheetAnswer &answer)
{
    QWidget *window = opener->window();
    switch (kind) {
    case SheetKind::convert:
        awaitConvertSheet(opener, {ConvertTarget{7, QStringLiteral("Orden de venta")}}, answer);
        return ConvertSheet::openOn(window).value(0);
    case SheetKind::newOrder: {
        // Nothing awaits it: its choice opens the sale screen.
        auto *sheet = new NewOrderSheet({Json{{"id", 7}, {"name", "Orden POS"}}}, opener);
        QObject::connect(sheet, &BottomSheet::finished, sheet, [&answer](int index) {
            answer.choseNothing = index < 0;
            answer.ended = true;
        });
        // On its first entry, as the dashboard opens it.
        sheet->open(sheet->entries().value(0));
        return sheet;
    }
    case SheetKind::categories:
        awaitCategorySheet(opener, {Json{{"id", 3}, {"name", "Bebidas"}}}, CategorySelection{3}, answer);
        return window->findChild<CategoryFilterSheet *>();
    }
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(SheetKind)
Q_DECLARE_METATYPE(ScreenGoes)
Q_DECLARE_METATYPE(SheetCloses)

class TestSheetLifetime : public QObject
{
    Q_OBJECT
private slots:
    // As the application does at its start: Enter presses a focused button.
    void initTestCase() { installKeyboardBehaviour(); }
    void cleanup() { SessionUi::setCurrent(nullptr); }

    void aSheetGoesWithItsScreen_data()
    {
        QTest::addColumn<SheetKind>("kind");
        QTest::addColumn<ScreenGoes>("goes");
        const QList<QPair<const char *, SheetKind>> kinds{
            {"convert", SheetKind::convert}, {"new order", SheetKind::newOrder}, {"categories", SheetKind::categories}};
        const QList<QPair<const char *, ScreenGoes>> ways{{"replaced", ScreenGoes::replaced},
                                                          {"session ended", ScreenGoes::sessionEnded},
                                                          {"kept hidden", ScreenGoes::keptHiddenWhileItWrites},
                                                          {"deleted", ScreenGoes::deletedByItsOwner},
                                                          {"minimised", ScreenGoes::windowMinimised}};
        for (const auto &[kindName, kind] : kinds)
            for (const auto &[wayName, way] : ways)
                QTest::addRow("%s, %s", kindName, wayName) << kind << way;
    }

    void aSheetGoesWithItsScreen()
    {
        QFETCH(SheetKind, kind);
        QFETCH(ScreenGoes, goes);
        Navigator nav;
        nav.resize(800, 600);
        nav.push(new QLabel(QStringLiteral("beneath")));
        QPointer<QWidget> screen = new QWidget;
        nav.push(screen);
        auto *opener = new QPushButton(QStringLiteral("open"), screen);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));

        SheetAnswer answer;
        QPointer<QWidget> sheet = openSheet(kind, opener, answer);
        QVERIFY(sheet && sheet->isVisible());

        std::unique_ptr<ScreenWork> work;
        switch (goes) {
        case ScreenGoes::replaced: nav.replace(new QLabel(QStringLiteral("next"))); break;
        case ScreenGoes::sessionEnded:
            // As a 401 of a read in the background ends it: the login in
            // place of every screen.
            SessionUi::setCurrent(
                std::make_unique<NavigatorSessionUi>([] { return new QLabel(QStringLiteral("login")); }));
            QVERIFY(Preferences::instance().setString(session::lastTokenGeneratedAtKey,
                                                      QStringLiteral("2024-12-14T10:00:00")));
            handle401(ScreenContext(opener));
            QCOMPARE(nav.depth(), 1);
            break;
        case ScreenGoes::keptHiddenWhileItWrites:
            work = std::make_unique<ScreenWork>(opener);
            nav.replace(new QLabel(QStringLiteral("next")));
            break;
        case ScreenGoes::deletedByItsOwner: delete screen; break;
        case ScreenGoes::windowMinimised: nav.showMinimized(); break;
        }

        if (goes == ScreenGoes::windowMinimised) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QVERIFY(sheet && !answer.ended);
            nav.showNormal();
            QTRY_VERIFY(sheet->isVisible());
            QTest::keyClick(sheet, Qt::Key_Escape);
            QTRY_VERIFY(answer.ended);
            return;
        }
        // Not for a moment over the next screen.
        QVERIFY(!sheet || !sheet->isVisible());
        QTRY_VERIFY(answer.ended);
        QVERIFY(answer.choseNothing);
        QTRY_VERIFY(!sheet);
        if (work) {
            QVERIFY(screen); // kept while its write runs
            work.reset();
            QTRY_VERIFY(!screen);
        }
    }

    // A scanner's code and Return with a sheet open (keys with no delay, on
    // the entry a Return would press, or after a click on the sheet's panel):
    // nothing is chosen, applied or toggled, the sheet stays, and the notice
    // names the code at the top of the window. A person's Return presses the
    // focused entry.
    void aScanChoosesNothingOnASheet_data()
    {
        QTest::addColumn<SheetKind>("kind");
        QTest::addColumn<QString>("keys");
        const QList<QPair<const char *, SheetKind>> kinds{
            {"convert", SheetKind::convert}, {"new order", SheetKind::newOrder}, {"categories", SheetKind::categories}};
        for (const auto &[kindName, kind] : kinds)
            for (const char *keys : {"scan", "scan after a click", "person"})
                QTest::addRow("%s, %s", kindName, keys) << kind << QString::fromLatin1(keys);
    }

    void aScanChoosesNothingOnASheet()
    {
        QFETCH(SheetKind, kind);
        QFETCH(QString, keys);
        Localization::instance().setLanguage("es");
        Navigator nav;
        nav.resize(800, 600);
        auto *screen = new QWidget;
        nav.push(screen);
        auto *opener = new QPushButton(QStringLiteral("open"), screen);
        nav.show();
        QVERIFY(QTest::qWaitForWindowActive(&nav));
        opener->setFocus(Qt::OtherFocusReason);

        SheetAnswer answer;
        std::optional<CategorySelection> applied;
        QPointer<QWidget> sheet = openSheet(kind, opener, answer);
        QVERIFY(sheet && sheet->isVisible());
        // The entry a Return would press: the sheet's first, or Apply once
        // a person has moved there.
        QWidget *entry = nullptr;
        QWidget *panel = nullptr;
        if (auto *categories = qobject_cast<CategoryFilterSheet *>(sheet.data())) {
            entry = categories->applyButton();
            panel = categories->panel();
            entry->setFocus(Qt::TabFocusReason);
            connect(categories, &CategoryFilterSheet::finished, screen,
                    [&applied](std::optional<CategorySelection> result) { applied = result; });
        } else {
            auto *bottom = static_cast<BottomSheet *>(sheet.data());
            entry = bottom->panel()->findChildren<QPushButton *>().value(0);
            panel = bottom->panel();
        }
        QVERIFY(entry);
        QTRY_COMPARE(QApplication::focusWidget(), entry);

        if (keys == QLatin1String("person")) {
            steps::stampedKey(Qt::Key_Return, QStringLiteral("\r"), steps::keyClockNow());
            QTRY_VERIFY(answer.ended);
            QVERIFY(!answer.choseNothing);
            if (kind == SheetKind::categories)
                QCOMPARE(applied, std::optional<CategorySelection>(CategorySelection{3}));
            return;
        }
        if (keys == QLatin1String("scan after a click"))
            QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(panel->width() - 4, 4));
        const QString code = QStringLiteral("7413000000017");
        steps::scanCode(code);

        QVERIFY(sheet && sheet->isVisible());
        QVERIFY(!answer.ended);
        for (QAbstractButton *button : sheet->findChildren<QAbstractButton *>())
            QVERIFY(!button->isDown());
        if (auto *categories = qobject_cast<CategoryFilterSheet *>(sheet.data()))
            QCOMPARE(categories->workingSelection(), CategorySelection{3});
        QStringList notices;
        for (ToastWidget *toast : ToastHost::forWindow(&nav, ToastHost::Edge::top)->toasts())
            notices << toast->message();
        QCOMPARE(notices, QStringList{code + QStringLiteral(" no se tomó: cierre el panel y escanee de nuevo")});

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(answer.ended);
        QVERIFY(answer.choseNothing);
    }

    // While a sheet is open it keeps the keyboard: Tab and Shift+Tab go
    // round its entries only, no key reaches the screen beneath (its
    // buttons, its shortcuts), also when something there took the focus;
    // Escape closes it wherever the focus is, Space on an entry chooses it,
    // and the focus goes back to the button that opened it.
    void aSheetKeepsTheKeyboard_data()
    {
        QTest::addColumn<SheetKind>("kind");
        QTest::addColumn<SheetCloses>("closes");
        const QList<QPair<const char *, SheetKind>> kinds{{"convert", SheetKind::convert},
                                                          {"new order", SheetKind::newOrder}};
        const QList<QPair<const char *, SheetCloses>> ways{{"escape inside", SheetCloses::escapeInside},
                                                           {"escape beneath", SheetCloses::escapeBeneath},
                                                           {"space on an entry", SheetCloses::spaceOnAnEntry}};
        for (const auto &[kindName, kind] : kinds)
            for (const auto &[wayName, way] : ways)
                QTest::addRow("%s, %s", kindName, wayName) << kind << way;
    }

    void aSheetKeepsTheKeyboard()
    {
        QFETCH(SheetKind, kind);
        QFETCH(SheetCloses, closes);
        Navigator nav;
        nav.resize(800, 600);
        auto *screen = new QWidget;
        nav.push(screen);
        auto *layout = new QVBoxLayout(screen);
        // What lies beneath: a button (the drawer's, the theme's) and a shortcut of the screen.
        auto *beneath = new QPushButton(QStringLiteral("menu"), screen);
        auto *opener = new QPushButton(QStringLiteral("open"), screen);
        layout->addWidget(beneath);
        layout->addWidget(opener);
        int beneathPressed = 0;
        connect(beneath, &QPushButton::clicked, screen, [&beneathPressed] { ++beneathPressed; });
        int shortcutFired = 0;
        auto *shortcut = new QShortcut(QKeySequence(Qt::Key_Space), screen);
        connect(shortcut, &QShortcut::activated, screen, [&shortcutFired] { ++shortcutFired; });
        nav.show();
        QVERIFY(QTest::qWaitForWindowActive(&nav));
        opener->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), opener);

        SheetAnswer answer;
        int chosen = -2;
        QPointer<BottomSheet> sheet;
        QList<QPushButton *> entries;
        if (kind == SheetKind::convert) {
            awaitConvertSheet(opener,
                              {ConvertTarget{7, QStringLiteral("Orden de venta")},
                               ConvertTarget{8, QStringLiteral("Factura")},
                               ConvertTarget{9, QStringLiteral("Cotización")}},
                              answer);
            auto *convert = ConvertSheet::openOn(&nav).value(0);
            sheet = convert;
            if (convert)
                entries = convert->rows();
        } else {
            auto *newOrder = new NewOrderSheet({Json{{"id", 7}, {"name", "Orden POS"}},
                                                Json{{"id", 8}, {"name", "Orden de venta"}},
                                                Json{{"id", 9}, {"name", "Cotización"}}},
                                               opener);
            sheet = newOrder;
            entries = newOrder->entries();
            QObject::connect(newOrder, &BottomSheet::finished, newOrder, [&answer](int index) {
                answer.choseNothing = index < 0;
                answer.ended = true;
            });
            newOrder->open(entries.first());
        }
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(entries.size(), 3);
        connect(sheet.data(), &BottomSheet::finished, screen, [&chosen](int index) { chosen = index; });
        QTRY_COMPARE(QApplication::focusWidget(), entries.first());

        // Round and round, both ways, never beneath.
        const auto walk = [](Qt::Key key, Qt::KeyboardModifiers modifiers) {
            QList<QWidget *> visited;
            for (int i = 0; i < 5; ++i) {
                QTest::keyClick(QApplication::focusWidget(), key, modifiers);
                visited << QApplication::focusWidget();
            }
            return visited;
        };
        QCOMPARE(walk(Qt::Key_Tab, {}), (QList<QWidget *>{entries[1], entries[2], entries[0], entries[1], entries[2]}));
        QCOMPARE(walk(Qt::Key_Backtab, Qt::ShiftModifier),
                 (QList<QWidget *>{entries[1], entries[0], entries[2], entries[1], entries[0]}));

        // Something beneath takes the focus: the keyboard comes back, and
        // what is pressed there reaches nothing.
        beneath->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(sheet->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(beneath, Qt::Key_Space);
        QTest::keyClick(beneath, Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(beneathPressed, 0);
        QCOMPARE(shortcutFired, 0);
        QVERIFY(sheet->isVisible());
        QTest::keyClick(beneath, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), entries.first());
        QTest::keyClick(beneath, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), entries.last());

        switch (closes) {
        case SheetCloses::escapeInside: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); break;
        case SheetCloses::escapeBeneath: QTest::keyClick(beneath, Qt::Key_Escape); break;
        case SheetCloses::spaceOnAnEntry: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); break;
        }
        QTRY_VERIFY(answer.ended);
        QCOMPARE(answer.choseNothing, closes != SheetCloses::spaceOnAnEntry);
        QCOMPARE(chosen, closes == SheetCloses::spaceOnAnEntry ? 2 : -1);
        QCOMPARE(beneathPressed, 0);
        QCOMPARE(shortcutFired, 0);
        QTRY_VERIFY(!sheet);
        QCOMPARE(QApplication::focusWidget(), opener);
        // The screen has its keys again.
        QTest::keyClick(opener, Qt::Key_Space);
        QCOMPARE(shortcutFired, 1);
    }
};

QUENFOLD_TEST_MAIN(TestSheetLifetime)
#include "tst_sheet_lifetime.moc"
