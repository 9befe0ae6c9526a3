/*
 * Wraps the shared question dialog, supplying translated button labels.
 */
#include "views/Home/bpartner/bpartner_confirm_dialog.h"

#include "shared/localization/localization.h"
#include "shared/widgets/question_dialog.h"

namespace BPartnerConfirmDialog {

QCoro::Task<bool> ask(QWidget *parent, QString title, QString text)
{
    // Not a coroutine itself: labels are translated at the call, before the caller awaits.
    return askQuestion(parent, Question{title, text, tx(QStringLiteral("cancel")), tx(QStringLiteral("confirm")), {}});
}

} // namespace BPartnerConfirmDialog
