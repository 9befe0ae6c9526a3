/*
 * Fills the organisation card and the password card with the same content: a title of their own
 * above a shared note, both following the language.
 */
#include "views/Home/settings/change_password_card.h"
#include "views/Home/settings/org_settings_card.h"

#include "shared/localization/localization.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

void buildCard(QFrame *card, const QString &titleKey)
{
    card->setProperty("role", "card");
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 16, 20, 16);
    auto *title = new QLabel(card);
    title->setProperty("role", "title");
    auto *note = new QLabel(card);
    note->setProperty("role", "muted");
    layout->addWidget(title);
    layout->addWidget(note);
    // Captured by value, because the lambda lives on in the connection after this function has
    // returned.
    auto retranslate = [title, note, titleKey] {
        title->setText(tx(titleKey));
        note->setText(tx(QStringLiteral("placeholderComingSoon")));
    };
    retranslate();
    // The card is the context object, so Qt drops the connection when the card goes and its labels
    // are not written to afterwards.
    QObject::connect(&Localization::instance(), &Localization::languageChanged, card, retranslate);
}

} // namespace

OrgSettingsCard::OrgSettingsCard(QWidget *parent) : QFrame(parent)
{
    buildCard(this, QStringLiteral("orgSettingsTitle"));
}

ChangePasswordCard::ChangePasswordCard(QWidget *parent) : QFrame(parent)
{
    buildCard(this, QStringLiteral("changePasswordTitle"));
}
