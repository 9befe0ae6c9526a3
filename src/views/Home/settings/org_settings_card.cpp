/*
 * Shows the organisation form and passes what the user does to OrgSettingsState, which holds the
 * loaded data and the busy and failed flags and answers through signals. Loaded records are
 * written into the fields, and a change of state leads to refresh(), which derives visibility,
 * marks and the save button from it. The address line and the eight ticket lines belong to the
 * form and are only lent to the two dialogs, so save() reads the same widgets whether or not a
 * dialog was opened. The logo goes its own way: picked bytes are given to the state and drawn from
 * there.
 */
#include "views/Home/settings/org_settings_card.h"

#include "API/pos.h"
#include "platform/async.h"
#include "platform/json_read.h"
#include "shared/icons/icon.h"
#include "shared/localization/localization.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/logo_plate.h"
#include "shared/widgets/press_shrink.h"
#include "shared/widgets/read_retry.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/widget_theme.h"
#include "views/Home/settings/pos_printer_service.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Card width in pixels from which two fields share a line.
constexpr int kPairWidth = 520;

// The label stays empty here, because retranslate() sets it and sets it again when the language
// changes.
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

// Indexes 0 to 3 are the header lines and 4 to 7 the footer lines, each numbered from 1: index 5
// gives 5 % 4 + 1 = 2, so "Footer2".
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

// The buttons come back unconnected, since cancelling differs: the printer dialog puts the old
// lines back first, the address dialog only rejects.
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

// With startLoad false nothing is fetched, and the form waits for showLoaded or a later load.
OrgSettingsCard::OrgSettingsCard(QWidget *parent, bool startLoad)
    : QFrame(parent)
    , m_state(new OrgSettingsState(ScreenContext(this), this))
    , m_picker(defaultImagePicker())
{
    setObjectName(QStringLiteral("orgSettingsCard"));
    setProperty("role", "card");
    setMaximumWidth(560);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 20);
    column->setSpacing(12);

    m_progress = new QProgressBar(this);
    // An empty range makes the bar run without a percentage, as the length of a load is unknown.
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
        // A load or save already under way must end first, so the click does nothing until then.
        if (!m_state->isBusy())
            async::spawn(m_state->load(), QStringLiteral("OrgSettingsCard load"));
    });
    // Gets a test that holds only after a failed load with nothing running, and the action that
    // loads again.
    m_readRetry = new ReadRetry(
        this, [this] { return m_state->loadFailed() && !m_state->isBusy(); },
        [this] { async::spawn(m_state->load(), QStringLiteral("OrgSettingsCard load")); });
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
    // A QFrame has no clicked signal, so eventFilter picks up the mouse release instead.
    m_logoBox->installEventFilter(this);
    auto *logoLayout = new QGridLayout(m_logoBox);
    logoLayout->setContentsMargins(8, 8, 8, 8);
    m_logoImage = new QLabel(m_logoBox);
    m_logoImage->setObjectName(QStringLiteral("logoImage"));
    m_logoImage->setAlignment(Qt::AlignCenter);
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
    // Shares the grid cell of the image, so it lies over the picture's bottom right corner.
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
    // layoutPairs places these by their position in the list, so this order is the order on
    // screen.
    m_pairs = {{m_name, m_taxId}, {m_dv, m_phone}};
    column->addLayout(m_pairGrid);
    column->addWidget(m_email);

    m_visualAddress = singleLineField(this, QStringLiteral("orgShownAddress"), InputType::Text, true);
    m_visualAddress->installEventFilter(this);
    // Mouse events go to the inner line edit when it is hit, so it is watched as well as the field
    // around it.
    m_visualAddress->lineEdit()->installEventFilter(this);
    column->addWidget(m_visualAddress);
    // Said under the address while a save would leave it as the server has it.
    m_addressNotice = new QLabel(this);
    m_addressNotice->setObjectName(QStringLiteral("orgAddressUnread"));
    m_addressNotice->setWordWrap(true);
    m_addressNotice->hide();
    column->addWidget(m_addressNotice);

    m_linesStatus = singleLineField(this, QStringLiteral("orgTicketLines"), InputType::Text, true);
    m_linesStatus->installEventFilter(this);
    m_linesStatus->lineEdit()->installEventFilter(this);
    // The mode is read once, when the form is built; refresh() does not change this visibility.
    m_linesStatus->setVisible(POS::isPOSMode);
    column->addWidget(m_linesStatus);

    // Fields that live in the dialogs; the form owns them between openings.
    m_address1 = singleLineField(this, QStringLiteral("orgAddress1"));
    m_address1->hide();
    // The first four are header lines, the last four footer lines; lineKey, trimmedLines and
    // retranslate rely on that split.
    for (int i = 0; i < 8; ++i) {
        m_lines[size_t(i)] = singleLineField(this, QStringLiteral("ticketLine%1").arg(i));
        m_lines[size_t(i)]->hide();
    }

    m_save = new ButtonPrimary(
        QString(), [this] { async::spawn(save(), QStringLiteral("OrgSettingsCard save")); }, this);
    m_save->setObjectName(QStringLiteral("saveOrgSettings"));
    column->addWidget(m_save);
    // Both give way under the finger; the logo box only when a tap picks.
    m_logoShrink = PressShrink::attach(m_logoBox, 0.92, [this] { return !m_state->isBusy(); });
    m_saveShrink = PressShrink::attach(m_save, 0.95);

    // The mark on this field and the state of the save button both depend on its text, so they
    // follow each keystroke.
    connect(m_taxId->lineEdit(), &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_state, &OrgSettingsState::changed, this, [this] { refresh(); });
    connect(m_state, &OrgSettingsState::recordLoaded, this,
            [this](const OrgSettingsRecord &record) { applyOrganizationSettings(record); });
    connect(m_state, &OrgSettingsState::ticketLinesLoaded, this, [this](const Json &lines) { applyTicketLines(lines); });
    // Cities can also arrive while the address dialog is closed; the next opening then reads them
    // from cities() itself.
    connect(m_state, &OrgSettingsState::citiesLoaded, this, [this] {
        if (m_cityDropdown)
            m_cityDropdown->setItems(std::vector<Json>(cities().begin(), cities().end()));
    });
    connect(m_state, &OrgSettingsState::loadFinished, this, &OrgSettingsCard::loadFinished);
    // The save says its outcome itself, also when the form is gone by then.
    connect(m_state, &OrgSettingsState::saveFinished, this, &OrgSettingsCard::saveFinished);
    followThemeAndLanguage(this, [this] {
        retranslate();
        refreshLogo();
    });
    retranslate();
    layoutPairs();
    addFieldListeners();
    // refresh() may draw a dimmed copy of m_logoPicture, so the picture is made before it runs.
    refreshLogo();
    refresh();
    // Last of all, so that fields and connections are in place before the load can report
    // anything.
    if (startLoad)
        async::spawn(m_state->load(), QStringLiteral("OrgSettingsCard load"));
}

