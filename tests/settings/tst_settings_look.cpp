// How the settings area looks: the app bar on every page, Material icons
// tinted by the theme (disabled entries in the disabled colour), the
// console's back-office colour, the clear button of its empty log (disabled
// in look too) and its delete-forever question, the
// password card's shield, padlocks and title, the organisation's logo in both themes
// and its dialogs inside the window.
#include "support/applied_theme.h"
#include "support/drawn_boxes.h"
#include "support/measured_contrast.h"
#include "support/session_routes.h"
#include "support/test_environment.h"

#include "API/pos.h"
#include "shared/app/navigator.h"
#include "shared/current_log_message.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "shared/widgets/app_bar.h"
#include "shared/widgets/eliding_label.h"
#include "shared/widgets/outlined_field_frame.h"
#include "shared/widgets/question_dialog.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"
#include "theme/contrast.h"
#include "views/Home/settings/change_password_card.h"
#include "views/Home/settings/console_caches.h"
#include "views/Home/settings/debug_page.h"
#include "views/Home/settings/org_settings_card.h"
#include "views/Home/settings/settings_content_page.h"
#include "views/Home/settings/settings_page.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// The colour of the most opaque pixel of a label's picture.
QColor inkOf(const QLabel *label)
{
    // This format keeps colour apart from alpha, so a half-transparent icon still gives its true
    // colour rather than a darkened one.
    const QImage image = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // A picture with nothing drawn in it gives back this transparent colour.
    QColor best(Qt::transparent);
    // Edge pixels are smoothed and so fainter than the ink itself, hence the search for the
    // highest alpha. Between equals the first one found stays.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > best.alpha())
                best = image.pixelColor(x, y);
    return best;
}

} // namespace

// Each test builds a real page or card, pushes it on a fresh Navigator and then measures what came
// out: pixmaps, geometry, fonts and style sheets. Widgets are found by type or object name, so
// renaming an object breaks the lookup. Theme, language, till mode and console caches are globals
// that a page may read while it is built; tests therefore set them before making the page.
class TestSettingsLook : public QObject
{
    Q_OBJECT

    std::unique_ptr<Navigator> nav;

    // Pushes the page and lets events run for 30 ms, so that layout and painting are done before a
    // test reads sizes or pixels.
    void show(QWidget *page)
    {
        nav->push(page);
        QTest::qWait(30);
    }

private slots:
    void init()
    {
        resetSessionState();
        // Titles and button texts are compared with their Spanish wording.
        Localization::instance().setLanguage(QStringLiteral("es"));
        appThemeNotifier().setValue(AppThemes::lightTheme());
        // Drops what an earlier test put in the caches, including callbacks that refer to its
        // local variables.
        ConsoleCaches::current() = {};
        nav = std::make_unique<Navigator>();
        nav->resize(700, 700);
        nav->show();
    }

    void cleanup()
    {
        nav.reset();
        // Widgets released with deleteLater() would otherwise live on into the next test; this
        // deletes them now, before the theme changes under them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Some tests end in the dark theme.
        appThemeNotifier().setValue(AppThemes::lightTheme());
    }

    void everyPageHasTheAppBar_data()
    {
        // The number picks the page in the test's chain of conditions: 0 to 2 by name, anything
        // else the console.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("title");
        QTest::newRow("settings") << 0 << "Configuración";
        QTest::newRow("organisation") << 1 << "Perfil de la Organización";
        QTest::newRow("password") << 2 << "Cambiar contraseña";
        QTest::newRow("console") << 3 << "Consola";
    }
    void everyPageHasTheAppBar()
    {
        QFETCH(int, page);
        QFETCH(QString, title);
        // The branches make different classes, so each is cast to QWidget to give the expression
        // one type.
        QWidget *screen = page == 0 ? static_cast<QWidget *>(new SettingsPage)
            : page == 1             ? static_cast<QWidget *>(new OrgSettingsPage)
            : page == 2             ? static_cast<QWidget *>(makeChangePasswordPage())
                                    : static_cast<QWidget *>(new DebugPage);
        show(screen);
        auto *bar = screen->findChild<AppBar *>();
        QVERIFY(bar);
        QCOMPARE(bar->property("role").toString(), QStringLiteral("appBar"));
        QCOMPARE(bar->title(), title);
        // The bar starts in the page's top left corner and, by the next check, spans its full
        // width.
        QCOMPARE(bar->mapTo(screen, QPoint(0, 0)), QPoint(0, 0));
        QCOMPARE(bar->width(), screen->width());
        // The title keeps clear of the leading button, even in a narrow window.
        nav->resize(320, 700);
        QTest::qWait(30);
        // Settings and console lead with the menu button, which is looked up in the whole page;
        // the other two have a back button inside the bar.
        QToolButton *leading = page == 0 || page == 3
            ? static_cast<QToolButton *>(screen->findChild<MenuDrawerButton *>())
            : bar->findChild<QToolButton *>(QStringLiteral("backButton"));
        QVERIFY(leading && leading->isVisible());
        // Button and title are both mapped to the bar's coordinates; without that their rectangles
        // couldn't be compared.
        const QRect button(leading->mapTo(bar, QPoint(0, 0)), leading->size());
        const QRect text(bar->titleLabel()->mapTo(bar, QPoint(0, 0)), bar->titleLabel()->size());
        QVERIFY2(!button.intersects(text), qPrintable(QStringLiteral("%1 %2").arg(button.right()).arg(text.left())));
        // Not overlapping isn't enough: the title must also fit its label uncut at this width.
        QVERIFY(bar->titleLabel()->fontMetrics().horizontalAdvance(bar->titleLabel()->text()) <= text.width());
    }

