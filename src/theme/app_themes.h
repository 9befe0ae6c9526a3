#pragma once
// The light and dark themes: the colour scheme with its key colours and the
// colours of the shared elements, turned into a palette and a style sheet for
// the widgets.
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>

struct ColorScheme
{
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary;
    QColor error, onError, errorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant, surfaceContainer;
    QColor outline, outlineVariant;
};

struct AppTheme
{
    QString name; // "light" or "dark"
    ColorScheme scheme;
    QColor windowBackground;
    QColor appBar, appBarForeground;
    int appBarElevation = 0;
    QColor drawer;
    QColor card;
    QColor divider;
    QColor listIcon, listText;
    QColor raisedButton, raisedButtonText;
    QColor bodyText, displayText, headlineText;
    QColor fab, fabIcon;
    QColor icon;
    // Hues the screens mark things with beyond the scheme, each in the shade
    // that reads on this theme's cards and backgrounds: deeper on the light
    // theme, lighter on the dark one.
    QColor success;   // green: a receipt's accent, money held, print and complete
    QColor alert;     // the red (#EF3826's hue) of a refusal to go on and of leaving
    QColor redAccent; // the red accent (#FF5252's hue) of a return's entry
    QColor purple;    // the purple of a copy to another document
    // The grey of a quiet text button and of an unchosen choice's circle:
    // reads as text on the screen background and on cards.
    QColor grey;
    // A field's outline at rest and while its required text is missing;
    // each reads at 3 on the field and on the card around it.
    QColor fieldOutline;
    QColor fieldErrorOutline;
    // A locked field (read-only or disabled on a form that says so): the
    // disabled look's muted fill, a neutral outline in place of the edit
    // outline, and the lock mark, all reading as well as an editable one.
    QColor fieldLockedFill;
    QColor fieldLockedOutline;
    QColor fieldLockedMark;

    bool isDark() const { return scheme.dark; }
    QPalette palette() const;
    // The style sheet of the whole application in this theme.
    QString styleSheet() const;
    // The text font (Poppins where installed, else a packaged sans font).
    static QString fontFamily();
    static QFont font(int pointSize = 10, int weight = QFont::Normal);
};

class AppThemes
{
public:
    static AppTheme lightTheme();
    static AppTheme darkTheme();
};

// The current theme. aboutToChange comes before the widgets restyle, so the
// circular reveal can keep a picture of the screen in the old theme.
class AppThemeNotifier : public QObject
{
    Q_OBJECT
public:
    const AppTheme &value() const { return m_theme; }
    void setValue(const AppTheme &theme);
    bool isDark() const { return m_theme.isDark(); }

signals:
    void aboutToChange();
    void changed();

private:
    AppTheme m_theme = AppThemes::lightTheme();
};

AppThemeNotifier &appThemeNotifier();

// Makes the bundled text font known to the application (once).
void loadApplicationFonts();
