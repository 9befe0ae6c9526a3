/*
 * Shows a headline and a wrapped note at the top of an otherwise empty page. It stores the text
 * keys, not the texts, so that retranslate can look both up again at each change of language.
 */
#include "shared/screens/placeholder_screen.h"

#include "shared/localization/localization.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(const QString &titleKey, const QString &noteKey, QWidget *parent)
    : QWidget(parent), m_titleKey(titleKey), m_noteKey(noteKey)
{
    setObjectName(QStringLiteral("screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(12);
    m_title = new QLabel(this);
    m_title->setProperty("role", "headline");
    m_note = new QLabel(this);
    m_note->setProperty("role", "muted");
    m_note->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addWidget(m_note);
    layout->addStretch();
    // Needs both labels to exist; the signal connected next only covers later changes.
    retranslate();
    connect(&Localization::instance(), &Localization::languageChanged, this, &PlaceholderScreen::retranslate);
}

void PlaceholderScreen::retranslate()
{
    m_title->setText(tx(m_titleKey));
    m_note->setText(tx(m_noteKey));
}
