/*
 * Stacks a bar, a body and a footer in one column. Both constructors create m_layout and put the
 * bar in it before buildBodyAndFooter adds the rest, so the bar holds index 0. The body is a stack
 * whose first page is the scrolling area; setContent and setScrollingBody fill that page and bring
 * it forward, while setBareBody puts another page over it. With a bar of the screen's own, m_bar
 * stays null and the title and action calls test for that.
 */
#include "shared/widgets/page_frame.h"

#include "API/base.h"
#include "shared/app/navigator.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "shared/widgets/app_bar.h"
#include "shared/widgets/custom_container.h"
#include "shared/widgets/custom_footer.h"
#include "shared/widgets/eliding_label.h"

#include <QFrame>
#include <QLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

PageFrame::PageFrame(QWidget *screen, Leading leading, QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_bar = new AppBar(this);
    if (leading == Leading::menu) {
        m_menu = new MenuDrawerButton(screen, m_bar);
        m_menu->setOnAppBar(true);
        m_bar->setLeading(m_menu);
    } else {
        // The frame closes nothing itself: whoever listens to backRequested decides, for example
        // by calling popScreen.
        m_bar->setBackAction([this] { emit backRequested(); });
    }
    m_layout->addWidget(m_bar);
    buildBodyAndFooter();
}

PageFrame::PageFrame(QWidget *ownBar, QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->addWidget(ownBar);
    buildBodyAndFooter();
}

void PageFrame::buildBodyAndFooter()
{
    // The name is what the selector in setBackground matches, and a plain QWidget subclass paints
    // a style sheet background only with WA_StyledBackground.
    setObjectName(QStringLiteral("screen"));
    setAttribute(Qt::WA_StyledBackground, true);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_body = new QStackedWidget(this);
    m_scroll = new QScrollArea(m_body);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The viewport and the widget in it stay transparent, so the frame's own background shows
    // behind the content.
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_body->addWidget(m_scroll);
    m_layout->addWidget(m_body, 1);

    m_footer = new CustomFooter(Base::appVersion.value_or(QString()), this);
    m_footer->setContentsMargins(0, 6, 0, 8);
    m_layout->addWidget(m_footer);
}

void PageFrame::setTitle(const QString &title)
{
    if (m_bar)
        m_bar->setTitle(title);
}

QLabel *PageFrame::titleLabel() const { return m_bar ? m_bar->titleLabel() : nullptr; }

void PageFrame::setTitleCentred(bool centred)
{
    if (m_bar)
        m_bar->setTitleCentred(centred);
}

void PageFrame::setBarGap(int gap)
{
    if (m_bar)
        m_bar->layout()->setSpacing(gap);
}

void PageFrame::addAction(QWidget *action)
{
    if (m_bar)
        m_bar->addAction(action);
}

QToolButton *PageFrame::backButton() const { return m_bar ? m_bar->backButton() : nullptr; }

void PageFrame::setFooterMargins(const QMargins &margins) { m_footer->setContentsMargins(margins); }

void PageFrame::setFooterShown(bool shown) { m_footer->setVisible(shown); }

void PageFrame::setBackground(const QColor &color)
{
    // Over the application's sheet, which gives every frame the window colour.
    setStyleSheet(color.isValid() ? QStringLiteral("QWidget#screen { background: %1; }").arg(color.name()) : QString());
}

void PageFrame::setContent(QWidget *content)
{
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(m_contentMargins);
    auto *row = new QHBoxLayout;
    row->addStretch();
    // The factor of 100 lets the container take the width first; the stretches on both sides share
    // what its maximum leaves and so centre it.
    row->addWidget(new CustomContainer(content, holder), 100);
    row->addStretch();
    holderLayout->addLayout(row);
    holderLayout->addStretch();
    // takeWidget hands ownership back, so the old content is deleted here at once; pointers into
    // it must not be used afterwards.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(holder);
    m_content = content;
    m_body->setCurrentWidget(m_scroll);
}

void PageFrame::setScrollingBody(QWidget *body)
{
    delete m_scroll->takeWidget();
    m_scroll->setWidget(body);
    m_content = body;
    m_body->setCurrentWidget(m_scroll);
}

void PageFrame::setBareBody(QWidget *body)
{
    if (m_bare && m_bare != body) {
        m_body->removeWidget(m_bare);
        // removeWidget does not delete the page. Deleting it later lets a handler running inside
        // the old body swap that body out.
        m_bare->deleteLater();
    }
    m_bare = body;
    if (body) {
        m_body->addWidget(body);
        m_body->setCurrentWidget(body);
    } else {
        m_body->setCurrentWidget(m_scroll);
    }
}

// Index 1 is right below the bar, so a later widget lands above an earlier one.
void PageFrame::insertAboveBody(QWidget *widget) { m_layout->insertWidget(1, widget); }

void popScreen(QWidget *screen, const QVariant &result)
{
    Navigator *nav = navigatorKey().currentState();
    // A late call, made when another screen already lies on top, closes nothing.
    if (nav && nav->current() == screen)
        nav->pop(result);
}
