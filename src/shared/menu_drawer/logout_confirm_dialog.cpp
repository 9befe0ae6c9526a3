/*
 * Fills the shared question card with the log-out texts and names its buttons.
 */
#include "shared/menu_drawer/logout_confirm_dialog.h"

#include "shared/localization/localization.h"

#include <QPushButton>

LogoutConfirmDialog::LogoutConfirmDialog(QWidget *parent)
    : QuestionCard(Question{tx("confirmLogout"), tx("logoutMessage"), tx("no"), tx("yes"), {}}, parent)
{
    setObjectName(QStringLiteral("logoutConfirmDialog"));
    noButton()->setObjectName(QStringLiteral("logoutNo"));
    yesButton()->setObjectName(QStringLiteral("logoutYes"));
}

// Clicking the button lets closing take the same path as a No.
void LogoutConfirmDialog::reject() { noButton()->click(); }
