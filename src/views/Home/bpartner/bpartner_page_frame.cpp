/*
 * Lays out a screen in one vertical layout: an app bar of fixed height, a scrolling area that
 * takes the remaining height, and a footer. The caller builds the content and the frame wraps it.
 * A press on the back arrow is only passed on as backRequested; leaving the screen is up to
 * whoever listens, and popScreen does it for a screen that is on top.
 */
#include "views/Home/bpartner/bpartner_page_frame.h"

#include "API/base.h"
#include "shared/app/navigator.h"
#include "shared/widgets/custom_container.h"
#include "shared/widgets/custom_footer.h"
#include "theme/app_themes.h"
#include "shared/icons/icon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

BPartnerPageFrame::BPartnerPageFrame(QWidget *content, bool withBack, bool centredTitle, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("screen"));
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground, true);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    auto *bar = new QFrame(this);
    bar->setProperty("role", "appBar");
    bar->setFixedHeight(56);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 16, 0);
    if (withBack) {
        m_back = new QToolButton(bar);
        m_back->setAutoRaise(true);
        m_back->setIconSize(QSize(24, 24));
        m_back->setFixedSize(40, 40);
        m_back->setCursor(Qt::PointingHandCursor);
        m_back->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 20px; }"
                                             "QToolButton:hover, QToolButton:focus { background: rgba(255,255,255,40); }"));
        connect(m_back, &QToolButton::clicked, this, &BPartnerPageFrame::backRequested);
        barLayout->addWidget(m_back);
    } else {
        barLayout->addSpacing(8);
    }
    m_title = new QLabel(bar);
    if (centredTitle) {
        barLayout->addStretch();
        barLayout->addWidget(m_title);
        barLayout->addStretch();
        // Matches the 40 wide back button on the left, so that the two stretches centre the title
        // in the bar and not just in the space beside the arrow.
        barLayout->addSpacing(m_back ? 40 : 0);
    } else {
        barLayout->addWidget(m_title, 1);
    }
    m_layout->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(8, 12, 8, 12);
    auto *row = new QHBoxLayout;
    row->addStretch();
    // With stretch 100 against 0 the box takes the whole width until it reaches its maximum; the
    // side stretches then share the rest and keep it centred.
    row->addWidget(new CustomContainer(content, holder), 100);
    row->addStretch();
    holderLayout->addLayout(row);
    holderLayout->addStretch();
    // The scroll area takes ownership of the holder, which was created without a parent.
    scroll->setWidget(holder);
    m_layout->addWidget(scroll, 1);

    auto *footer = new CustomFooter(Base::appVersion.value_or(QString()), this);
    footer->setContentsMargins(0, 6, 0, 8);
    m_layout->addWidget(footer);

    // The outlined fields draw their own border; the plain editor inside
    // them must not add a second one.
    setStyleSheet(QStringLiteral("OutlinedFieldFrame QLineEdit { border: none; padding: 0; }"));
    // Sets the first icon, so it has to run after m_back is built; the connection below covers
    // later theme changes only.
    refreshTheme();
    connect(&appThemeNotifier(), &AppThemeNotifier::changed, this, &BPartnerPageFrame::refreshTheme);
}

void BPartnerPageFrame::setTitle(const QString &title) { m_title->setText(title); }

// Index 0 is the app bar, so 1 lands just below it; a second widget inserted this way goes above
// the first.
void BPartnerPageFrame::insertAboveContent(QWidget *widget) { m_layout->insertWidget(1, widget); }

void BPartnerPageFrame::refreshTheme()
{
    if (m_back)
        m_back->setIcon(icons::icon(QStringLiteral("arrow_back"), appThemeNotifier().value().appBarForeground));
}

void popScreen(QWidget *screen, const QVariant &result)
{
    Navigator *nav = navigatorKey().currentState();
    // Does nothing when the screen is already closed or covered by another, so a late call cannot
    // pop someone else's screen. The pointer is only compared here, not dereferenced.
    if (nav && nav->current() == screen)
        nav->pop(result);
}
