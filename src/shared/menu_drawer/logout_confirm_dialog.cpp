#include "shared/menu_drawer/logout_confirm_dialog.h"

#include "shared/localization/localization.h"
#include "theme/app_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

LogoutConfirmDialog::LogoutConfirmDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("logoutConfirmDialog"));
    setWindowTitle(tx("confirmLogout"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(14);
    auto *title = new QLabel(tx("confirmLogout"), this);
    title->setProperty("role", "title");
    title->setFont(AppTheme::font(13, QFont::DemiBold));
    auto *message = new QLabel(tx("logoutMessage"), this);
    message->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(message);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_no = new QPushButton(tx("no"), this);
    m_no->setObjectName(QStringLiteral("logoutNo"));
    m_no->setProperty("flat", true);
    m_yes = new QPushButton(tx("yes"), this);
    m_yes->setObjectName(QStringLiteral("logoutYes"));
    m_yes->setDefault(true);
    buttons->addWidget(m_no);
    buttons->addWidget(m_yes);
    layout->addLayout(buttons);
    connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(340);
}
