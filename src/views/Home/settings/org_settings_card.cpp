#include "views/Home/settings/org_settings_card.h"

#include "API/pos.h"
#include "platform/async.h"
#include "platform/json_read.h"
#include "shared/icons/icon.h"
#include "shared/localization/localization.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/widget_theme.h"
#include "views/Home/settings/pos_printer_service.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kLinesLoaded = QStringLiteral("Configuración cargada");
const QString kLinesPending = QStringLiteral("Cambios pendientes de guardar");
constexpr int kPairWidth = 520;

TextfieldTheme *singleLineField(QWidget *parent, const QString &objectName, InputType type = InputType::Text,
                                bool readOnly = false)
{
    TextfieldOptions options;
    options.inputType = type;
    options.readOnly = readOnly;
    options.maxLines = 1;
    auto *f = new TextfieldTheme(QString(), options, parent);
    f->setObjectName(objectName);
    return f;
}

QString lineKey(int index)
{
    return (index < 4 ? QStringLiteral("Header") : QStringLiteral("Footer")) + QString::number(index % 4 + 1);
}

// A modal editing dialog of at least 420 px under a bold title; the caller
// adds its fields to the column, then the buttons.
// A dialog titled with an icon; the card shows it inside the window.
QDialog *editDialog(QWidget *owner, const QString &objectName, const QString &title, const QString &icon,
                    QVBoxLayout **column)
{
    auto *dialog = new QDialog(owner);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    *column = new QVBoxLayout(dialog);
    (*column)->setSpacing(12);
    auto *headingRow = new QHBoxLayout;
    headingRow->setSpacing(8);
    auto *mark = new QLabel(dialog);
    mark->setPixmap(icons::pixmap(icon, WidgetTheme::current().primary, 22, dialog->devicePixelRatioF()));
    auto *heading = new QLabel(title, dialog);
    heading->setWordWrap(true);
    QFont bold = WidgetTheme::current().titleLarge;
    bold.setBold(true);
    heading->setFont(bold);
    headingRow->addWidget(mark, 0, Qt::AlignVCenter);
    headingRow->addWidget(heading, 1);
    (*column)->addLayout(headingRow);
    return dialog;
}

struct DialogButtons
{
    QPushButton *cancel;
    QPushButton *accept;
};

// Cancel (flat) and Accept at the bottom right of an editing dialog.
DialogButtons addDialogButtons(QDialog *dialog, QVBoxLayout *column)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(tx("cancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setProperty("flat", true);
    auto *accept = new QPushButton(tx("accept"), dialog);
    accept->setObjectName(QStringLiteral("accept"));
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    column->addLayout(buttons);
    return {cancel, accept};
}

} // namespace