    void menuEntriesDrawTintedIcons()
    {
        auto *page = new SettingsPage;
        show(page);
        const WidgetTheme &theme = WidgetTheme::current();
        // The order is that of the menu; two entries share the contrast icon.
        const QStringList expected{"business", "shield", "contrast", "contrast", "person_add"};
        QCOMPARE(page->entries().size(), 5);
        for (int i = 0; i < 5; ++i) {
            SettingsMenuItem *entry = page->entries()[i];
            QCOMPARE(entry->iconName(), expected[i]);
            const QColor ink = inkOf(entry->iconLabel());
            // Enabled entries in the main colour, the others in the disabled one.
            const QColor want = entry->isEntryEnabled() ? theme.primary : withOpacity(theme.onSurface, 0.38);
            // An opacity of 0.38 is an alpha of about 97, where rounding shifts the channels a
            // little. Red may therefore be off by up to 3 and alpha by up to 7.
            QVERIFY2(qAbs(ink.red() - want.red()) < 4 && qAbs(ink.alpha() - want.alpha()) < 8,
                     qPrintable(expected[i] + " " + ink.name(QColor::HexArgb)));
        }
    }

    void consoleShowsBackOfficeInTheTertiaryColour()
    {
        // modeColor() is asked again after each change of theme, so a colour kept from the first
        // theme would fail. The loop ends on dark, and the page below is built in that theme.
        for (bool dark : {false, true}) {
            appThemeNotifier().setValue(dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            QCOMPARE(DebugPage::modeColor(false), appThemeNotifier().value().scheme.tertiary);
            QCOMPARE(DebugPage::modeColor(true), appThemeNotifier().value().scheme.primary);
        }
        // Set before the page is made, so its icon starts in the back-office mode.
        POS::isPOSMode = false;
        auto *page = new DebugPage;
        show(page);
        // rgb() leaves out the alpha, so only the colour itself is compared.
        QCOMPARE(inkOf(page->findChild<QLabel *>(QStringLiteral("modeIcon"))).rgb(),
                 appThemeNotifier().value().scheme.tertiary.rgb());
    }

    void anEmptyLogsClearButtonLooksDisabled_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void anEmptyLogsClearButtonLooksDisabled()
    {
        QFETCH(bool, dark);
        const AppliedTheme theme(dark);
        // The button's state depends on the log, so it is emptied before the page is built.
        CurrentLogMessage::log.clear();
        auto *page = new DebugPage;
        show(page);
        auto *clear = page->findChild<QPushButton *>(QStringLiteral("clearLogButton"));
        QVERIFY(clear && !clear->isEnabled());
        // Its text in the disabled colour, as its icon is, not the primary.
        QColor disabled = appThemeNotifier().value().scheme.onSurface;
        // The same 0.38 that a disabled menu entry uses, about 97 of 255.
        disabled.setAlphaF(0.38f);
        // Without this flag the test would pass when the button's text is never drawn, as the loop
        // would then check nothing.
        bool drawn = false;
        for (const DrawnBox &box : drawnBoxes(clear))
            if (box.text == clear->text()) {
                QCOMPARE(box.pen.name(), disabled.name());
                // One step of difference is allowed for rounding between the fraction and the
                // stored alpha.
                QVERIFY(qAbs(box.pen.alpha() - disabled.alpha()) <= 1);
                drawn = true;
            }
        QVERIFY(drawn);
    }

    void emptyingACacheAsksWithTheDeleteForeverQuestion()
    {
        auto *page = new DebugPage;
        show(page);
        bool cleared = false;
        // Stands in for the real orders cache: its clearing coroutine only notes that it ran. It
        // refers to a local variable, so it mustn't be called after this test; init() replaces the
        // caches before the next.
        ConsoleCaches::current().orders = {{}, [&cleared]() -> QCoro::Task<> {
                                               cleared = true;
                                               co_return;
                                           }};
        QTest::mouseClick(page->clearCacheButton(DebugPage::Cache::Orders), Qt::LeftButton);
        QList<QuestionCard *> open;
        // The question may open a little after the click. The assignment sits inside the retried
        // condition, so the list is read afresh on each try and holds the cards once it succeeds.
        QTRY_VERIFY(!(open = openQuestions(page)).isEmpty());
        QuestionCard *card = open.last();
        auto *icon = card->findChild<QLabel *>(QStringLiteral("questionIcon"));
        QVERIFY(icon);
        QCOMPARE(inkOf(icon).rgb(), WidgetTheme::current().error.rgb());
        QVERIFY(icon->pixmap().width() >= 48);
        // Yes is a filled button in the error colours.
        QVERIFY(card->yesButton()->styleSheet().contains(WidgetTheme::current().error.name()));
        QCOMPARE(card->yesButton()->text(), QStringLiteral("Sí"));
        // Answering No must leave the cache alone; the short wait gives a wrongly started clearing
        // time to show.
        QTest::mouseClick(card->noButton(), Qt::LeftButton);
        QTest::qWait(20);
        QVERIFY(!cleared);
    }

    void thePasswordCardHasItsShieldAndPadlocks()
    {
        auto *card = new ChangePasswordCard;
        // The card is shown inside its page, so its pictures are checked in the setting where they
        // appear.
        show(new SettingsContentPage(QStringLiteral("x"), card));
        auto *shield = card->findChild<QLabel *>(QStringLiteral("securityShield"));
        QVERIFY(shield && !shield->pixmap().isNull());
        QCOMPARE(inkOf(shield).rgb(), WidgetTheme::current().primary.rgb());
        // Each field is searched separately, so one padlock can't stand for several fields. A
        // label without a pixmap, such as a caption, doesn't count.
        for (TextfieldTheme *field : card->findChildren<TextfieldTheme *>()) {
            QLabel *padlock = nullptr;
            for (QLabel *l : field->frame()->findChildren<QLabel *>())
                if (!l->pixmap().isNull())
                    padlock = l;
            QVERIFY(padlock);
        }
    }

    // The password card's title on one line where the card's width holds it,
    // else on its two lines (large type on the narrowest card), each whole,
    // in both languages and themes.
    void thePasswordTitleTakesOneLineWhereItFits_data()
    {
        // Each row names the language, theme, window width, type scale and number of lines
        // expected. The last two rows share the width of 240 and the language, and the larger type
        // is what calls for the second line.
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<qreal>("typeScale");
        QTest::addColumn<int>("lines");
        QTest::newRow("es light, wide") << "es" << false << 1000 << 1.0 << 1;
        QTest::newRow("en dark, wide") << "en" << true << 1000 << 1.0 << 1;
        QTest::newRow("es dark, narrowest") << "es" << true << 240 << 1.0 << 1;
        QTest::newRow("es light, narrowest, large type") << "es" << false << 240 << 1.6 << 2;
    }
    void thePasswordTitleTakesOneLineWhereItFits()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        QFETCH(int, windowWidth);
        QFETCH(qreal, typeScale);
        QFETCH(int, lines);
        // Language and theme come before the card, which takes its title from them as it is built.
        Localization::instance().setLanguage(language);
        const AppliedTheme theme(dark);
        nav->resize(windowWidth, 700);
        auto *card = new ChangePasswordCard;
        auto *title = card->findChild<QLabel *>(QStringLiteral("securityTitle"));
        QVERIFY(title);
        QFont type = title->font();
        // Scales the card's own font rather than setting a fixed size: 10 points at 1.6 would
        // become 16.
        type.setPointSizeF(type.pointSizeF() * typeScale);
        // Done before the page is shown, so the first layout already works with the larger type.
        title->setFont(type);
        show(new SettingsContentPage(QStringLiteral("x"), card));
        // The break is a newline in the label's text, so the lines can be counted from the text
        // alone.
        const QStringList shown = title->text().split(QLatin1Char('\n'));
        // With newlines turned into spaces on both sides, the words must match the translation
        // wherever the break falls.
        QCOMPARE(shown.join(QLatin1Char(' ')), tx("accountSecurity").replace(QLatin1Char('\n'), QLatin1Char(' ')));
        QCOMPARE(shown.size(), lines);
        // The right number of lines could still be cut off, so each is measured against the room
        // inside the label.
        for (const QString &line : shown)
            QVERIFY2(title->fontMetrics().horizontalAdvance(line) <= title->contentsRect().width(), qPrintable(line));
        // On the widest card, one line again.
        nav->resize(1000, 700);
        // The break must go away again when the card grows, not only be chosen once. It is retried
        // because the new size reaches the label through later events.
        QTRY_COMPARE(title->text().count(QLatin1Char('\n')), 0);
    }

