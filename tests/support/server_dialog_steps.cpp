/*
 * Puts the address and terminal in force into the stored preferences, opens the server dialog on a
 * real LoginPage, clicks its confirm button and gives back the text of the confirmation that
 * follows.
 */
#include "support/server_dialog_steps.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "platform/preferences.h"
#include "shared/widgets/modal_overlay.h"
#include "views/Auth/login_page.h"

#include <QLabel>
#include <QToolButton>
#include <QtTest>

namespace steps {

QString confirmServerDialogUnchanged()
{
    Preferences &prefs = Preferences::instance();
    // With none in force, empty text overwrites what was stored before.
    prefs.setString(QStringLiteral("baseURL"), EndPoints::baseURL.value_or(QString()));
    prefs.setString(QStringLiteral("cPosID"), POS::cPosID ? QString::number(*POS::cPosID) : QString());
    LoginPage login;
    login.resize(1000, 720);
    login.show();
    ModalOverlay *dialog = login._showBaseURLDialog();
    QTest::mouseClick(dialog->findChild<QToolButton *>(QStringLiteral("serverConfirm")), Qt::LeftButton);
    const bool confirmed
        = QTest::qWaitFor([&] { return login.findChild<ModalOverlay *>(QStringLiteral("serverSavedDialog")); }, 5000);
    auto *text = login.findChild<QLabel *>(QStringLiteral("serverSavedText"));
    if (!confirmed || !text) {
        // qFail records the failure but does not leave the function, so the return must follow
        // before text is used.
        QTest::qFail("The server dialog's confirmation did not show", __FILE__, __LINE__);
        return {};
    }
    return text->text();
}

} // namespace steps
