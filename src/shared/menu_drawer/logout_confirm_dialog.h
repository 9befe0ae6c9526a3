#pragma once
// The yes/no question before a log-out. Accepted means yes; every other way
// of closing it means no.
#include <QDialog>

class QPushButton;

class LogoutConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LogoutConfirmDialog(QWidget *parent = nullptr);

    QPushButton *noButton() const { return m_no; }
    QPushButton *yesButton() const { return m_yes; }

private:
    QPushButton *m_no;
    QPushButton *m_yes;
};