OrgSettingsCard::OrgSettingsCard(QWidget *parent, bool startLoad)
    : QFrame(parent)
    , m_picker(defaultImagePicker())
{
    setObjectName(QStringLiteral("orgSettingsCard"));
    setProperty("role", "card");
    setMaximumWidth(560);
    m_logo = POS::printerLogo.value_or(QByteArray());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 20);
    column->setSpacing(12);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    column->addWidget(m_progress);

    m_failureBox = new QWidget(this);
    m_failureBox->setObjectName(QStringLiteral("orgLoadFailure"));
    auto *failureRow = new QHBoxLayout(m_failureBox);
    failureRow->setContentsMargins(0, 8, 0, 0);
    m_failureText = new QLabel(m_failureBox);
    m_failureText->setWordWrap(true);
    m_retry = new QPushButton(m_failureBox);
    m_retry->setObjectName(QStringLiteral("orgLoadRetry"));
    m_retry->setProperty("flat", true);
    m_retry->setCursor(Qt::PointingHandCursor);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            async::spawn(loadInitialData(), QStringLiteral("OrgSettingsCard load"));
    });
    failureRow->addWidget(m_failureText, 1);
    failureRow->addWidget(m_retry, 0, Qt::AlignVCenter);
    m_failureBox->hide();
    column->addWidget(m_failureBox);

    m_logoTitle = new QLabel(this);
    QFont bold = m_logoTitle->font();
    bold.setBold(true);
    m_logoTitle->setFont(bold);
    column->addWidget(m_logoTitle);

    m_logoBox = new QFrame(this);
    m_logoBox->setObjectName(QStringLiteral("logoBox"));
    m_logoBox->setCursor(Qt::PointingHandCursor);
    m_logoBox->setMinimumHeight(120);
    m_logoBox->installEventFilter(this);
    auto *logoLayout = new QGridLayout(m_logoBox);
    logoLayout->setContentsMargins(8, 8, 8, 8);
    m_logoImage = new QLabel(m_logoBox);
    m_logoImage->setAlignment(Qt::AlignCenter);
    m_logoImage->setGraphicsEffect(new QGraphicsOpacityEffect(m_logoImage));
    m_logoPill = new QFrame(m_logoBox);
    m_logoPill->setObjectName(QStringLiteral("logoPill"));
    auto *pillRow = new QHBoxLayout(m_logoPill);
    pillRow->setContentsMargins(8, 3, 10, 3);
    pillRow->setSpacing(6);
    m_logoPillIcon = new QLabel(m_logoPill);
    m_logoPillText = new QLabel(m_logoPill);
    pillRow->addWidget(m_logoPillIcon);
    pillRow->addWidget(m_logoPillText);
    logoLayout->addWidget(m_logoImage, 0, 0);
    logoLayout->addWidget(m_logoPill, 0, 0, Qt::AlignRight | Qt::AlignBottom);
    column->addWidget(m_logoBox);

    m_name = singleLineField(this, QStringLiteral("orgName"));
    m_taxId = singleLineField(this, QStringLiteral("orgTaxId"));
    m_dv = singleLineField(this, QStringLiteral("orgDv"));
    m_phone = singleLineField(this, QStringLiteral("orgPhone"), InputType::Phone);
    m_email = singleLineField(this, QStringLiteral("orgEmail"), InputType::Email);
    m_pairGrid = new QGridLayout;
    m_pairGrid->setHorizontalSpacing(12);
    m_pairGrid->setVerticalSpacing(12);
    m_pairs = {{m_name, m_taxId}, {m_dv, m_phone}};
    column->addLayout(m_pairGrid);
    column->addWidget(m_email);

    m_visualAddress = singleLineField(this, QStringLiteral("orgShownAddress"), InputType::Text, true);
    m_visualAddress->installEventFilter(this);
    m_visualAddress->lineEdit()->installEventFilter(this);
    column->addWidget(m_visualAddress);

    m_linesStatus = singleLineField(this, QStringLiteral("orgTicketLines"), InputType::Text, true);
    m_linesStatus->installEventFilter(this);
    m_linesStatus->lineEdit()->installEventFilter(this);
    m_linesStatus->setVisible(POS::isPOSMode);
    column->addWidget(m_linesStatus);

    // Fields that live in the dialogs; the form owns them between openings.
    m_address1 = singleLineField(this, QStringLiteral("orgAddress1"));
    m_address1->hide();
    for (int i = 0; i < 8; ++i) {
        m_lines[size_t(i)] = singleLineField(this, QStringLiteral("ticketLine%1").arg(i));
        m_lines[size_t(i)]->hide();
    }

    m_save = new ButtonPrimary(
        QString(), [this] { async::spawn(save(), QStringLiteral("OrgSettingsCard save")); }, this);
    m_save->setObjectName(QStringLiteral("saveOrgSettings"));
    column->addWidget(m_save);

    connect(m_taxId->lineEdit(), &QLineEdit::textChanged, this, [this] { refresh(); });
    followThemeAndLanguage(this, [this] {
        retranslate();
        refreshLogo();
    });
    retranslate();
    layoutPairs();
    addFieldListeners();
    refreshLogo();
    refresh();
    if (startLoad)
        async::spawn(loadInitialData(), QStringLiteral("OrgSettingsCard load"));
}

OrgSettingsCard::~OrgSettingsCard()
{
    if (m_printerDialog)
        m_printerDialog->deleteLater();
    if (m_locationDialog)
        m_locationDialog->deleteLater();
}

bool OrgSettingsCard::isRucValid() const { return !m_taxId->text().trimmed().isEmpty(); }

bool OrgSettingsCard::canSave() const { return !m_busy && !m_loadFailed && m_changed && isRucValid(); }

QString OrgSettingsCard::ticketLinesStatus() const { return m_linesStatus->text(); }

