#include "support/fake_idempiere.h"
#include "support/fake_settings.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/write_answer.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/textfield_theme.h"
#include "views/Home/settings/org_settings_card.h"
#include "views/Home/settings/settings_content_page.h"

#include <QFile>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QWindow>
#include <memory>

// The organisation form against the fake server: what enables the save, what
// a save sends in which order, the two dialogs, the POS ticket data after,
// an address that could not be read, and a save that outlives the form.
class TestOrgSettingsCard : public QObject
{
    Q_OBJECT

    struct FakePicker : ImagePicker
    {
        std::optional<QByteArray> next;
        QCoro::Task<std::optional<QByteArray>> pickImage(QWidget *) override { co_return next; }
    };

    std::unique_ptr<FakeIdempiere> fake;
    FakeSettingsKnobs knobs;
    FakeOrgIds ids;
    std::shared_ptr<FakePicker> picker;
    std::unique_ptr<QWidget> window;
    OrgSettingsCard *card = nullptr;
    static constexpr qint64 kOrg = 21;
    static constexpr qint64 kPos = 77;
    const QByteArray currentLogo = QByteArray("current-logo-bytes");

    void open()
    {
        window = std::make_unique<QWidget>();
        window->resize(700, 900);
        card = new OrgSettingsCard(window.get());
        card->setImagePicker(picker);
        card->resize(560, 800);
        window->show();
        QTRY_VERIFY(!card->isBusy());
        fake->server().clearRequests();
    }
    QStringList writes() const
    {
        QStringList out;
        for (const FakeRequest &r : fake->server().requests())
            if (r.method != "GET")
                out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path.section('/', 4, 4);
        return out;
    }
    int requestsTo(const QString &table) const
    {
        int n = 0;
        for (const FakeRequest &r : fake->server().requests())
            n += r.path.section('/', 4, 4) == table;
        return n;
    }
    QStringList toasts() const
    {
        QStringList out;
        for (ToastWidget *t : ToastHost::forWindow(window.get())->toasts())
            out << t->message();
        return out;
    }
    void saveAndWait(bool expected)
    {
        QVERIFY(card->canSave());
        QSignalSpy done(card, &OrgSettingsCard::saveFinished);
        QTest::mouseClick(card->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done.first().first().toBool(), expected);
    }
    void typeInto(TextfieldTheme *field, const QString &text)
    {
        // Typed as an input method would: key clicks take ASCII only.
        field->lineEdit()->selectAll();
        field->lineEdit()->insert(text);
    }

private slots:
    void initTestCase()
    {
        // Toasts must stay long enough to be read (8 s scaled to 0.8 s).
        Clock::setTimeScale(0.1);
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        Localization::instance().setLanguage(QStringLiteral("es"));
        // The application's toasts, as the shell installs them.
        SessionUi::setCurrent(std::make_unique<NavigatorSessionUi>(std::function<QWidget *()>()));
    }

    void init()
    {
        resetSessionState();
        knobs = FakeSettingsKnobs{};
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        fake->addUser({100, "ana", "pw", {{11, "Shop", {{31, "Cashier", {{kOrg, "Main", {{41, "Store"}}}}}}}}});
        installSettingsRoutes(*fake, knobs);
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = fake->signIn("ana");
        Token::organizationId = kOrg;
        FakeOrgSeed seed;
        seed.orgId = kOrg;
        seed.orgName = QStringLiteral("Tienda");
        seed.taxId = QStringLiteral("155-1-2");
        seed.dv = QStringLiteral("45");
        seed.address1 = QStringLiteral("Calle 50");
        seed.countryName = QStringLiteral("Panamá");
        seed.cityName = QStringLiteral("Bella Vista");
        seed.posId = kPos;
        ids = seedOrganization(*fake, seed);
        fake->insert("C_City", Json{{"Name", "San Francisco"}, {"C_Country_ID", ids.countryId}});
        POS::isPOSMode = true;
        POS::cPosID = kPos;
        POS::printerLogo = currentLogo;
        picker = std::make_shared<FakePicker>();
    }

    void cleanup()
    {
        window.reset();
        fake.reset();
    }

