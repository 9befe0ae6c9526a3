/*
 * Registers the settings screens, filled with an invented shop instead of a real session.
 * Organisation screens run from orgPage through previewCard, which writes the sample session,
 * builds the card and loads sample records into it; console screens write the same session, then
 * replace the cache readers and the log. The session, caches and log are process-wide, so they are
 * set before the widgets that show them are built, and they stay set afterwards.
 */
#include "screen_registry.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "shared/app/navigator.h"
#include "shared/current_log_message.h"
#include "shared/localization/localization.h"
#include "shared/widgets/textfield_theme.h"
#include "views/Home/settings/change_password_card.h"
#include "views/Home/settings/console_caches.h"
#include "views/Home/settings/debug_page.h"
#include "views/Home/settings/org_settings_card.h"
#include "views/Home/settings/settings_content_page.h"
#include "views/Home/settings/settings_page.h"

#include <QFile>
#include <QLineEdit>
#include <QTimer>

namespace {

// Overwrites the global session and does not put the old values back, so each builder that depends
// on the mode calls this first. The flag changes only isPOSMode and cPosID; all other values are
// the same for a till and for the back office.
void sampleSession(bool pos)
{
    POS::isPOSMode = pos;
    // Without a till the id is absent, not zero.
    POS::cPosID = pos ? std::optional<qint64>(1000000) : std::nullopt;
    POS::isModifyPrice = false;
    POS::multiplePayments = true;
    POS::priceListID = 1000000;
    POS::priceListVersionID = 1000000;
    POS::warehouseID = 1000000;
    POS::paymentTermID = 1000000;
    POS::bankAccountID = 1000000;
    POS::docTypeID = 1000050;
    POS::docTypeName = QStringLiteral("Ticket de venta");
    POS::refundDocTypeID = 1000051;
    POS::refundDocTypeName = QStringLiteral("Nota de crédito");
    POS::defaultCustomerID = 1000000;
    POS::defaultCustomerName = QStringLiteral("Consumidor Final");
    POS::discountChargeID = 1000000;
    POS::discountTaxID = 1000001;
    POS::discountTaxRate = 7;
    POS::printerName = QStringLiteral("Minisúper La Esquina");
    POS::printerAddress = QStringLiteral("Calle 50, Edificio Esquina, local 3");
    POS::printerTaxId = QStringLiteral("155701234-2-2019");
    POS::printerDv = QStringLiteral("45");
    POS::printerPhone = QStringLiteral("6600-0000");
    POS::printerEmail = QStringLiteral("ventas@laesquina.example");
    EndPoints::baseURL = QStringLiteral("https://erp.laesquina.example");
    Token::clientId = 1000000;
    Token::roleId = 1000001;
    Token::organizationId = 1000000;
    Token::warehouseId = 1000000;
    UserData::id = 1000001;
    UserData::name = QStringLiteral("gerente");
    UserData::email = QStringLiteral("gerente@laesquina.example");
    UserData::clientName = QStringLiteral("Minisúper La Esquina");
    UserData::rolName = QStringLiteral("La Esquina Administrador");
}

// The navigator is returned without a parent, so the caller owns it.
QWidget *inNavigator(QWidget *screen)
{
    auto *nav = new Navigator;
    nav->push(screen);
    return nav;
}

// `addressUnread`: the address could not be read, and the form says so.
OrgSettingsCard *previewCard(bool pos, bool addressUnread = false)
{
    sampleSession(pos);
    // The card as a new owner first sees it: with the default logo the
    // sign-in puts in place until the organisation uploads its own.
    const std::optional<QByteArray> logo = POS::printerLogo;
    QFile builtIn(QStringLiteral(":/assets/img/logo.png"));
    // If the resource cannot be opened, the logo already in POS stays and the card is built with
    // that one.
    if (builtIn.open(QIODevice::ReadOnly))
        POS::printerLogo = builtIn.readAll();
    // The card has to be constructed between the swap and the restore: code that reads
    // POS::printerLogo later gets the earlier logo, not the built-in one.
    auto *card = new OrgSettingsCard(nullptr, false);
    // Puts the earlier logo back so that the swap does not carry over into other screens.
    POS::printerLogo = logo;
    // countryId and cityId must match entries in the lookup lists below: 1000000 is Panamá and
    // 1000001 is Bella Vista.
    Json record{{"adOrgId", 1000000},
                {"cLocationId", 1000100},
                {"name", "Minisúper La Esquina"},
                {"taxId", "155701234-2-2019"},
                {"dv", "45"},
                {"phone", "6600-0000"},
                {"email", "ventas@laesquina.example"},
                {"countryId", 1000000},
                {"cityId", 1000001},
                {"cityName", "Bella Vista"},
                {"address1", "Calle 50, Edificio Esquina, local 3"},
                {"visualAddress", "Calle 50, Edificio Esquina, local 3"}};
    // For an unread address the keys stay in the record, but the ids become null and the texts
    // empty, while name, tax id, phone and email are kept. The addressUnread key is added only in
    // this case; otherwise it is absent.
    if (addressUnread) {
        for (const char *key : {"countryId", "cityId"})
            record[key] = nullptr;
        for (const char *key : {"cityName", "address1", "visualAddress"})
            record[key] = "";
        record["addressUnread"] = true;
    }
    const QList<LookupRecord> countries{Json{{"id", 1000000}, {"name", "Panamá"}, {"CountryCode", "PA"}},
                                        Json{{"id", 1000002}, {"name", "Costa Rica"}, {"CountryCode", "CR"}}};
    const QList<LookupRecord> cities{Json{{"id", 1000001}, {"name", "Bella Vista"}},
                                     Json{{"id", 1000003}, {"name", "Betania"}}};
    const Json lines{{"id", 1000000},
                     {"Header1", "Minisúper La Esquina"},
                     {"Header2", "Calle 50, Ciudad de Panamá"},
                     {"Header3", "Tel. 264-0000"},
                     {"Footer1", "¡Gracias por su compra!"},
                     {"Footer2", "Conserve su ticket para cambios"}};
    card->showLoaded(record, countries, cities, lines);
    return card;
}

// The dialog argument picks what opens over the page: 1 the printer configuration, 2 the location,
// and any other value, such as the 0 used below, nothing.
QWidget *orgPage(bool pos, int dialog, bool addressUnread = false)
{
    OrgSettingsCard *card = previewCard(pos, addressUnread);
    auto *nav = inNavigator(new SettingsContentPage(OrgSettingsPage::titleText(), card));
    // A zero timer fires only when control is back in the event loop, so the dialog opens after
    // this function has returned the page. The card is the timer's context object, so the call is
    // dropped if the card is destroyed first.
    if (dialog == 1)
        QTimer::singleShot(0, card, [card] { card->openPrinterConfigDialog(); });
    else if (dialog == 2)
        QTimer::singleShot(0, card, [card] { card->openLocationDialog(); });
    return nav;
}

RegisterScreen menu(
    "settings_menu", [] { return inNavigator(new SettingsPage); }, {1100, 760}, 200);
RegisterScreen orgPos(
    "settings_org_pos", [] { return orgPage(true, 0); }, {1000, 1000}, 250);
RegisterScreen orgBackOffice(
    "settings_org_backoffice", [] { return orgPage(false, 0); }, {1000, 1000}, 250);
// Back-office mode with the address fields blanked, to be compared with the screen above, which
// differs only in having an address.
RegisterScreen orgAddressUnread(
    "settings_org_address_unread", [] { return orgPage(false, 0, true); }, {1000, 1000}, 250);
// Same page as settings_org_pos, with dialog 1 opened over it.
RegisterScreen orgLines(
    "settings_org_ticket_lines", [] { return orgPage(true, 1); }, {1000, 1000}, 300);
RegisterScreen orgAddress(
    "settings_org_address", [] { return orgPage(true, 2); }, {1000, 1000}, 300);

RegisterScreen password(
    "settings_password",
    [] {
        auto *card = new ChangePasswordCard;
        auto *page = new SettingsContentPage(QStringLiteral("—"), card);
        // Replaces the dash given to the constructor with the title in the current language.
        page->setTitle(tx("changePassword"));
        // Some rules met: length and lower case, no capital yet.
        QTimer::singleShot(0, card, [card] {
            card->newPasswordField()->lineEdit()->setText(QStringLiteral("nueva2024"));
            // QLineEdit::setText emits textChanged but not textEdited, which Qt keeps for typing
            // by the user. The signal is therefore emitted by hand, so that code listening for
            // typed input reacts to the sample text too.
            card->newPasswordField()->lineEdit()->textEdited(QStringLiteral("nueva2024"));
        });
        return inNavigator(page);
    },
    {1000, 800}, 250);

// The session, cache readers and log entries are all in place before DebugPage is constructed, so
// the page can read them at once.
QWidget *console(bool pos)
{
    sampleSession(pos);
    // These readers return fixed results in place of measured ones: two numbers and, for
    // customers, nullopt, which covers the case of no known value. The lambdas capture nothing, so
    // their coroutines hold no reference to a closure that may be gone when they resume.
    ConsoleCaches::current().products = {[]() -> QCoro::Task<std::optional<qint64>> { co_return 5'452'595; }, {}};
    ConsoleCaches::current().orders = {[]() -> QCoro::Task<std::optional<qint64>> { co_return 1536; }, {}};
    ConsoleCaches::current().customers = {[]() -> QCoro::Task<std::optional<qint64>> { co_return std::nullopt; }, {}};
    // Both console screens add the same four entries, so without clearing, the second one built
    // would show them twice, along with anything logged before. The first entry passes no level
    // and takes the default; the others name WARNING, ERROR and DEBUG.
    CurrentLogMessage::log.clear();
    CurrentLogMessage::add(QStringLiteral("saveOrganizationSettings AD_Org OK: 200, id=1000000"),
                           QStringLiteral("saveOrganizationSettings"));
    CurrentLogMessage::add(QStringLiteral("Sin configuración de factura electrónica"), QStringLiteral("loadFESession"),
                           QStringLiteral("WARNING"));
    CurrentLogMessage::add(QStringLiteral("fetchCountries: 500, {\"title\":null}"), QStringLiteral("fetchCountries"),
                           QStringLiteral("ERROR"));
    CurrentLogMessage::add(QStringLiteral("Caché compactado"), QStringLiteral("cache"), QStringLiteral("DEBUG"));
    return inNavigator(new DebugPage);
}

RegisterScreen consolePos(
    "settings_console_pos", [] { return console(true); }, {1100, 2100}, 250);
// Differs from the screen above only in the session mode; caches and log are the same.
RegisterScreen consoleBackOffice(
    "settings_console_backoffice", [] { return console(false); }, {1100, 2100}, 250);

} // namespace
