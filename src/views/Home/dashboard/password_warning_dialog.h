#pragma once
// The warning shown on the dashboard when the typed password equals the typed
// user name. It offers to change the password at once (the password page of
// the settings, through the routes); neither a click beside it nor Escape
// closes it, but the end of its session does.
#include <QDialog>

class QLabel;
class QPushButton;
class ButtonPrimary;

class PasswordWarningDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PasswordWarningDialog(QWidget *parent = nullptr);

    // Shows the dialog over `context`'s window; returns at once.
    static PasswordWarningDialog *show(QWidget *context);

    ButtonPrimary *changeButton() const { return m_change; }
    QPushButton *laterButton() const { return m_later; }

    void reject() override; // the back action does not close it

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ButtonPrimary *m_change;
    QPushButton *m_later;
};

// The check run after the dashboard's first frame: the trimmed user name is
// not empty and equals the trimmed password.
bool passwordEqualsUserName(const QString &userName, const QString &password);
