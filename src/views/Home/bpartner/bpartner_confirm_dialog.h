#pragma once
// The yes/no question before a customer is written to the server: a card
// over the dimmed window with Cancel and Confirm.
#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace BPartnerConfirmDialog {

// Asks over `parent`'s window and gives true only for Confirm.
QCoro::Task<bool> ask(QWidget *parent, QString title, QString text);

} // namespace BPartnerConfirmDialog
