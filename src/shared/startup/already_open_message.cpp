/*
 * Builds a message box with a single button, its texts taken through StartupApp so that no
 * installed localisation is needed.
 */
#include "shared/startup/already_open_message.h"

#include "shared/app/app_info.h"
#include "shared/startup/startup_app.h"

#include <QPushButton>

AlreadyOpenMessage::AlreadyOpenMessage(const QLocale &locale, QWidget *parent)
    : QMessageBox(parent)
{
    setObjectName(QStringLiteral("alreadyOpenMessage"));
    setWindowTitle(appinfo::title());
    setIcon(QMessageBox::Information);
    setText(StartupApp::screenText(QStringLiteral("alreadyOpen"), locale));
    m_close = addButton(StartupApp::screenText(QStringLiteral("close"), locale), QMessageBox::AcceptRole);
    m_close->setObjectName(QStringLiteral("alreadyOpenClose"));
    setDefaultButton(m_close);
    // Escape and the window's close control count as pressing this button.
    setEscapeButton(m_close);
}