void OrgSettingsCard::retranslate()
{
    m_logoTitle->setText(tx("logoSelectImage"));
    m_logoPillText->setText(tx("logoSelectImage"));
    m_name->setLabel(tx("orgName"));
    m_taxId->setLabel(tx("identificationNumber") + QStringLiteral(" *"));
    m_dv->setLabel(tx("dv"));
    m_phone->setLabel(tx("mobilePhone"));
    m_email->setLabel(tx("email"));
    m_visualAddress->setLabel(tx("locationLabel"));
    m_linesStatus->setLabel(tx("posPrinterConfig"));
    m_address1->setLabel(tx("address1"));
    for (int i = 0; i < 8; ++i)
        m_lines[size_t(i)]->setLabel(tx(i < 4 ? "headerText" : "footerText") + QLatin1Char(' ')
                                     + QString::number(i % 4 + 1));
    m_save->setText(tx("saveChanges"));
    m_failureText->setText(tx("orgLoadFailed"));
    m_retry->setText(tx("retry"));
}

void OrgSettingsCard::refreshLogo()
{
    const WidgetTheme &theme = WidgetTheme::current();
    m_logoBox->setStyleSheet(
        QStringLiteral("QFrame#logoBox { border: 1px solid %1; border-radius: 12px; }").arg(theme.divider.name()));
    m_logoPill->setStyleSheet(QStringLiteral("QFrame#logoPill { background: %1; border-radius: 10px; }"
                                             " QFrame#logoPill QLabel { color: %2; }")
                                  .arg(theme.primary.name(), theme.onPrimary.name()));
    m_logoPillIcon->setPixmap(icons::pixmap(QStringLiteral("photo_camera"), theme.onPrimary, 16, devicePixelRatioF()));
    QPixmap pixmap;
    if (!m_logo.isEmpty() && pixmap.loadFromData(m_logo)) {
        const int h = qMax(80, m_logoBox->height() - 16);
        m_logoImage->setPixmap(pixmap.scaled(h * 3, h, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        m_logoImage->setPixmap(
            icons::pixmap(QStringLiteral("storefront"), withOpacity(theme.onSurface, 0.6), 56, devicePixelRatioF()));
    }
}

void OrgSettingsCard::layoutPairs()
{
    const bool wide = width() >= kPairWidth;
    for (int i = 0; i < m_pairs.size(); ++i) {
        m_pairGrid->removeWidget(m_pairs[i].first);
        m_pairGrid->removeWidget(m_pairs[i].second);
        if (wide) {
            m_pairGrid->addWidget(m_pairs[i].first, i, 0);
            m_pairGrid->addWidget(m_pairs[i].second, i, 1);
        } else {
            m_pairGrid->addWidget(m_pairs[i].first, i * 2, 0, 1, 2);
            m_pairGrid->addWidget(m_pairs[i].second, i * 2 + 1, 0, 1, 2);
        }
    }
}

void OrgSettingsCard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    layoutPairs();
    m_logoBox->setFixedHeight(qMax(100, (width() - 40) / 3));
}

void OrgSettingsCard::addFieldListeners()
{
    QList<TextfieldTheme *> listened{m_name, m_taxId, m_dv, m_phone, m_email, m_address1};
    for (TextfieldTheme *f : m_lines)
        listened << f;
    for (TextfieldTheme *f : listened) {
        QLineEdit *edit = f->lineEdit();
        // A text change, a cursor move or a new selection all count.
        connect(edit, &QLineEdit::textChanged, this, [this] { onFieldChanged(); });
        connect(edit, &QLineEdit::cursorPositionChanged, this, [this] { onFieldChanged(); });
        connect(edit, &QLineEdit::selectionChanged, this, [this] { onFieldChanged(); });
        edit->installEventFilter(this);
    }
}

void OrgSettingsCard::onFieldChanged()
{
    if (!m_busy)
        setChanged(true);
}

void OrgSettingsCard::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

void OrgSettingsCard::setChanged(bool changed)
{
    m_changed = changed;
    refresh();
}

void OrgSettingsCard::refresh()
{
    m_progress->setVisible(m_busy);
    m_failureBox->setVisible(m_loadFailed);
    m_failureText->setStyleSheet(QStringLiteral("color: %1;").arg(WidgetTheme::current().error.name()));
    m_retry->setEnabled(!m_busy);
    for (TextfieldTheme *f : {m_name, m_taxId, m_dv, m_phone, m_email, m_visualAddress, m_linesStatus})
        f->setEnabled(!m_loadFailed);
    m_logoBox->setEnabled(!m_loadFailed);
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_logoImage->graphicsEffect()))
        effect->setOpacity(m_busy ? 0.3 : 1.0);
    m_logoPill->setVisible(!m_busy && !m_loadFailed);
    m_taxId->setColorEmpty(!isRucValid());
    m_taxId->setProperty("marked", !isRucValid());
    m_linesStatus->setColorEmpty(m_linesPending);
    m_save->setButtonEnabled(canSave());
}

