#pragma once
// The titled pages that wrap one settings card: the organisation form and
// any card (the password change) under a given title. Both scroll, centre
// their card and end with the shared footer; going back returns to the
// screen that opened them.
#include <QWidget>

class AppBar;
class PageFrame;
class OrgSettingsCard;

class SettingsContentPage : public QWidget
{
    Q_OBJECT
public:
    // Any screen may open one: the title as it should read and the card.
    SettingsContentPage(const QString &title, QWidget *card, QWidget *parent = nullptr);
    QString title() const;
    QWidget *card() const { return m_card; }
    void setTitle(const QString &title);
    AppBar *appBar() const;

private:
    PageFrame *m_frame;
    QWidget *m_card;
};

class OrgSettingsPage : public SettingsContentPage
{
    Q_OBJECT
public:
    explicit OrgSettingsPage(QWidget *parent = nullptr);
    OrgSettingsCard *orgCard() const;
    // The title key's text with its line break read as one blank.
    static QString titleText();
};

// The password change under its title, as the settings menu and the
// password warning open it.
SettingsContentPage *makeChangePasswordPage();
