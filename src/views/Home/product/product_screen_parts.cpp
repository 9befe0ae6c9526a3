#include "views/Home/product/product_screen_parts.h"

#include "shared/app/navigator.h"
#include "shared/widgets/widget_theme.h"
#include "shared/icons/icon.h"

#include "shared/widgets/question_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

ProductAppBar::ProductAppBar(QWidget *parent) : QFrame(parent)
{
    setProperty("role", "appBar");
    setFixedHeight(56);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(8);
    m_leading = new QToolButton(this);
    m_leading->setAutoRaise(true);
    m_leading->setIconSize(QSize(24, 24));
    m_leading->setFixedSize(40, 40);
    m_leading->hide();
    connect(m_leading, &QToolButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    m_title = new QLabel(this);
    row->addWidget(m_leading);
    row->addWidget(m_title, 1);
}

void ProductAppBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

void ProductAppBar::setLeading(const QIcon &icon, const QString &tooltip, std::function<void()> action)
{
    m_leading->setIcon(icon);
    m_leading->setToolTip(tooltip);
    m_leading->setAccessibleName(tooltip);
    m_leading->show();
    m_action = std::move(action);
}

void ProductAppBar::setLeadingWidget(QWidget *widget)
{
    m_leading->hide();
    widget->setParent(this);
    if (auto *row = qobject_cast<QHBoxLayout *>(layout()))
        row->insertWidget(0, widget, 0, Qt::AlignVCenter);
}

QCoro::Task<bool> askYesNo(QWidget *parent, YesNoQuestion question)
{
    QIcon icon;
    if (question.helpIcon)
        icon = icons::icon(QStringLiteral("help"), WidgetTheme::current().primary, 40);
    return askQuestion(parent, Question{question.title, question.text, question.noText, question.yesText, icon});
}

void closeScreen(QWidget *screen, const QVariant &result)
{
    Navigator *nav = navigatorKey().currentState();
    if (nav && nav->current() == screen)
        nav->pop(result);
}