bool OrgSettingsCard::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonRelease;
    if (press && !m_busy) {
        if (watched == m_logoBox) {
            async::spawn(pickLogo(), QStringLiteral("OrgSettingsCard logo"));
            return true;
        }
        if (watched == m_visualAddress || watched == m_visualAddress->lineEdit()) {
            openLocationDialog();
            return true;
        }
        if (watched == m_linesStatus || watched == m_linesStatus->lineEdit()) {
            openPrinterConfigDialog();
            return true;
        }
    }
    // Placing the cursor in a field counts as a change, as typing does.
    if (event->type() == QEvent::FocusIn && qobject_cast<QLineEdit *>(watched) && watched != m_visualAddress->lineEdit()
        && watched != m_linesStatus->lineEdit())
        onFieldChanged();
    return QFrame::eventFilter(watched, event);
}

QCoro::Task<> OrgSettingsCard::loaded()
{
    if (m_loadDone)
        co_return;
    co_await qCoro(this, &OrgSettingsCard::loadFinished);
}

QCoro::Task<> OrgSettingsCard::loadInitialData()
{
    QPointer<OrgSettingsCard> self(this);
    setBusy(true);
    const ScreenContext context(this);
    const QList<LookupRecord> countries = co_await fetchCountries(context);
    if (!self)
        co_return;
    m_countries = countries;
    const std::optional<OrgSettingsRecord> record = co_await fetchOrganizationSettings(context);
    if (!self)
        co_return;
    // Without the organisation the fields would be empty and a save would
    // send the empty values: the form says so and waits for a retry.
    m_loadFailed = !record;
    if (record) {
        applyOrganizationSettings(*record);
        if (m_countryId) {
            const QList<LookupRecord> cities = co_await fetchCities(context, *m_countryId);
            if (!self)
                co_return;
            m_cities = cities;
        }
    }
    if (POS::isPOSMode && POS::cPosID) {
        const TicketLinesRead lines = co_await fetchPOSPrinterConfig(context, *POS::cPosID);
        if (!self)
            co_return;
        // Saving without knowing the terminal's row would create a second one.
        if (lines.failed)
            m_loadFailed = true;
        if (lines.record)
            applyTicketLines(*lines.record);
    }
    endLoad();
}

void OrgSettingsCard::applyTicketLines(const Json &lines)
{
    m_printerConfigId = json::integer(lines, "id");
    for (int i = 0; i < 8; ++i)
        m_lines[size_t(i)]->setText(json::text(lines, lineKey(i).toLatin1().constData()));
    m_linesStatus->setText(kLinesLoaded);
    m_linesPending = false;
}

void OrgSettingsCard::endLoad()
{
    m_busy = false;
    m_changed = false;
    refresh();
    m_loadDone = true;
    emit loadFinished();
}

void OrgSettingsCard::showLoaded(const std::optional<OrgSettingsRecord> &record, const QList<LookupRecord> &countries,
                                 const QList<LookupRecord> &cities, const std::optional<Json> &ticketLines)
{
    m_busy = true;
    m_countries = countries;
    if (record)
        applyOrganizationSettings(*record);
    m_cities = cities;
    if (ticketLines && POS::isPOSMode)
        applyTicketLines(*ticketLines);
    endLoad();
}

void OrgSettingsCard::applyOrganizationSettings(const OrgSettingsRecord &record)
{
    m_orgId = json::integer(record, "adOrgId");
    m_locationId = json::integer(record, "cLocationId");
    m_countryId = json::integer(record, "countryId");
    m_cityId = json::integer(record, "cityId");
    m_cityName = json::text(record, "cityName");
    m_name->setText(json::text(record, "name"));
    m_taxId->setText(json::text(record, "taxId"));
    m_dv->setText(json::text(record, "dv"));
    m_phone->setText(json::text(record, "phone"));
    m_email->setText(json::text(record, "email"));
    m_address1->setText(json::text(record, "address1"));
    m_visualAddress->setText(json::text(record, "visualAddress"));
}

