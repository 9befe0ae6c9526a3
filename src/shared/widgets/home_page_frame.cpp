/*
 * Stacks an app bar, a body and a footer, where the body shows either a scrolling content box or a
 * bare widget. setContent and setBareBody each switch the body to what they were given, so the
 * last call decides what is visible. The title colour is set through the palette at construction
 * and again on each theme change.
 */
#include "shared/widgets/home_page_frame.h"

#include "API/base.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "shared/widgets/custom_container.h"
#include "shared/widgets/custom_footer.h"
#include "theme/app_themes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

HomePageFrame::HomePageFrame(QWidget *screen, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("screen"));
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground, true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QFrame(this);
    bar->setProperty("role", "appBar");
    bar->setFixedHeight(56);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 12, 0);
    barLayout->addWidget(new MenuDrawerButton(screen, bar));
    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("screenTitle"));
    m_title->setFont(AppTheme::font(14, QFont::DemiBold));
    // The stretch gives the title the spare width and pushes the actions to the trailing edge.
    barLayout->addWidget(m_title, 1);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(8);
    barLayout->addLayout(m_actions);
    layout->addWidget(bar);

    m_body = new QStackedWidget(this);
    m_scroll = new QScrollArea(m_body);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_body->addWidget(m_scroll);
    layout->addWidget(m_body, 1);

    auto *footer = new CustomFooter(Base::appVersion.value_or(QString()), this);
    footer->setContentsMargins(0, 6, 0, 8);
    layout->addWidget(footer);
    refreshTheme();
    connect(&appThemeNotifier(), &AppThemeNotifier::changed, this, &HomePageFrame::refreshTheme);
}

void HomePageFrame::setTitle(const QString &title)
{
    m_title->setText(title);
}

void HomePageFrame::addAction(QWidget *action)
{
    m_actions->addWidget(action);
}

void HomePageFrame::setContent(QWidget *content)
{
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(8, 12, 8, 12);
    auto *row = new QHBoxLayout;
    row->addStretch();
    // Factor 100 against the spacers' 0 offers the width to the box first; what it cannot use is
    // split between both sides, centring it.
    row->addWidget(new CustomContainer(content, holder), 100);
    row->addStretch();
    holderLayout->addLayout(row);
    holderLayout->addStretch();
    // Deletes the previous holder and its children at once, so pointers to them end here. On the
    // first call takeWidget returns null, which delete accepts.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(holder);
    m_content = content;
    m_body->setCurrentWidget(m_scroll);
}

void HomePageFrame::setBareBody(QWidget *body)
{
    if (m_bare && m_bare != body) {
        m_body->removeWidget(m_bare);
        // The old body lives until control returns to the event loop, so one of its own signal
        // handlers may trigger the replacement.
        m_bare->deleteLater();
    }
    m_bare = body;
    if (body) {
        m_body->addWidget(body);
        m_body->setCurrentWidget(body);
    } else {
        // A null body drops the bare widget and brings the content box back.
        m_body->setCurrentWidget(m_scroll);
    }
}

void HomePageFrame::refreshTheme()
{
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, appThemeNotifier().value().appBarForeground);
    m_title->setPalette(pal);
}
