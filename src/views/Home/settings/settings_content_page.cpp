#include "views/Home/settings/settings_content_page.h"

#include "API/base.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/localization/localization.h"
#include "shared/widgets/app_bar.h"
#include "shared/widgets/custom_footer.h"
#include "views/Home/settings/change_password_card.h"
#include "views/Home/settings/org_settings_card.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

SettingsContentPage::SettingsContentPage(const QString &title, QWidget *card, QWidget *parent)
    : QWidget(parent), m_card(card)
{
    setObjectName(QStringLiteral("screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(0);

    m_bar = new AppBar(this);
    m_bar->setTitle(title);
    m_bar->setBackAction([this] {
        if (Navigator *nav = navigatorFor(this); nav && nav->current() == this)
            nav->pop();
    });
    layout->addWidget(m_bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 24, 16, 24);
    centre->addStretch();
    auto *column = new QVBoxLayout;
    card->setParent(content);
    column->addWidget(card);
    column->addStretch();
    centre->addLayout(column, 100);
    centre->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    layout->addWidget(new CustomFooter(Base::appVersion.value_or(QString()), this));
}

QString SettingsContentPage::title() const { return m_bar->title(); }

void SettingsContentPage::setTitle(const QString &title) { m_bar->setTitle(title); }

OrgSettingsPage::OrgSettingsPage(QWidget *parent) : SettingsContentPage(titleText(), new OrgSettingsCard, parent)
{
    connect(&Localization::instance(), &Localization::languageChanged, this, [this] { setTitle(titleText()); });
}

OrgSettingsCard *OrgSettingsPage::orgCard() const { return qobject_cast<OrgSettingsCard *>(card()); }

QString OrgSettingsPage::titleText() { return tx("orgProfileTitle").replace(QLatin1Char('\n'), QLatin1Char(' ')); }

SettingsContentPage *makeChangePasswordPage()
{
    auto *page = new SettingsContentPage(tx("changePassword"), new ChangePasswordCard);
    QObject::connect(&Localization::instance(), &Localization::languageChanged, page,
                     [page] { page->setTitle(tx("changePassword")); });
    return page;
}
