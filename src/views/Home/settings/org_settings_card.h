#pragma once
// The organisation form: logo, name, tax id with its check digit, phone,
// e-mail and address, and in point-of-sale mode the terminal's four header
// and four footer ticket lines. A save writes what was typed and updates the
// ticket data of POS, so the next ticket carries it without a new sign-in;
// it goes on to its end when the form is left (OrgSettingsSave).
#include "views/Home/settings/image_picker.h"
#include "shared/widgets/searchable_dropdown.h"
#include "views/Home/settings/org_settings_state.h"

#include <QByteArray>
#include <QDialog>
#include <QFrame>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>

class ButtonPrimary;
class PressShrink;
class QLabel;
class QPushButton;
class QProgressBar;
class ReadRetry;
class TextfieldTheme;

class OrgSettingsCard : public QFrame
{
    Q_OBJECT
public:
    // Without `startLoad` nothing is read; showLoaded() fills the form (previews).
    explicit OrgSettingsCard(QWidget *parent = nullptr, bool startLoad = true);
    ~OrgSettingsCard() override;

    void setImagePicker(std::shared_ptr<ImagePicker> picker) { m_picker = std::move(picker); }

    // State, for the page and for tests.
    const OrgSettingsState *state() const { return m_state; }
    bool isBusy() const { return m_state->isBusy(); }
    // The organisation could not be read: the form says so, offers a retry
    // and cannot be saved (it would send empty values) until it loads.
    bool loadFailed() const { return m_state->loadFailed(); }
    QWidget *loadFailureBox() const { return m_failureBox; }
    // Shown while the address could not be read and was not entered again.
    QLabel *addressNotice() const { return m_addressNotice; }
    QPushButton *retryButton() const { return m_retry; }
    // Reads a failed organisation again while the card is shown.
    ReadRetry *readRetry() const { return m_readRetry; }
    bool isChanged() const { return m_state->isChanged(); }
    bool canSave() const;
    bool isRucValid() const;
    bool ticketLinesPending() const { return m_state->ticketLinesPending(); }
    QString ticketLinesStatus() const;
    std::optional<qint64> countryId() const { return m_state->countryId(); }
    std::optional<qint64> cityId() const { return m_state->cityId(); }
    QString cityName() const { return m_state->cityName(); }
    const QList<LookupRecord> &countries() const { return m_state->countries(); }
    const QList<LookupRecord> &cities() const { return m_state->cities(); }
    QByteArray logo() const { return m_state->logo(); }
    std::optional<qint64> printerConfigId() const { return m_state->printerConfigId(); }

    // The fields.
    TextfieldTheme *nameField() const { return m_name; }
    TextfieldTheme *taxIdField() const { return m_taxId; }
    TextfieldTheme *dvField() const { return m_dv; }
    TextfieldTheme *phoneField() const { return m_phone; }
    TextfieldTheme *emailField() const { return m_email; }
    TextfieldTheme *addressField() const { return m_address1; }
    TextfieldTheme *shownAddressField() const { return m_visualAddress; }
    TextfieldTheme *ticketLinesField() const { return m_linesStatus; }
    // Headers 1..4 then footers 1..4.
    TextfieldTheme *lineField(int index) const { return m_lines[size_t(index)]; }
    ButtonPrimary *saveButton() const { return m_save; }
    QWidget *logoBox() const { return m_logoBox; }
    // How small the logo box and the save button are drawn now (1 at rest).
    qreal logoBoxScale() const;
    qreal saveButtonScale() const;

    // The actions behind the taps.
    QCoro::Task<> pickLogo();
    QCoro::Task<> save();
    // Open the dialogs (non-blocking); the open dialog is reachable below.
    void openPrinterConfigDialog();
    void openLocationDialog();
    QDialog *printerConfigDialog() const { return m_printerDialog; }
    QDialog *locationDialog() const { return m_locationDialog; }
    SearchableDropdown *countryDropdown() const { return m_countryDropdown; }
    SearchableDropdown *cityDropdown() const { return m_cityDropdown; }
    // What the address dialog's lists do on a choice.
    QCoro::Task<> chooseCountry(Json id);
    void chooseCity(Json id);
    // Puts loaded values in the form and ends the busy start.
    void showLoaded(const std::optional<OrgSettingsRecord> &record, const QList<LookupRecord> &countries,
                    const QList<LookupRecord> &cities, const std::optional<Json> &ticketLines);
    // Resolves when the start-up load has ended.
    QCoro::Task<> loaded();

signals:
    void loadFinished();
    void saveFinished(bool success);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyOrganizationSettings(const OrgSettingsRecord &record);
    void applyTicketLines(const Json &lines);
    void addFieldListeners();
    void refresh();
    void retranslate();
    void refreshLogo();
    void showLogoPicture();
    void layoutPairs();
    void returnDialogFields();
    TicketLines trimmedLines() const;

    OrgSettingsState *m_state;
    std::shared_ptr<ImagePicker> m_picker;
    std::array<QString, 8> m_rememberedLines;

    // Widgets.
    QProgressBar *m_progress;
    QWidget *m_failureBox;
    QLabel *m_failureText;
    QPushButton *m_retry;
    ReadRetry *m_readRetry = nullptr;
    QLabel *m_logoTitle;
    QWidget *m_logoBox;
    QLabel *m_logoImage;
    QPixmap m_logoPicture;
    bool m_logoDimmed = false;
    QFrame *m_logoPill;
    QLabel *m_logoPillIcon;
    QLabel *m_logoPillText;
    TextfieldTheme *m_name;
    TextfieldTheme *m_taxId;
    TextfieldTheme *m_dv;
    TextfieldTheme *m_phone;
    TextfieldTheme *m_email;
    TextfieldTheme *m_visualAddress;
    QLabel *m_addressNotice;
    TextfieldTheme *m_linesStatus;
    TextfieldTheme *m_address1;
    std::array<TextfieldTheme *, 8> m_lines{};
    QList<QPair<QWidget *, QWidget *>> m_pairs;
    class QGridLayout *m_pairGrid;
    ButtonPrimary *m_save;
    PressShrink *m_logoShrink;
    PressShrink *m_saveShrink;
    QPointer<QDialog> m_printerDialog;
    QPointer<QDialog> m_locationDialog;
    QPointer<SearchableDropdown> m_countryDropdown;
    QPointer<SearchableDropdown> m_cityDropdown;
};
