/*
 * Puts a given card into a scrolling page with a back button. The base class knows its title only
 * as finished text, so whoever builds a page must set it again when the language changes:
 * OrgSettingsPage does so for itself, makeChangePasswordPage for the page it returns.
 */
#include "views/Home/settings/settings_content_page.h"

#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/localization/localization.h"
#include "shared/widgets/app_bar.h"
#include "shared/widgets/page_frame.h"
#include "views/Home/settings/change_password_card.h"
#include "views/Home/settings/org_settings_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

SettingsContentPage::SettingsContentPage(const QString &title, QWidget *card, QWidget *parent)
    : QWidget(parent)
    , m_card(card)
{
    setObjectName(QStringLiteral("screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new PageFrame(this, PageFrame::Leading::back, this);
    m_frame->setTitle(title);
    connect(m_frame, &PageFrame::backRequested, this, [this] {
        // Only the page on top may pop; a request from one already covered would close the screen
        // above it instead. Outside a navigator nothing happens.
        if (Navigator *nav = navigatorFor(this); nav && nav->current() == this)
            nav->pop();
    });
    m_frame->setFooterMargins(QMargins(0, 0, 0, 8));
    layout->addWidget(m_frame);

    auto *content = new QWidget;
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 24, 16, 24);
    centre->addStretch();
    auto *column = new QVBoxLayout;
    // Hands the card over to the page's widget tree, which deletes it. The card must not be null.
    card->setParent(content);
    column->addWidget(card);
    column->addStretch();
    // With 100 against 0 for the stretches at its sides, the card's column is the first to get
    // spare width.
    centre->addLayout(column, 100);
    centre->addStretch();
    m_frame->setScrollingBody(content);
}

QString SettingsContentPage::title() const { return m_frame->bar()->title(); }

AppBar *SettingsContentPage::appBar() const { return m_frame->bar(); }

void SettingsContentPage::setTitle(const QString &title) { m_frame->setTitle(title); }

// titleText is static because it is called here before the object's base exists.
OrgSettingsPage::OrgSettingsPage(QWidget *parent)
    : SettingsContentPage(titleText(), new OrgSettingsCard, parent)
{
    connect(&Localization::instance(), &Localization::languageChanged, this, [this] { setTitle(titleText()); });
}

OrgSettingsCard *OrgSettingsPage::orgCard() const { return qobject_cast<OrgSettingsCard *>(card()); }

QString OrgSettingsPage::titleText() { return tx("orgProfileTitle").replace(QLatin1Char('\n'), QLatin1Char(' ')); }

// The page comes back without a parent, so the caller has to give it an owner.
SettingsContentPage *makeChangePasswordPage()
{
    auto *page = new SettingsContentPage(tx("changePassword"), new ChangePasswordCard);
    QObject::connect(&Localization::instance(), &Localization::languageChanged, page,
                     [page] { page->setTitle(tx("changePassword")); });
    return page;
}
