#pragma once
// The yes/no question before a customer is written to the server.
#include <QDialog>
#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;

class BPartnerConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    BPartnerConfirmDialog(const QString &title, const QString &text, QWidget *parent);
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Opens the dialog over `parent` and gives true only for Confirm.
    static QCoro::Task<bool> ask(QWidget *parent, QString title, QString text);

private:
    QPushButton *m_confirm;
    QPushButton *m_cancel;
};
