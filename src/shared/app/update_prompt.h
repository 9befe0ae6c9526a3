#pragma once
// The update prompt over every screen. The checker asks the operating
// system's application store for a newer release; the desktop has none, so
// the prompt stays hidden there. CustomUpgradeAlert is the dialog shown when
// a checker does report one.
#include <QDialog>
#include <QString>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

struct AvailableUpdate
{
    QString title;
    QString message;
    QString releaseNotes;
    QString updateText;
    QString laterText;
    bool required = false; // the installed version is below the release's minimum
};

class UpdateChecker
{
public:
    virtual ~UpdateChecker() = default;
    // A newer release, in the texts of `languageCode`, or nothing.
    virtual QCoro::Task<std::optional<AvailableUpdate>> check(QString languageCode) = 0;
    // Sends the user to the store.
    virtual void openStore() {}
};

// The desktop store: never any release.
class StoreUpdateChecker : public UpdateChecker
{
public:
    QCoro::Task<std::optional<AvailableUpdate>> check(QString languageCode) override;
};

class CustomUpgradeAlert : public QDialog
{
    Q_OBJECT
public:
    CustomUpgradeAlert(const AvailableUpdate &update, UpdateChecker *checker, QWidget *parent = nullptr);
    // "-usted" becomes ", usted", then every two blanks become one.
    static QString cleanMessage(QString message);
    bool hasLaterButton() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_required;
};

// Runs the checker for the current language and, when it reports a release,
// shows the alert over the navigator.
QCoro::Task<> runUpdatePrompt(std::shared_ptr<UpdateChecker> checker);