TicketLines OrgSettingsCard::trimmedLines() const
{
    TicketLines lines;
    for (int i = 0; i < 4; ++i) {
        lines.headers[size_t(i)] = m_lines[size_t(i)]->text().trimmed();
        lines.footers[size_t(i)] = m_lines[size_t(i + 4)]->text().trimmed();
    }
    return lines;
}

QCoro::Task<> OrgSettingsCard::pickLogo()
{
    QPointer<OrgSettingsCard> self(this);
    std::shared_ptr<ImagePicker> picker = m_picker;
    if (!picker)
        co_return;
    const std::optional<QByteArray> bytes = co_await picker->pickImage(this);
    if (!self || !bytes)
        co_return;
    m_logo = *bytes;
    refreshLogo();
    setChanged(true);
}

QCoro::Task<> OrgSettingsCard::save()
{
    if (!canSave())
        co_return;
    QPointer<OrgSettingsCard> self(this);
    const ScreenContext context(this);
    setBusy(true);
    bool success = true;

    // Logo, only when the bytes differ from the current one.
    if (!m_logo.isEmpty() && m_logo != POS::printerLogo.value_or(QByteArray())) {
        const QByteArray bytes = m_logo;
        const bool uploaded = co_await updateOrgLogo(context, bytes);
        if (!self)
            co_return;
        if (uploaded) {
            POS::printerLogo = bytes;
            POS::printerLogoIsCustom = true;
        } else {
            success = false;
            ToastMessage::show(this, tx("errorUploadingLogo"), ToastType::failure);
        }
    }

    OrgSettingsChanges changes;
    changes.orgId = m_orgId;
    changes.name = m_name->text();
    changes.taxId = m_taxId->text();
    changes.dv = m_dv->text();
    changes.phone = m_phone->text();
    changes.email = m_email->text();
    changes.locationId = m_locationId;
    changes.countryId = m_countryId;
    changes.cityId = m_cityId;
    changes.cityName = m_cityName;
    changes.address1 = m_address1->text();
    const bool saved = co_await saveOrganizationSettings(context, changes);
    if (!self)
        co_return;
    success = success && saved;

    const bool posLines = POS::isPOSMode && POS::cPosID.has_value();
    if (posLines && success) {
        const TicketLines lines = trimmedLines();
        const std::optional<qint64> recordId = m_printerConfigId;
        const qint64 posId = *POS::cPosID;
        const PrinterConfigSaveResult result = co_await savePOSPrinterConfig(context, recordId, posId, lines);
        if (!self)
            co_return;
        if (result.createdId)
            m_printerConfigId = result.createdId;
        success = result.success;
    }

    if (success) {
        POS::printerName = m_name->text().trimmed();
        POS::printerTaxId = m_taxId->text().trimmed();
        POS::printerDv = m_dv->text().trimmed();
        POS::printerPhone = m_phone->text().trimmed();
        POS::printerEmail = m_email->text().trimmed();
        if (posLines)
            m_linesStatus->setText(kLinesLoaded);
        const std::optional<OrgSettingsRecord> record = co_await fetchOrganizationSettings(context);
        if (!self)
            co_return;
        if (record)
            applyOrganizationSettings(*record);
    }

    m_busy = false;
    if (success) {
        m_changed = false;
        m_linesPending = false;
    }
    refresh();
    ToastMessage::show(this, tx(success ? "settingsSavedSuccess" : "settingsSaveError"),
                       success ? ToastType::success : ToastType::failure);
    emit saveFinished(success);
}

void OrgSettingsCard::returnDialogFields()
{
    // The dialog's fields go back to the form, which owns them.
    for (TextfieldTheme *f : m_lines) {
        f->setParent(this);
        f->hide();
    }
    m_address1->setParent(this);
    m_address1->hide();
}

