/*
 * Turns a product screen's yes/no question into the shared question dialog, and closes a screen
 * with a result through the navigator.
 */
#include "views/Home/product/product_screen_parts.h"

#include "shared/app/navigator.h"
#include "shared/widgets/widget_theme.h"
#include "shared/icons/icon.h"

#include "shared/widgets/question_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

QCoro::Task<bool> askYesNo(QWidget *parent, YesNoQuestion question)
{
    const WidgetTheme &theme = WidgetTheme::current();
    QIcon icon;
    const QColor colour = question.destructive ? theme.error : theme.primary;
    // A named icon wins over the help icon; with neither, the dialog gets a null icon.
    if (!question.iconName.isEmpty())
        icon = icons::icon(question.iconName, colour, 56);
    else if (question.helpIcon)
        icon = icons::icon(QStringLiteral("help"), colour, 40);
    return askQuestion(
        parent, Question{question.title, question.text, question.noText, question.yesText, icon, question.destructive});
}

void closeScreen(QWidget *screen, const QVariant &result)
{
    Navigator *nav = navigatorKey().currentState();
    // A screen that is covered or already gone must not pop whichever screen is on top now.
    if (nav && nav->current() == screen)
        nav->pop(result);
}