    void loadFillsTheFormUnchanged()
    {
        open();
        QCOMPARE(card->nameField()->text(), QStringLiteral("Tienda"));
        QCOMPARE(card->taxIdField()->text(), QStringLiteral("155-1-2"));
        QCOMPARE(card->shownAddressField()->text(), QStringLiteral("Calle 50"));
        QCOMPARE(card->countryId(), std::optional<qint64>(ids.countryId));
        QCOMPARE(card->cities().size(), 2);
        QCOMPARE(card->lineField(0)->text(), QStringLiteral("Gracias por su compra"));
        QCOMPARE(card->ticketLinesStatus(), QStringLiteral("Configuración cargada"));
        QVERIFY(!card->isChanged());
        QVERIFY(!card->canSave());
    }

    void blankRucDisablesSaveAndACursorMoveEnables()
    {
        open();
        QVERIFY(!card->canSave());
        card->dvField()->lineEdit()->setCursorPosition(0);
        QVERIFY(card->canSave()); // moving the cursor counts as a change
        card->taxIdField()->setText(QStringLiteral("   "));
        QVERIFY(!card->canSave());
        QVERIFY(card->taxIdField()->property("marked").toBool());
        QVERIFY(!card->saveButton()->isActive());
    }

    void posSaveSendsEverythingInOrderAndUpdatesTickets()
    {
        open();
        typeInto(card->nameField(), QStringLiteral(" Tienda Nueva "));
        saveAndWait(true);
        // The unchanged logo is not uploaded; the eight lines go on every save.
        QCOMPARE(writes(), (QStringList{"PUT AD_Org", "PUT AD_OrgInfo", "PUT C_Location", "PUT QVR_POSPrinterConfig"}));
        QCOMPARE(knobs.lastLogo, QByteArray());
        QCOMPARE(POS::printerName, std::optional<QString>("Tienda Nueva"));
        QCOMPARE(POS::printerHeader1, std::optional<QString>("Gracias por su compra"));
        QCOMPARE(toasts(), QStringList{"Ajustes guardados exitosamente"});
        QVERIFY(!card->isChanged());
    }

    void linesDialogCancelRestoresButStaysChanged()
    {
        open();
        card->openPrinterConfigDialog();
        QDialog *dialog = card->printerConfigDialog();
        QVERIFY(dialog);
        typeInto(card->lineField(1), QStringLiteral("Otra línea"));
        dialog->findChild<QPushButton *>("cancel")->click();
        QCOMPARE(card->lineField(1)->text(), QString());
        QVERIFY(card->isChanged());
        QVERIFY(!card->ticketLinesPending());

        card->openPrinterConfigDialog();
        typeInto(card->lineField(5), QStringLiteral("  Nueva al pie  "));
        card->printerConfigDialog()->findChild<QPushButton *>("accept")->click();
        QVERIFY(card->ticketLinesPending());
        QCOMPARE(card->ticketLinesStatus(), QStringLiteral("Cambios pendientes de guardar"));
        saveAndWait(true);
        QCOMPARE(POS::printerFooter2, std::optional<QString>("Nueva al pie"));
        QVERIFY(!card->ticketLinesPending());
        QCOMPARE(card->ticketLinesStatus(), QStringLiteral("Configuración cargada"));
    }

    void firstSaveCreatesTheLinesAndTheSecondUpdatesThem()
    {
        fake->clearTable("QVR_POSPrinterConfig");
        open();
        QVERIFY(!card->printerConfigId());
        card->nameField()->lineEdit()->setCursorPosition(0);
        saveAndWait(true);
        QVERIFY(writes().contains("POST QVR_POSPrinterConfig"));
        QVERIFY(card->printerConfigId());
        fake->server().clearRequests();
        typeInto(card->nameField(), QStringLiteral("X"));
        saveAndWait(true);
        QVERIFY(writes().contains("PUT QVR_POSPrinterConfig"));
        QCOMPARE(fake->records("QVR_POSPrinterConfig").size(), size_t(1));
    }

