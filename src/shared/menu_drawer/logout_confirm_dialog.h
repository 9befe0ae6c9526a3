#pragma once
// The yes/no question before a log-out, as a card over the dimmed window.
// Yes logs out; every other way of closing it means no.
#include "shared/widgets/question_dialog.h"

class LogoutConfirmDialog : public QuestionCard
{
    Q_OBJECT
public:
    explicit LogoutConfirmDialog(QWidget *parent = nullptr);
    // Closes it without logging out, as Escape does.
    void reject();
};
