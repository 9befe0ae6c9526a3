#pragma once
// A yes/no question shown as a card over the dimmed window. The answer is
// held by the asking coroutine itself, so it arrives however the card goes
// away: yes, no, Escape, or the screen that asked being closed (no).
#include <QCoro/QCoroTask>
#include <QIcon>
#include <QString>
#include <QWidget>

class QPushButton;

struct Question
{
    QString title;
    QString text;
    QString noText;
    QString yesText;
    QIcon icon; // shown above the title when set
    bool destructive = false; // the yes button in the error colours
};

// The card's content: icon, title, text and the two buttons (yes is the
// default button, so Enter answers yes).
class QuestionCard : public QWidget
{
    Q_OBJECT
public:
    explicit QuestionCard(const Question &question, QWidget *parent = nullptr);
    QPushButton *noButton() const { return m_no; }
    QPushButton *yesButton() const { return m_yes; }

private:
    QPushButton *m_no;
    QPushButton *m_yes;
};

// Asks over `context`'s window; true only when the user answers yes.
QCoro::Task<bool> askQuestion(QWidget *context, Question question);
// The same with a card of the caller's (it takes the card).
QCoro::Task<bool> askWithCard(QWidget *context, QuestionCard *card);

// The question cards now open over `window`, the newest last (for tests and
// keyboard helpers).
QList<QuestionCard *> openQuestions(QWidget *window);