    // The create of the ticket lines went out and its answer was lost. The
    // next save reads the terminal's row first: it updates the row the lost
    // create stored, and creates one only once the server can no longer be
    // working on the lost create. One row for the terminal either way.
    void aLostLinesCreateIsLookedUpBeforeTheNextSave_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored before the answer was lost") << true;
        QTest::newRow("nothing stored") << false;
    }
    void aLostLinesCreateIsLookedUpBeforeTheNextSave()
    {
        QFETCH(bool, stored);
        fake->clearTable("QVR_POSPrinterConfig");
        const auto realTime = qScopeGuard([] { Clock::setNow(QDateTime()); });
        FakeIdempiere *f = fake.get();
        auto posts = std::make_shared<int>(0);
        fake->server().route("POST", QStringLiteral("/api/v1/models/QVR_POSPrinterConfig"),
                             [f, posts, stored](const FakeRequest &r) {
                                 Json columns = r.json();
                                 columns["C_POS_ID"] = kPos;
                                 if (++*posts > 1 || stored) {
                                     const qint64 id = f->insert("QVR_POSPrinterConfig", columns);
                                     if (*posts == 1)
                                         return FakeResponse::dropConnection();
                                     return FakeResponse::json(f->record("QVR_POSPrinterConfig", id), 201);
                                 }
                                 return FakeResponse::dropConnection();
                             });
        open();
        typeInto(card->nameField(), QStringLiteral("Tienda Nueva"));
        saveAndWait(false);
        QVERIFY(!card->printerConfigId());

        if (!stored) {
            // Not found yet, and the server may still be saving it: no second create.
            saveAndWait(false);
            QCOMPARE(*posts, 1);
            QCOMPARE(fake->records("QVR_POSPrinterConfig").size(), size_t(0));
            Clock::advance(api::serverWorkingTime() + std::chrono::seconds(1));
        }
        fake->server().clearRequests();
        saveAndWait(true);
        QCOMPARE(fake->records("QVR_POSPrinterConfig").size(), size_t(1));
        QCOMPARE(card->printerConfigId(), std::optional<qint64>(fake->records("QVR_POSPrinterConfig")[0]["id"].get<qint64>()));
        QCOMPARE(writes().contains("PUT QVR_POSPrinterConfig"), stored);
        QCOMPARE(*posts, stored ? 1 : 2);
        QCOMPARE(POS::printerHeader1, std::optional<QString>(card->lineField(0)->text().trimmed()));
    }

    // A refused ticket-lines read looks like "no row yet": saving then would
    // create a second row for the terminal. The form waits for a retry.
    void aRefusedTicketLinesReadBlocksTheSaveUntilARetry()
    {
        auto refuse = std::make_shared<bool>(true);
        fake->server().routeRegex("GET", QStringLiteral("/api/v1/models/(QVR_POSPrinterConfig)"),
                                  [this, refuse](const FakeRequest &r) {
                                      if (*refuse)
                                          return FakeResponse::error(500, "Internal Server Error");
                                      return fake->genericModelsGet(r);
                                  });
        open();
        QVERIFY(card->loadFailed());
        QVERIFY(!card->printerConfigId());
        typeInto(card->nameField(), QStringLiteral("Tienda Nueva"));
        QVERIFY(!card->canSave());

        *refuse = false;
        QTest::mouseClick(card->retryButton(), Qt::LeftButton);
        QTRY_VERIFY(!card->isBusy() && !card->loadFailed());
        QVERIFY(card->printerConfigId());
        card->nameField()->lineEdit()->setCursorPosition(0);
        saveAndWait(true);
        QVERIFY(!writes().contains("POST QVR_POSPrinterConfig"));
        QCOMPARE(fake->records("QVR_POSPrinterConfig").size(), size_t(1));
    }

    void backOfficeHasNoTicketLines()
    {
        POS::isPOSMode = false;
        open();
        QVERIFY(card->ticketLinesField()->isHidden());
        typeInto(card->nameField(), QStringLiteral("Oficina"));
        saveAndWait(true);
        QCOMPARE(requestsTo("QVR_POSPrinterConfig"), 0);
        QCOMPARE(writes(), (QStringList{"PUT AD_Org", "PUT AD_OrgInfo", "PUT C_Location"}));
    }

    void addressDialog()
    {
        open();
        card->openLocationDialog();
        QVERIFY(card->locationDialog());
        const qint64 other = fake->insert("C_Country", Json{{"Name", "Costa Rica"}});
        fake->insert("C_City", Json{{"Name", "San José"}, {"C_Country_ID", other}});
        // A country change empties the city, then lists that country's cities.
        async::waitFor(card->chooseCountry(Json(other)));
        QVERIFY(!card->cityId());
        QCOMPARE(card->cityName(), QString());
        QCOMPARE(card->cities().size(), 1);
        card->chooseCity(Json(999999));
        QCOMPARE(card->cityName(), QString());
        card->chooseCity(card->cities().first()["id"]);
        QCOMPARE(card->cityName(), QStringLiteral("San José"));
        card->addressField()->setText(QString());
        card->locationDialog()->findChild<QPushButton *>("accept")->click();
        QCOMPARE(card->shownAddressField()->text(), QStringLiteral("Dirección actualizada"));
        QVERIFY(card->isChanged());
    }

    void lateCitiesOfAnEarlierCountryAreDropped()
    {
        open();
        const qint64 slow = fake->insert("C_Country", Json{{"Name", "Lento"}});
        fake->insert("C_City", Json{{"Name", "Ciudad lenta"}, {"C_Country_ID", slow}});
        fake->server().route("GET", QStringLiteral("/api/v1/models/C_City"), [this, slow](const FakeRequest &r) {
            const bool isSlow = r.query("$filter").endsWith(QString::number(slow));
            Json rows = Json::array();
            rows.push_back(Json{{"id", isSlow ? 1 : 2}, {"Name", isSlow ? "Ciudad lenta" : "Bella Vista"}});
            FakeResponse answer = FakeResponse::json(Json{{"row-count", 1}, {"records", rows}});
            return isSlow ? answer.after(300) : answer;
        });
        card->openLocationDialog();
        auto first = card->chooseCountry(Json(slow));
        async::waitFor(card->chooseCountry(Json(ids.countryId)));
        async::waitFor(std::move(first));
        QCOMPARE(card->countryId(), std::optional<qint64>(ids.countryId));
        QCOMPARE(card->cities().size(), 1);
        QCOMPARE(json::text(card->cities().first(), "name"), QStringLiteral("Bella Vista"));
    }

    void newLogoIsUploadedAndItsFailureToldTwice()
    {
        open();
        picker->next = currentLogo; // the same bytes: nothing to upload
        async::waitFor(card->pickLogo());
        saveAndWait(true);
        QCOMPARE(knobs.lastLogo, QByteArray());

        picker->next = QByteArray("new-logo");
        async::waitFor(card->pickLogo());
        QVERIFY(card->isChanged());
        saveAndWait(true);
        QCOMPARE(knobs.lastLogo, QByteArray("new-logo"));
        QCOMPARE(POS::printerLogo, std::optional<QByteArray>("new-logo"));

        fake->server().routeRegex("PUT", QStringLiteral("/api/v1/models/AD_OrgInfo/([^/]+)"), [](const FakeRequest &r) {
            if (r.body.contains("Logo_ID"))
                return FakeResponse::error(500, "Internal Server Error");
            return FakeResponse::json(Json::object());
        });
        picker->next = QByteArray("third-logo");
        async::waitFor(card->pickLogo());
        fake->server().clearRequests();
        saveAndWait(false);
        QCOMPARE(toasts().mid(toasts().size() - 2),
                 (QStringList{"Error al subir el logo", "Ocurrió un error al guardar. Revisa la consola."}));
        // The organisation is still written; the ticket lines are skipped.
        QVERIFY(writes().contains("PUT AD_Org"));
        QCOMPARE(requestsTo("QVR_POSPrinterConfig"), 0);
        QVERIFY(card->isChanged());
    }

    // The server stopped while the form opens: it says so, its empty fields
    // cannot be saved (they would blank the organisation), and a retry with
    // the server back fills it, pressed or by itself.
    void aFormThatFailedToLoadCannotBeSavedUntilItLoads_data()
    {
        QTest::addColumn<bool>("pressed");
        QTest::newRow("retry pressed") << true;
        QTest::newRow("read again by itself") << false;
    }
    void aFormThatFailedToLoadCannotBeSavedUntilItLoads()
    {
        QFETCH(bool, pressed);
        const quint16 port = fake->server().port();
        fake->server().stop();
        open();
        QVERIFY(card->loadFailed());
        QVERIFY(card->loadFailureBox()->isVisible());
        QCOMPARE(card->nameField()->text(), QString());
        QVERIFY(!card->nameField()->isEnabled());
        typeInto(card->taxIdField(), QStringLiteral("8-88-888"));
        QVERIFY(!card->canSave());
        QVERIFY(!card->saveButton()->isActive());

        QVERIFY(fake->start(port));
        if (pressed)
            QTest::mouseClick(card->retryButton(), Qt::LeftButton);
        QTRY_VERIFY(!card->isBusy() && !card->loadFailed());
        QCOMPARE(card->nameField()->text(), QStringLiteral("Tienda"));
        QCOMPARE(card->taxIdField()->text(), QStringLiteral("155-1-2"));
        QVERIFY(card->nameField()->isEnabled());
        QVERIFY(card->loadFailureBox()->isHidden());
        QVERIFY(!card->canSave()); // nothing changed yet
    }

    // The logo box and the save button give way under the finger: drawn at
    // 0.92 and 0.95 of their size while held, back to full size a moment
    // after the release, and at once when the press is let go off them.
    // Pressed through the window, as the pointer does, onto whatever part
    // lies under it.
    void theLogoAndTheSaveButtonShrinkWhilePressed_data()
    {
        QTest::addColumn<bool>("logo");
        QTest::addColumn<double>("pressed");
        QTest::newRow("logo box") << true << 0.92;
        QTest::newRow("save button") << false << 0.95;
    }
    void theLogoAndTheSaveButtonShrinkWhilePressed()
    {
        QFETCH(bool, logo);
        QFETCH(double, pressed);
        open();
        typeInto(card->nameField(), QStringLiteral("Tienda Centro"));
        QVERIFY(card->saveButton()->isActive());
        picker->next = std::nullopt; // the tap opens the picker, which gives nothing
        QWidget *target = logo ? card->logoBox() : static_cast<QWidget *>(card->saveButton());
        auto scale = [&] { return logo ? card->logoBoxScale() : card->saveButtonScale(); };
        QWindow *pointer = window->windowHandle();
        const QPoint centre = target->mapTo(window.get(), target->rect().center());
        const QPoint outside = target->mapTo(window.get(), QPoint(target->width() / 2, -30));
        // The band along the left edge, as the window shows it: the card's
        // plain background when nothing of the target is drawn there.
        auto edgeColours = [&] {
            const QImage band
                = window->grab(QRect(target->mapTo(window.get(), QPoint(0, 0)), QSize(6, target->height()))).toImage();
            QSet<QRgb> colours;
            for (int y = 0; y < band.height(); ++y)
                for (int x = 0; x < band.width(); ++x)
                    colours.insert(band.pixel(x, y));
            return colours.size();
        };
        QCOMPARE(scale(), 1.0);
        QVERIFY(edgeColours() > 1);

        QSignalSpy saved(card, &OrgSettingsCard::saveFinished);
        QTest::mousePress(pointer, Qt::LeftButton, {}, centre);
        QTRY_COMPARE(scale(), pressed);
        QCOMPARE(edgeColours(), 1);
        QTest::mouseRelease(pointer, Qt::LeftButton, {}, centre);
        QCOMPARE(scale(), pressed); // not at once: a moment after
        QTRY_COMPARE(scale(), 1.0);
        QTRY_VERIFY(edgeColours() > 1);
        if (!logo) // the release was a click
            QTRY_COMPARE(saved.size(), 1);
        QTRY_VERIFY(!card->isBusy());

        // Let go off the target: full size at once, and nothing happens.
        typeInto(card->nameField(), QStringLiteral("Tienda Norte"));
        QTRY_VERIFY(card->saveButton()->isActive());
        fake->server().clearRequests();
        QTest::mousePress(pointer, Qt::LeftButton, {}, centre);
        QTRY_COMPARE(scale(), pressed);
        QTest::mouseMove(pointer, outside);
        QCOMPARE(scale(), 1.0);
        QTest::mouseRelease(pointer, Qt::LeftButton, {}, outside);
        QCOMPARE(scale(), 1.0);
        QTest::qWait(50);
        QCOMPARE(saved.size(), logo ? 0 : 1);
        QVERIFY(!card->isBusy());
        QCOMPARE(fake->server().requests().size(), 0);
    }

    // The desktop picker: a tap on the logo opens the file dialog, the typed
    // file is taken, the preview and the save follow.
    void logoChosenInTheFileDialog()
    {
        QTemporaryDir folder;
        QImage picture(12, 4, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QString path = folder.filePath(QStringLiteral("logo.png"));
        QVERIFY(picture.save(path));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();

        open();
        card->setImagePicker(std::make_shared<FileDialogImagePicker>());
        QVERIFY(!card->canSave());
        QTest::mouseClick(card->logoBox(), Qt::LeftButton);
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = card->findChild<QFileDialog *>()) && dialog->isVisible());
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        dialog->setDirectory(folder.path()); // where the user would browse to
        QTest::keyClicks(name, QStringLiteral("logo.png"));
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QVERIFY(buttons && buttons->button(QDialogButtonBox::Open));
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
        QTRY_COMPARE(card->logo(), bytes);
        QVERIFY(card->canSave());
        QTRY_VERIFY(!card->findChild<QFileDialog *>());
        saveAndWait(true);
        QCOMPARE(knobs.lastLogo, bytes);
    }

    void unknownUidKeepsTheFormChanged()
    {
        open();
        POS::orgInfoUid = QStringLiteral("gone-uid");
        typeInto(card->nameField(), QStringLiteral("Otra"));
        saveAndWait(false);
        QVERIFY(card->isChanged());
        QCOMPARE(POS::printerName, std::optional<QString>());
    }

    // A write refused by the server failed; one answered by a gateway's page
    // may have been made, and the toast says so instead.
    void theToastTellsARefusalFromALostAnswer_data()
    {
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QString>("toast");
        QTest::newRow("refused") << false << "Ocurrió un error al guardar. Revisa la consola.";
        QTest::newRow("gateway page") << true
                                      << "No llegó la respuesta del servidor: puede que los cambios se hayan guardado.";
    }
    void theToastTellsARefusalFromALostAnswer()
    {
        QFETCH(bool, lost);
        QFETCH(QString, toast);
        FakeIdempiere *f = fake.get();
        fake->server().routeRegex("PUT", QStringLiteral("/api/v1/models/AD_Org/([0-9]+)"),
                                  [f, lost](const FakeRequest &r) {
                                      if (!lost)
                                          return FakeResponse::error(403, QStringLiteral("Forbidden"));
                                      f->update("AD_Org", r.match.captured(1).toLongLong(), r.json());
                                      return FakeResponse::htmlPage(502);
                                  });
        open();
        typeInto(card->nameField(), QStringLiteral("Tienda Nueva"));
        saveAndWait(false);
        QCOMPARE(toasts(), QStringList{toast});
        // The other writes went out all the same; nothing was sent twice.
        QCOMPARE(writes(), (QStringList{"PUT AD_Org", "PUT AD_OrgInfo", "PUT C_Location"}));
        QVERIFY(card->isChanged());
        QCOMPARE(POS::printerName, std::optional<QString>());
    }

    // The organisation's address answered 500 while the form opened: the
    // form says so, a save of the phone leaves the address as the server
    // has it, and the address entered again in its dialog is written.
    void anUnreadAddressIsKeptUntilEnteredAgain()
    {
        fake->server().routeRegex("GET", QStringLiteral("/api/v1/models/C_Location/([0-9]+)"), [](const FakeRequest &) {
            return FakeResponse::error(500, QStringLiteral("Internal Server Error"));
        });
        open();
        QVERIFY(!card->loadFailed());
        QVERIFY(card->addressNotice()->isVisible());
        QVERIFY(card->addressNotice()->text().startsWith(QStringLiteral("No se pudo leer la dirección")));
        Localization::instance().setLanguage(QStringLiteral("en"));
        QVERIFY(
            card->addressNotice()->text().startsWith(QStringLiteral("The organisation's address could not be read")));
        Localization::instance().setLanguage(QStringLiteral("es"));
        QCOMPARE(card->shownAddressField()->text(), QString());

        typeInto(card->phoneField(), QStringLiteral("6611-2233"));
        saveAndWait(true);
        QVERIFY(!writes().contains("PUT C_Location"));
        QCOMPARE(json::text(fake->record("AD_OrgInfo", ids.orgInfoId), "Phone2"), QStringLiteral("6611-2233"));
        const Json kept = fake->record("C_Location", ids.locationId);
        QCOMPARE(json::text(kept, "City"), QStringLiteral("Bella Vista"));
        QCOMPARE(json::text(kept, "Address1"), QStringLiteral("Calle 50"));
        QVERIFY(card->addressNotice()->isVisible()); // read again after the save, and unread again

        // Entered again through its dialog, opened with a tap.
        QTest::mouseClick(card->shownAddressField()->lineEdit(), Qt::LeftButton);
        QTRY_VERIFY(card->locationDialog() && card->locationDialog()->isVisible());
        async::waitFor(card->chooseCountry(Json(ids.countryId)));
        card->chooseCity(Json(ids.cityId));
        typeInto(card->addressField(), QStringLiteral("Calle 51"));
        QTest::mouseClick(card->locationDialog()->findChild<QPushButton *>("accept"), Qt::LeftButton);
        QVERIFY(card->addressNotice()->isHidden());
        fake->server().clearRequests();
        saveAndWait(true);
        QVERIFY(writes().contains("PUT C_Location"));
        const Json written = fake->record("C_Location", ids.locationId);
        QCOMPARE(json::text(written, "Address1"), QStringLiteral("Calle 51"));
        QCOMPARE(json::text(written, "City"), QStringLiteral("Bella Vista"));
        QCOMPARE(json::refId(written, "C_City_ID"), std::optional<qint64>(ids.cityId));
    }

    // Guardar cambios, then back while the new logo is still uploading: the
    // save goes on without the form, writes every changed field in order,
    // puts them in the ticket data and says so over the screen the user went
    // back to. A form opened meanwhile reads the organisation after it.
    void aSaveRunsToItsEndWhenTheFormIsLeft()
    {
        window = std::make_unique<QWidget>();
        window->resize(700, 900);
        auto *nav = new Navigator(window.get());
        nav->setGeometry(window->rect());
        navigatorKey().attach(nav);
        auto *home = new QLabel(QStringLiteral("home"));
        nav->push(home); // the first screen is never popped
        window->show();
        auto *page = new OrgSettingsPage;
        nav->push(page);
        QPointer<OrgSettingsCard> form = page->orgCard();
        form->setImagePicker(picker);
        QTRY_VERIFY(!form->isBusy());

        picker->next = QByteArray("slow-logo");
        async::waitFor(form->pickLogo());
        typeInto(form->nameField(), QStringLiteral("Tienda Renovada"));
        typeInto(form->phoneField(), QStringLiteral("6622-3344"));
        typeInto(form->emailField(), QStringLiteral("caja@tienda.example"));
        form->openPrinterConfigDialog();
        typeInto(form->lineField(4), QStringLiteral("Hasta pronto"));
        form->printerConfigDialog()->findChild<QPushButton *>("accept")->click();
        fake->server().clearRequests();
        // The organisation info's answers wait: the logo is stored, its answer slow.
        fake->server().holdAnswers("PUT", QStringLiteral("/api/v1/models/AD_OrgInfo/") + ids.orgInfoUid);
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(fake->server().heldAnswerCount(), 1);

        nav->pop();
        QTRY_VERIFY(!form);
        QCOMPARE(nav->current(), home);
        auto *reopened = new OrgSettingsPage;
        nav->push(reopened);

        QVERIFY(fake->server().releaseOldestAnswer());
        QTRY_COMPARE(fake->server().heldAnswerCount(), 1); // the tax and contact data
        QVERIFY(fake->server().releaseOldestAnswer());
        QTRY_COMPARE(toasts(), QStringList{"Ajustes guardados exitosamente"});
        QCOMPARE(writes(),
                 (QStringList{"PUT AD_OrgInfo", "PUT AD_Org", "PUT AD_OrgInfo", "PUT C_Location",
                              "PUT QVR_POSPrinterConfig"}));
        QCOMPARE(knobs.lastLogo, QByteArray("slow-logo"));
        QCOMPARE(json::text(fake->record("AD_Org", kOrg), "Name"), QStringLiteral("Tienda Renovada"));
        const Json info = fake->record("AD_OrgInfo", ids.orgInfoId);
        QCOMPARE(json::text(info, "Phone2"), QStringLiteral("6622-3344"));
        QCOMPARE(json::text(info, "EMail"), QStringLiteral("caja@tienda.example"));
        QCOMPARE(json::text(fake->record("QVR_POSPrinterConfig", ids.printerConfigId), "Footer1"),
                 QStringLiteral("Hasta pronto"));
        QCOMPARE(POS::printerName, std::optional<QString>("Tienda Renovada"));
        QCOMPARE(POS::printerPhone, std::optional<QString>("6622-3344"));
        QCOMPARE(POS::printerEmail, std::optional<QString>("caja@tienda.example"));
        QCOMPARE(POS::printerLogo, std::optional<QByteArray>("slow-logo"));
        QCOMPARE(POS::printerFooter1, std::optional<QString>("Hasta pronto"));

        // The form opened meanwhile read after the save.
        OrgSettingsCard *again = reopened->orgCard();
        QTRY_VERIFY(!again->isBusy());
        QCOMPARE(again->nameField()->text(), QStringLiteral("Tienda Renovada"));
        QCOMPARE(again->lineField(4)->text(), QStringLiteral("Hasta pronto"));
    }
};

QUENFOLD_TEST_MAIN(TestOrgSettingsCard)
#include "tst_org_settings_card.moc"
