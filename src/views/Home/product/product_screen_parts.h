#pragma once
// Pieces the product screens share: the yes/no question and closing a
// screen with a result.
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QIcon>
#include <QString>
#include <QVariant>
#include <functional>

class QLabel;
class QToolButton;

struct YesNoQuestion
{
    QString title;
    QString text;
    QString noText;
    QString yesText;
    bool helpIcon = false;
    QString iconName; // a Material icon above the title, when set
    bool destructive = false; // yes deletes: icon and yes button in the error colours
};

// Asks over `parent`'s window; true only when the user answers yes.
QCoro::Task<bool> askYesNo(QWidget *parent, YesNoQuestion question);

// How a screen asks its questions; tests put in their own answer.
using QuestionHandler = std::function<QCoro::Task<bool>(QWidget *, YesNoQuestion)>;

// Pops `screen` with `result` when it is the navigator's top screen.
void closeScreen(QWidget *screen, const QVariant &result);