    // A met rule's green must read on the card in both themes.
    void metPasswordRulesAreReadable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void metPasswordRulesAreReadable()
    {
        QFETCH(bool, dark);
        // The theme is set first, since the rule's ink and the card's colour are both compared as
        // they stand in it.
        appThemeNotifier().setValue(dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        auto *card = new ChangePasswordCard;
        show(new SettingsContentPage(QStringLiteral("x"), card));
        auto *field = card->findChild<TextfieldTheme *>(QStringLiteral("newPassword"));
        QVERIFY(field);
        // Typed key by key, as a person would, so the rules are worked out by the field's own
        // change handling.
        QTest::keyClicks(field->lineEdit(), QStringLiteral("abcdefgh")); // long enough, lower case
        QTest::qWait(20);
        auto *rule = card->findChild<QLabel *>(QStringLiteral("passwordRule0"));
        // Makes sure the rule counts as met; otherwise the contrast below would be that of the
        // unmet colour.
        QVERIFY(rule && rule->property("met").toBool());
        // The card's colour is the theme's; the rule's ink is its style sheet's.
        const QColor ink(rule->styleSheet().section(QLatin1Char(':'), 1).remove(QLatin1Char(';')).trimmed());
        // The ink is what follows the first colon in the style sheet, without semicolons: "color:
        // #112233;" gives "#112233". A sheet with a second declaration would give no valid colour
        // and stop here.
        QVERIFY(ink.isValid());
        const double contrast = contrastRatio(ink, WidgetTheme::current().card);
        // 4.5 to 1 is the WCAG AA minimum for text of normal size.
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
    }

    // The default logo (dark ink, drawn for white paper) on the organisation
    // card, as a person sees it in each theme.
    void theDefaultLogoStandsOutOnTheCard_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theDefaultLogoStandsOutOnTheCard()
    {
        QFETCH(bool, dark);
        const AppliedTheme theme(dark);
        // Put in place before the card is made, so the card has a logo to show.
        POS::printerLogo = builtInLogo();
        QVERIFY(!POS::printerLogo->isEmpty());
        auto *card = new OrgSettingsCard(nullptr, false);
        // Hands the card a record directly, so no server is needed to fill it.
        card->showLoaded(Json{{"adOrgId", 11}, {"name", "Tienda"}, {"taxId", "155-1"}}, {}, {}, Json());
        show(new SettingsContentPage(QStringLiteral("x"), card));
        QVERIFY(!card->isBusy());
        // The label must hold a picture before its contrast can be measured.
        auto *image = card->findChild<QLabel *>(QStringLiteral("logoImage"));
        QVERIFY(image && !image->pixmap().isNull());
        // Where the logo's name is drawn, clear of the pick pill in the box.
        const double contrast = measuredLogoNameContrast(image);
        // The logo's name is held to the same 4.5 to 1 as text.
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
    }

    void theOrganisationDialogsOpenInsideTheWindow()
    {
        // The till mode and id are set before the card is built.
        POS::isPOSMode = true;
        POS::cPosID = 1;
        auto *card = new OrgSettingsCard(nullptr, false);
        show(new SettingsContentPage(QStringLiteral("x"), card));
        card->openLocationDialog();
        QDialog *address = card->locationDialog();
        QVERIFY(address && address->isVisible());
        // A child widget rather than a window of its own: it lies within the Navigator's window,
        // as the next check confirms.
        QVERIFY(!address->isWindow());
        QCOMPARE(address->window(), nav->window());
        // A tap outside closes it, as Cancel does.
        QWidget *backdrop = address->parentWidget();
        // Climbs from the dialog through its parents to the overlay of that name. If there is
        // none, the walk ends at null and the check after it fails.
        while (backdrop && backdrop->objectName() != QLatin1String("locationDialogOverlay"))
            backdrop = backdrop->parentWidget();
        QVERIFY(backdrop);
        // A point 3 pixels from the overlay's corner, away from the dialog itself.
        QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(3, 3));
        // Closing may delete the dialog or just hide it, and may take a moment; either outcome
        // counts.
        QTRY_VERIFY(!card->locationDialog() || !card->locationDialog()->isVisible());
        // Opened once the address dialog is gone, so the two don't lie over each other.
        card->openPrinterConfigDialog();
        QVERIFY(card->printerConfigDialog() && !card->printerConfigDialog()->isWindow());
    }
};

QUENFOLD_TEST_MAIN(TestSettingsLook)
#include "tst_settings_look.moc"
