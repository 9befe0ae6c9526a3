#pragma once
// The window of a start that another running copy of the program refused
// (same preferences file or record store): it says the program is already
// open on this computer account, and the start ends when it closes. Shown
// before the localisation is ready, it reads its texts as the start-up
// screen does: English on an English system, Spanish otherwise.
#include <QLocale>
#include <QMessageBox>

class AlreadyOpenMessage : public QMessageBox
{
    Q_OBJECT
public:
    explicit AlreadyOpenMessage(const QLocale &locale = QLocale::system(), QWidget *parent = nullptr);

    QPushButton *closeButton() const { return m_close; }

private:
    QPushButton *m_close = nullptr;
};
