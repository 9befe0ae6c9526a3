/*
 * Builds a card with logo, title, hint and language choice, below a row with the theme switch. The
 * choice sets the language in Localization, whose languageChanged signal comes back to
 * retranslate, which renews the hint and the selected entry. The constructor ends with one call of
 * retranslate to fill both for the first time.
 */
#include "shared/placeholder_login_page.h"

#include "shared/app/app_info.h"
#include "shared/localization/localization.h"
#include "theme/app_themes.h"
#include "theme/theme_toggle_button.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

PlaceholderLoginPage::PlaceholderLoginPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("screen"));
    // Without this attribute a QWidget subclass does not paint a background given by a style
    // sheet.
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 24);
    auto *top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(new ThemeToggleIconButton);
    outer->addLayout(top);
    outer->addStretch();

    auto *card = new QFrame;
    card->setProperty("role", "card");
    card->setMaximumWidth(460);
    card->setMinimumWidth(380);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(36, 36, 36, 36);
    col->setSpacing(18);
    auto *logo = new QLabel;
    appinfo::loadResources();
    QPixmap pm(appThemeNotifier().isDark() ? QStringLiteral(":/assets/img/logoBlanco.png") : QStringLiteral(":/assets/img/logo.png"));
    if (!pm.isNull())
        logo->setPixmap(pm.scaledToWidth(220, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);
    col->addWidget(logo);
    auto *title = new QLabel(appinfo::title());
    title->setProperty("role", "headline");
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    m_hint = new QLabel;
    m_hint->setProperty("role", "muted");
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    col->addWidget(m_hint);
    m_language = new QComboBox;
    m_language->setObjectName(QStringLiteral("languageChoice"));
    // The language code travels as item data: the handler below reads it and retranslate searches
    // for it.
    m_language->addItem(QStringLiteral("Español"), QStringLiteral("es"));
    m_language->addItem(QStringLiteral("English"), QStringLiteral("en"));
    col->addWidget(m_language);
    // Connected only after the items are in: the first addItem moves the index from -1 to 0, which
    // would otherwise set the language to "es".
    connect(m_language, &QComboBox::currentIndexChanged, this, [this](int index) {
        Localization::instance().setLanguage(m_language->itemData(index).toString());
    });

    auto *centre = new QHBoxLayout;
    centre->addStretch();
    centre->addWidget(card);
    centre->addStretch();
    outer->addLayout(centre);
    outer->addStretch(2);

    connect(&Localization::instance(), &Localization::languageChanged, this, &PlaceholderLoginPage::retranslate);
    retranslate();
}

void PlaceholderLoginPage::retranslate()
{
    m_hint->setText(tx(QStringLiteral("shellSignInPending")));
    const int index = m_language->findData(Localization::instance().language());
    // Keeps this update from reaching the handler that sets the language. For a language not in
    // the list, findData gives -1 and entry 0 is shown; unblocked, that could switch the
    // application to "es".
    QSignalBlocker block(m_language);
    m_language->setCurrentIndex(index < 0 ? 0 : index);
}