void OrgSettingsCard::openPrinterConfigDialog()
{
    if (m_printerDialog)
        return;
    for (int i = 0; i < 8; ++i)
        m_rememberedLines[size_t(i)] = m_lines[size_t(i)]->text();
    QVBoxLayout *column = nullptr;
    QDialog *dialog = editDialog(this, QStringLiteral("printerConfigDialog"), tx("posPrinterConfig"),
                                 QStringLiteral("print"), &column);
    for (TextfieldTheme *f : m_lines) {
        f->setParent(dialog);
        column->addWidget(f);
        f->show();
    }
    const auto [cancel, accept] = addDialogButtons(dialog, column);
    QPointer<OrgSettingsCard> self(this);
    connect(cancel, &QPushButton::clicked, dialog, [this, dialog] {
        for (int i = 0; i < 8; ++i)
            m_lines[size_t(i)]->setText(m_rememberedLines[size_t(i)]);
        dialog->reject();
    });
    connect(accept, &QPushButton::clicked, dialog, [this, dialog] {
        m_linesPending = true;
        m_linesStatus->setText(kLinesPending);
        setChanged(true);
        dialog->accept();
    });
    // Closing it any other way keeps what was typed.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        returnDialogFields();
        dialog->deleteLater();
    });
    m_printerDialog = dialog;
    ModalOverlay::embed(dialog, this, 480);
}

void OrgSettingsCard::openLocationDialog()
{
    if (m_locationDialog)
        return;
    QVBoxLayout *column = nullptr;
    QDialog *dialog
        = editDialog(this, QStringLiteral("locationDialog"), tx("editAddress"), QStringLiteral("location_on"), &column);
    SearchableDropdown::Options searchable;
    searchable.showSearchBox = true;
    m_countryDropdown = new SearchableDropdown(
        std::vector<Json>(m_countries.begin(), m_countries.end()), m_countryId ? Json(*m_countryId) : Json(),
        tx("country"),
        [this](const Json &id) { async::spawn(chooseCountry(id), QStringLiteral("OrgSettingsCard country")); },
        searchable, dialog);
    m_cityDropdown = new SearchableDropdown(
        std::vector<Json>(m_cities.begin(), m_cities.end()), m_cityId ? Json(*m_cityId) : Json(), tx("city"),
        [this](const Json &id) { chooseCity(id); }, searchable, dialog);
    column->addWidget(m_countryDropdown);
    column->addWidget(m_cityDropdown);
    m_address1->setParent(dialog);
    column->addWidget(m_address1);
    m_address1->show();
    const auto [cancel, accept] = addDialogButtons(dialog, column);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(accept, &QPushButton::clicked, dialog, [this, dialog] {
        const QString line = m_address1->text().trimmed();
        m_visualAddress->setText(line.isEmpty() ? tx("addressUpdated") : line);
        setChanged(true);
        dialog->accept();
    });
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        returnDialogFields();
        dialog->deleteLater();
    });
    m_locationDialog = dialog;
    ModalOverlay::embed(dialog, this, 480);
}

QCoro::Task<> OrgSettingsCard::chooseCountry(Json id)
{
    QPointer<OrgSettingsCard> self(this);
    const std::optional<qint64> chosen = json::integer(id);
    m_countryId = chosen;
    m_cityId.reset();
    m_cityName.clear();
    m_cities.clear();
    if (m_cityDropdown) {
        m_cityDropdown->setItems({});
        m_cityDropdown->setSelectedValue(Json());
    }
    if (m_countryDropdown)
        m_countryDropdown->setSelectedValue(json::intOrNull(chosen));
    setChanged(true);
    if (!chosen)
        co_return;
    const ScreenContext context(this);
    const qint64 countryId = *chosen;
    const QList<LookupRecord> cities = co_await fetchCities(context, countryId);
    // An answer for a country that is no longer chosen is dropped.
    if (!self || m_countryId != chosen)
        co_return;
    m_cities = cities;
    if (m_cityDropdown)
        m_cityDropdown->setItems(std::vector<Json>(m_cities.begin(), m_cities.end()));
}

void OrgSettingsCard::chooseCity(Json id)
{
    m_cityId = json::integer(id);
    m_cityName.clear();
    for (const LookupRecord &city : std::as_const(m_cities))
        if (m_cityId && json::integer(city, "id") == m_cityId) {
            m_cityName = json::text(city, "name");
            break;
        }
    if (m_cityDropdown)
        m_cityDropdown->setSelectedValue(m_cityId ? Json(*m_cityId) : Json());
    setChanged(true);
}
