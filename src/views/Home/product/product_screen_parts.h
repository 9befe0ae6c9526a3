#pragma once
// Pieces the product screens share: the title bar, the yes/no question and
// closing a screen with a result.
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QIcon>
#include <QString>
#include <QVariant>
#include <functional>

class QLabel;
class QToolButton;

// The coloured bar at the top of a screen: an optional leading button and a title.
class ProductAppBar : public QFrame
{
    Q_OBJECT
public:
    explicit ProductAppBar(QWidget *parent = nullptr);
    void setTitle(const QString &title);
    // Shows the leading button with `icon`; pressing it runs `action`.
    void setLeading(const QIcon &icon, const QString &tooltip, std::function<void()> action);
    // Puts `widget` (such as the menu button) in the leading place instead.
    void setLeadingWidget(QWidget *widget);
    QToolButton *leadingButton() const { return m_leading; }
    QLabel *titleLabel() const { return m_title; }

private:
    QToolButton *m_leading;
    QLabel *m_title;
    std::function<void()> m_action;
};

struct YesNoQuestion
{
    QString title;
    QString text;
    QString noText;
    QString yesText;
    bool helpIcon = false;
};

// Asks over `parent`'s window; true only when the user answers yes.
QCoro::Task<bool> askYesNo(QWidget *parent, YesNoQuestion question);

// How a screen asks its questions; tests put in their own answer.
using QuestionHandler = std::function<QCoro::Task<bool>(QWidget *, YesNoQuestion)>;

// Pops `screen` with `result` when it is the navigator's top screen.
void closeScreen(QWidget *screen, const QVariant &result);