// An open dialog is shown over the window rather than within the card's layout, so the card takes
// it down when it goes.
OrgSettingsCard::~OrgSettingsCard()
{
    if (m_printerDialog)
        m_printerDialog->deleteLater();
    if (m_locationDialog)
        m_locationDialog->deleteLater();
}

// Only asks for something other than blanks; the form of the number is not checked here.
bool OrgSettingsCard::isRucValid() const { return !m_taxId->text().trimmed().isEmpty(); }

bool OrgSettingsCard::canSave() const { return m_state->canSave(m_taxId->text()); }

qreal OrgSettingsCard::logoBoxScale() const { return m_logoShrink->scale(); }

qreal OrgSettingsCard::saveButtonScale() const { return m_saveShrink->scale(); }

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
    m_addressNotice->setText(tx("orgAddressUnread"));
    m_retry->setText(tx("retry"));
}

// Works out the picture for the current logo and theme and keeps it in m_logoPicture at full
// strength; showLogoPicture then decides whether it appears dimmed.
void OrgSettingsCard::refreshLogo()
{
    const WidgetTheme &theme = WidgetTheme::current();
    QPixmap pixmap;
    // Bytes that do not decode as an image count as no logo, so the shop icon appears instead of
    // an empty box.
    const bool hasPicture = !logo().isEmpty() && pixmap.loadFromData(logo());
    const QString plate = hasPicture ? QStringLiteral(" ") + logoPlateStyle() : QString();
    m_logoBox->setStyleSheet(QStringLiteral("QFrame#logoBox { border: 1px solid %1; border-radius: 12px;%2 }")
                                 .arg(theme.divider.name(), plate));
    m_logoPill->setStyleSheet(QStringLiteral("QFrame#logoPill { background: %1; border-radius: 10px; }"
                                             " QFrame#logoPill QLabel { color: %2; }")
                                  .arg(theme.primary.name(), theme.onPrimary.name()));
    m_logoPillIcon->setPixmap(icons::pixmap(QStringLiteral("photo_camera"), theme.onPrimary, 16, devicePixelRatioF()));
    if (hasPicture) {
        // The 16 are the box's upper and lower margins of 8. A box 140 high gives h = 124 and a
        // limit of 372 by 124: a square logo becomes 124 by 124, while a banner five times as wide
        // as high is held by the width and ends about 74 high.
        const int h = qMax(80, m_logoBox->height() - 16);
        m_logoPicture = pixmap.scaled(h * 3, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else {
        m_logoPicture
            = icons::pixmap(QStringLiteral("storefront"), withOpacity(theme.onSurface, 0.6), 56, devicePixelRatioF());
    }
    showLogoPicture();
}

void OrgSettingsCard::showLogoPicture()
{
    // Dimmed to 30 % while a load or save runs, in the picture itself: an
    // opacity effect on the image would lie inside the box's press effect,
    // and Qt draws no effect inside another.
    m_logoDimmed = m_state->isBusy();
    if (!m_logoDimmed) {
        m_logoImage->setPixmap(m_logoPicture);
        return;
    }
    QPixmap dimmed(m_logoPicture.size());
    // size() counts device pixels, so the copy needs the same ratio; without it the dimmed logo
    // would appear twice as large on a screen with ratio 2.
    dimmed.setDevicePixelRatio(m_logoPicture.devicePixelRatio());
    dimmed.fill(Qt::transparent);
    QPainter painter(&dimmed);
    painter.setOpacity(0.3);
    painter.drawPixmap(0, 0, m_logoPicture);
    // The painter has to let go of the pixmap before the label takes it.
    painter.end();
    m_logoImage->setPixmap(dimmed);
}

// Places the two pairs anew for the current width. Side by side, pair i takes row i; stacked, it
// takes rows 2i and 2i + 1 across both columns, so the second pair lands in rows 2 and 3.
void OrgSettingsCard::layoutPairs()
{
    const bool wide = width() >= kPairWidth;
    for (int i = 0; i < m_pairs.size(); ++i) {
        // Taken out first, as a widget must not sit in two cells. On the first call the widgets
        // are not in the grid yet, and removing them does nothing.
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
    // The 40 are the side margins of 20 each. At the card's full 560 px this gives 520 / 3 = 173;
    // at 340 px and below the floor of 100 holds. It replaces the minimum height set in the
    // constructor.
    m_logoBox->setFixedHeight(qMax(100, (width() - 40) / 3));
}

void OrgSettingsCard::addFieldListeners()
{
    // The fields lent to the dialogs are included. The shown address and the ticket line status
    // are left out, because the code writes them and the user cannot type there.
    QList<TextfieldTheme *> listened{m_name, m_taxId, m_dv, m_phone, m_email, m_address1};
    for (TextfieldTheme *f : m_lines)
        listened << f;
    for (TextfieldTheme *f : listened) {
        QLineEdit *edit = f->lineEdit();
        // A text change, a cursor move or a new selection all count.
        connect(edit, &QLineEdit::textChanged, this, [this] { m_state->markChanged(); });
        connect(edit, &QLineEdit::cursorPositionChanged, this, [this] { m_state->markChanged(); });
        connect(edit, &QLineEdit::selectionChanged, this, [this] { m_state->markChanged(); });
        // Brings the focus events to eventFilter, where entering a field is counted too.
        edit->installEventFilter(this);
    }
}

// Derives the look of the form from the state and the tax number alone, so it can run at any time
// and in any number. It leaves the contents of the input fields as they are; of the texts, only
// the ticket line status is rewritten.
void OrgSettingsCard::refresh()
{
    const bool busy = m_state->isBusy();
    const bool failed = m_state->loadFailed();
    m_progress->setVisible(busy);
    m_failureBox->setVisible(failed);
    m_failureText->setStyleSheet(QStringLiteral("color: %1;").arg(WidgetTheme::current().error.name()));
    // After a failed load the failure box already speaks for the whole form, so the address notice
    // stays away.
    m_addressNotice->setVisible(m_state->addressUnread() && !failed);
    m_addressNotice->setStyleSheet(QStringLiteral("color: %1;").arg(WidgetTheme::current().error.name()));
    m_retry->setEnabled(!busy);
    for (TextfieldTheme *f : {m_name, m_taxId, m_dv, m_phone, m_email, m_visualAddress, m_linesStatus})
        f->setEnabled(!failed);
    m_logoBox->setEnabled(!failed);
    // m_logoDimmed remembers how the logo was last drawn, so it is repainted only when the busy
    // state flips and not at each keystroke.
    if (busy != m_logoDimmed)
        showLogoPicture();
    m_logoPill->setVisible(!busy && !failed);
    m_taxId->setColorEmpty(!isRucValid());
    m_taxId->setProperty("marked", !isRucValid());
    if (m_linesStatus->text() != m_state->ticketLinesStatus())
        m_linesStatus->setText(m_state->ticketLinesStatus());
    m_linesStatus->setColorEmpty(m_state->ticketLinesPending());
    m_save->setButtonEnabled(canSave());
}

// Turns clicks on the logo box and on the two read-only fields into actions, and reports focus in
// the editable fields as a change. While the state is busy, clicks open nothing and take their
// normal way.
bool OrgSettingsCard::eventFilter(QObject *watched, QEvent *event)
{
    // Despite its name this is the release of the button, so the action starts when the click
    // ends.
    const bool press = event->type() == QEvent::MouseButtonRelease;
    if (press && !m_state->isBusy()) {
        // A press dragged off the box and let go there picks nothing.
        if (watched == m_logoBox
            && m_logoBox->rect().contains(
                m_logoBox->mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition()).toPoint())) {
            async::spawn(pickLogo(), QStringLiteral("OrgSettingsCard logo"));
            return true;
        }
        // The release may reach the field or the line edit inside it, so both are compared.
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
        m_state->markChanged();
    return QFrame::eventFilter(watched, event);
}

// Lets a caller wait for the first load. When it is already done the signal will not come for it
// any more, and waiting would hang, so it returns at once.
QCoro::Task<> OrgSettingsCard::loaded()
{
    if (m_state->loadDone())
        co_return;
    co_await qCoro(this, &OrgSettingsCard::loadFinished);
}

void OrgSettingsCard::applyTicketLines(const Json &lines)
{
    // The temporary byte array lives until the end of the statement, so the key pointer is valid
    // during the call.
    for (int i = 0; i < 8; ++i)
        m_lines[size_t(i)]->setText(json::text(lines, lineKey(i).toLatin1().constData()));
}

// Gives the data to the state and touches no field itself; the handlers connected in the
// constructor fill the form.
void OrgSettingsCard::showLoaded(const std::optional<OrgSettingsRecord> &record, const QList<LookupRecord> &countries,
                                 const QList<LookupRecord> &cities, const std::optional<Json> &ticketLines)
{
    m_state->showLoaded(record, countries, cities, ticketLines);
}

// The shown address and the editable address line are separate values. save() sends only address1;
// the shown one is for display.
void OrgSettingsCard::applyOrganizationSettings(const OrgSettingsRecord &record)
{
    m_name->setText(json::text(record, "name"));
    m_taxId->setText(json::text(record, "taxId"));
    m_dv->setText(json::text(record, "dv"));
    m_phone->setText(json::text(record, "phone"));
    m_email->setText(json::text(record, "email"));
    m_address1->setText(json::text(record, "address1"));
    m_visualAddress->setText(json::text(record, "visualAddress"));
}

// Splits the eight fields into two groups of four: for i = 1, field 1 becomes the second header
// and field 5 the second footer. Only these lines are trimmed here; save() passes the other fields
// as typed.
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
    // Holding its own share keeps the picker alive while it waits, even if the card is destroyed.
    std::shared_ptr<ImagePicker> picker = m_picker;
    if (!picker)
        co_return;
    const std::optional<QByteArray> bytes = co_await picker->pickImage(this);
    // Without a picked file the present logo stays as it is.
    if (!self || !bytes)
        co_return;
    m_state->setLogo(*bytes);
    refreshLogo();
}

QCoro::Task<> OrgSettingsCard::save()
{
    // Checked again here, since save() can be called without going through the button.
    if (!canSave())
        co_return;
    // All texts are copied before the first wait, so typing during the save does not alter what is
    // being saved.
    OrgSettingsTyped typed;
    typed.name = m_name->text();
    typed.taxId = m_taxId->text();
    typed.dv = m_dv->text();
    typed.phone = m_phone->text();
    typed.email = m_email->text();
    typed.address1 = m_address1->text();
    typed.lines = trimmedLines();
    // Nothing of the card is used after this wait, so it may be gone by the time the save ends.
    co_await m_state->save(std::move(typed));
}

// Takes back all nine fields whichever dialog closed. It must run before the dialog is destroyed,
// because a dialog deletes its children and would take the fields along.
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
    // One dialog at a time: another click while it is open changes nothing, and above all does not
    // overwrite the remembered lines.
    if (m_printerDialog)
        return;
    // Typing in the dialog alters the form's own fields directly, so the old texts are kept for
    // Cancel.
    for (int i = 0; i < 8; ++i)
        m_rememberedLines[size_t(i)] = m_lines[size_t(i)]->text();
    QVBoxLayout *column = nullptr;
    QDialog *dialog = editDialog(this, QStringLiteral("printerConfigDialog"), tx("posPrinterConfig"),
                                 QStringLiteral("print"), &column);
    for (TextfieldTheme *f : m_lines) {
        f->setParent(dialog);
        column->addWidget(f);
        // setParent hides a widget, so each field has to be shown again in its new place.
        f->show();
    }
    const auto [cancel, accept] = addDialogButtons(dialog, column);
    QPointer<OrgSettingsCard> self(this);
    connect(cancel, &QPushButton::clicked, dialog, [this, dialog] {
        // Restored before the dialog is rejected, while the fields are still with it.
        for (int i = 0; i < 8; ++i)
            m_lines[size_t(i)]->setText(m_rememberedLines[size_t(i)]);
        dialog->reject();
    });
    connect(accept, &QPushButton::clicked, dialog, [this, dialog] {
        // Accepting does not save the lines here; it marks them as pending, and save() later reads
        // them from the same fields.
        m_state->markTicketLinesPending();
        dialog->accept();
    });
    // Closing it any other way keeps what was typed.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        // The fields go home first and only then is the dialog scheduled for deletion.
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
    // Built anew at each opening from what the state holds now, with an empty value when no
    // country is chosen.
    m_countryDropdown = new SearchableDropdown(
        std::vector<Json>(countries().begin(), countries().end()), countryId() ? Json(*countryId()) : Json(),
        tx("country"),
        [this](const Json &id) { async::spawn(chooseCountry(id), QStringLiteral("OrgSettingsCard country")); },
        searchable, dialog);
    m_cityDropdown = new SearchableDropdown(
        std::vector<Json>(cities().begin(), cities().end()), cityId() ? Json(*cityId()) : Json(), tx("city"),
        [this](const Json &id) { chooseCity(id); }, searchable, dialog);
    column->addWidget(m_countryDropdown);
    column->addWidget(m_cityDropdown);
    // Lent for as long as the dialog is open; the finished handler brings it back.
    m_address1->setParent(dialog);
    column->addWidget(m_address1);
    m_address1->show();
    const auto [cancel, accept] = addDialogButtons(dialog, column);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(accept, &QPushButton::clicked, dialog, [this, dialog] {
        const QString line = m_address1->text().trimmed();
        // The shown address follows the typed line without outer blanks. If that line is blank, a
        // general notice stands there, as the country or city may still have been changed.
        m_visualAddress->setText(line.isEmpty() ? tx("addressUpdated") : line);
        m_state->acceptAddress();
        dialog->accept();
    });
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        returnDialogFields();
        dialog->deleteLater();
    });
    m_locationDialog = dialog;
    ModalOverlay::embed(dialog, this, 480);
}

// Takes the id by value, because a reference to the dropdown's value might not outlive the wait.
QCoro::Task<> OrgSettingsCard::chooseCountry(Json id)
{
    const std::optional<qint64> chosen = json::integer(id);
    if (m_cityDropdown) {
        // The listed cities belong to the previous country, so they and the selection go at once
        // and none can be picked while the new ones are fetched.
        m_cityDropdown->setItems({});
        m_cityDropdown->setSelectedValue(Json());
    }
    if (m_countryDropdown)
        m_countryDropdown->setSelectedValue(json::intOrNull(chosen));
    // The cities arrive through citiesLoaded, unless another country was chosen meanwhile.
    co_await m_state->chooseCountry(chosen);
}

void OrgSettingsCard::chooseCity(Json id)
{
    m_state->chooseCity(json::integer(id));
    // The selection is read back from the state instead of the argument, so the dropdown shows
    // what the state has kept, or nothing.
    if (m_cityDropdown)
        m_cityDropdown->setSelectedValue(cityId() ? Json(*cityId()) : Json());
}
