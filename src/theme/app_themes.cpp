/*
 * Defines the light and dark themes and turns one into what Qt needs: a palette and a style sheet
 * with the colours filled in. It also finds the text font, loading the font files before the
 * choice is made. A theme switch enters through AppThemeNotifier::setValue(), which announces the
 * change, stores the theme, hands the shared widgets their view of it and then emits changed.
 */
#include "theme/app_themes.h"
#include "theme/widget_theme_bridge.h"

#include <QDir>
#include <QFontDatabase>

namespace {

// Moves each channel from `base` towards `over`: an amount of 0 gives `base`, 1 gives `over`. The
// result is opaque whatever the alpha of the two inputs.
QColor mixedColor(const QColor &base, const QColor &over, double amount)
{
    // The cast cuts off the fraction, so the added 0.5 rounds to the nearest step.
    auto mix = [&](int a, int b) { return static_cast<int>(a + (b - a) * amount + 0.5); };
    return QColor(mix(base.red(), over.red()), mix(base.green(), over.green()), mix(base.blue(), over.blue()));
}

// Replaces the alpha instead of multiplying it, so a colour that is already translucent does not
// become fainter by its old share.
QColor withAlpha(const QColor &c, double alpha)
{
    QColor out = c;
    out.setAlphaF(alpha);
    return out;
}

QString css(const QColor &c)
{
    // The hex form carries no alpha, so it serves opaque colours; the others are written as rgba.
    // #494371 at 0.10 becomes rgba(73,67,113,0.100).
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

} // namespace

// Builds a new value on every call, so a caller may change its copy freely. The scheme and the
// card colour are filled in first because the field colours at the end are derived from them.
AppTheme AppThemes::lightTheme()
{
    AppTheme t;
    t.name = QStringLiteral("light");
    ColorScheme &s = t.scheme;
    s.dark = false;
    s.primary = QColor(0xFF494371);
    s.onPrimary = Qt::white;
    s.primaryContainer = QColor(0xFFE5DEFF);
    s.onPrimaryContainer = QColor(0xFF1C1548);
    s.secondary = QColor(0xFF356813);
    s.onSecondary = Qt::white;
    s.secondaryContainer = QColor(0xFFB6F28D);
    s.onSecondaryContainer = QColor(0xFF0B2000);
    s.tertiary = QColor(0xFF683A57);
    s.onTertiary = Qt::white;
    s.error = QColor(0xFFBA1A1A);
    s.onError = Qt::white;
    s.errorContainer = QColor(0xFFFFDAD6);
    s.surface = QColor(0xFFFDF8FD);
    s.onSurface = QColor(0xFF1C1B1E);
    s.surfaceVariant = QColor(0xFFE5E0EC);
    s.onSurfaceVariant = QColor(0xFF48464E);
    s.surfaceContainer = QColor(0xFFF2ECF4);
    s.outline = QColor(0xFF78767F);
    s.outlineVariant = QColor(0xFFC9C5D0);
    // The same value as primaryContainer, but written out separately, so changing one does not
    // move the other.
    t.windowBackground = QColor(0xFFE5DEFF);
    t.appBar = QColor(0xFF494371);
    t.appBarForeground = Qt::white;
    t.appBarElevation = 0;
    t.drawer = Qt::white;
    t.card = QColor(0xFFFDF8FD);
    t.divider = QColor(0xFF78767F);
    t.listIcon = QColor(0xFF48464E);
    t.listText = QColor(0xFF1C1B1E);
    // The scheme's primary is repeated as a literal here and for the app bar, the body, display
    // and headline texts and the floating button. A new primary has to be entered in those places
    // too.
    t.raisedButton = QColor(0xFF494371);
    t.raisedButtonText = Qt::white;
    t.bodyText = QColor(0xFF494371);
    t.displayText = QColor(0xFF494371);
    t.headlineText = QColor(0xFF494371);
    t.fab = QColor(0xFF494371);
    t.fabIcon = Qt::white;
    t.icon = QColor(0xFF48464E);
    t.success = QColor(0xFF29682C);
    t.alert = QColor(0xFFBD1E0E);
    t.redAccent = QColor(0xFFF50000);
    t.purple = QColor(0xFF9C27B0);
    t.grey = QColor(0xFF616161);
    t.fieldOutline = s.primary;
    // The error container is a fill colour: as a line it vanishes on the card.
    t.fieldErrorOutline = s.error;
    // The fill is the card moved 12% towards the text colour. From #FDF8FD and #1C1B1E the red is
    // 253 - 27 = 226, and the whole colour is #E2DDE2, a little darker than the card.
    t.fieldLockedFill = mixedColor(t.card, s.onSurface, 0.12);
    t.fieldLockedOutline = s.outline;
    t.fieldLockedMark = s.onSurfaceVariant;
    return t;
}

// Fills the same fields as the light theme, since a QColor left unset is invalid and would reach
// the palette and the style sheet like that. A field added to the themes needs a value in both
// functions.
AppTheme AppThemes::darkTheme()
{
    AppTheme t;
    t.name = QStringLiteral("dark");
    ColorScheme &s = t.scheme;
    s.dark = true;
    s.primary = QColor(0xFFC8C0F6);
    s.onPrimary = QColor(0xFF302A56);
    s.primaryContainer = QColor(0xFF47416E);
    s.onPrimaryContainer = QColor(0xFFE5DEFF);
    s.secondary = QColor(0xFF9CD675);
    s.onSecondary = QColor(0xFF1A3700);
    s.secondaryContainer = QColor(0xFF1E4F00);
    s.onSecondaryContainer = QColor(0xFFB6F28D);
    s.tertiary = QColor(0xFFF2B4D7);
    s.onTertiary = QColor(0xFF4D2540);
    s.error = QColor(0xFFFFB4AB);
    s.onError = QColor(0xFF690005);
    s.errorContainer = QColor(0xFF93000A);
    s.surface = QColor(0xFF262636);
    s.onSurface = Qt::white;
    s.surfaceVariant = QColor(0xFF3A3A4C);
    s.onSurfaceVariant = QColor(0xFFCAC4D0);
    s.surfaceContainer = QColor(0xFF2E2E40);
    s.outline = QColor(0xFF938F99);
    s.outlineVariant = QColor(0xFF49454F);
    t.windowBackground = QColor(0xFF1A1A24);
    t.appBar = QColor(0xFF262636);
    t.appBarForeground = Qt::white;
    t.appBarElevation = 1;
    t.drawer = QColor(0xFF262636);
    // Card, surface, app bar and drawer share this value, so on the dark theme they are told apart
    // by outlines and dividers and not by their fill.
    t.card = QColor(0xFF262636);
    // QColor ignores the alpha byte of a plain 0xAARRGGBB number, so translucent colours have to
    // go through withAlpha(). What lies beneath shows through, and the line looks different on the
    // card and on the screen.
    t.divider = withAlpha(Qt::white, 0.15);
    t.listIcon = withAlpha(Qt::white, 0.70);
    t.listText = Qt::white;
    t.raisedButton = QColor(0xFFC8C0F6);
    t.raisedButtonText = QColor(0xFF302A56);
    t.bodyText = QColor(0xFFE0E0E0);
    t.displayText = Qt::white;
    t.headlineText = Qt::white;
    t.fab = QColor(0xFFC8C0F6);
    t.fabIcon = QColor(0xFF302A56);
    t.icon = withAlpha(Qt::white, 0.70);
    t.success = QColor(0xFF87D08B);
    t.alert = QColor(0xFFF3685A);
    t.redAccent = QColor(0xFFFF5252);
    t.purple = QColor(0xFFCE6BE0);
    t.grey = QColor(0xFF9E9E9E);
    // The divider's faint white would leave a field without a visible edge.
    t.fieldOutline = QColor(0xFF8C8C9C);
    t.fieldErrorOutline = s.error;
    // The same mix as on the light theme, but the text is white here, so the fill gets lighter:
    // #262636 becomes #40404E.
    t.fieldLockedFill = mixedColor(t.card, s.onSurface, 0.12);
    t.fieldLockedOutline = s.outline;
    t.fieldLockedMark = s.onSurfaceVariant;
    return t;
}

// setColor() without a colour group sets the active, inactive and disabled groups alike. The
// palette therefore gives disabled widgets no look of their own; for push buttons the style sheet
// does that.
QPalette AppTheme::palette() const
{
    QPalette p;
    // WidgetTheme::followPalette() tells dark from light by the lightness of this role, so it has
    // to carry the real screen background.
    p.setColor(QPalette::Window, windowBackground);
    p.setColor(QPalette::WindowText, bodyText);
    p.setColor(QPalette::Base, card);
    p.setColor(QPalette::AlternateBase, scheme.surfaceContainer);
    p.setColor(QPalette::Text, scheme.onSurface);
    // A hint still reads (4.5 and more) on a field's card and on the screen.
    p.setColor(QPalette::PlaceholderText, withAlpha(scheme.onSurface, 0.64));
    p.setColor(QPalette::Button, card);
    // The button face is the card colour here, so its text takes the primary colour. Push buttons
    // get the raised colours from the style sheet instead.
    p.setColor(QPalette::ButtonText, scheme.primary);
    p.setColor(QPalette::Highlight, scheme.primary);
    p.setColor(QPalette::HighlightedText, scheme.onPrimary);
    // Tooltips swap text and surface colour to stand out from the screen; the style sheet uses the
    // same pair.
    p.setColor(QPalette::ToolTipBase, scheme.onSurface);
    p.setColor(QPalette::ToolTipText, scheme.surface);
    p.setColor(QPalette::Link, scheme.primary);
    p.setColor(QPalette::Mid, divider);
    return p;
}

QString AppTheme::styleSheet() const
{
    const ColorScheme &s = scheme;
    // A template whose %KEY% marks are filled in below. The focus rules for fields and push
    // buttons trade padding for border so that nothing shifts when focus arrives: a field goes
    // from 1 + 8 to 2 + 7 pixels, a raised button from 0 + 10 to 2 + 8, a flat one from 0 + 6 to 2
    // + 4. Whoever changes a padding or border has to keep these sums equal.
    QString out = QStringLiteral(R"(
* { font-family: "%FONT%"; }
QWidget#appRoot, QWidget#screen { background: %WINDOW%; }
QLabel { color: %BODY%; background: transparent; }
QLabel[role="headline"] { color: %HEADLINE%; font-size: 22pt; font-weight: 500; }
QLabel[role="title"] { color: %HEADLINE%; font-size: 15pt; font-weight: 600; }
QLabel[role="muted"] { color: %MUTED%; }
QFrame[role="card"] { background: %CARD%; border-radius: 16px; border: 1px solid %OUTLINEVAR%; }
QFrame[role="appBar"] { background: %APPBAR%; border: none; }
QFrame[role="appBar"] QLabel { color: %APPBARFG%; font-size: 14pt; font-weight: 500; }
QFrame[role="divider"] { background: %DIVIDER%; max-height: 1px; min-height: 1px; border: none; }
QPushButton { background: %RAISED%; color: %RAISEDTEXT%; border: none; border-radius: 22px;
              padding: 10px 24px; font-size: 13pt; font-weight: 600; min-height: 24px; }
QPushButton:hover { background: %RAISEDHOVER%; }
QPushButton:pressed { background: %RAISEDPRESSED%; }
QPushButton:disabled { background: %DISABLEDBG%; color: %DISABLEDFG%; }
QPushButton[flat="true"] { background: transparent; color: %PRIMARY%; font-size: 11pt; padding: 6px 12px; }
QPushButton[flat="true"]:hover { background: %HOVERTINT%; }
QPushButton[flat="true"]:disabled { background: transparent; color: %DISABLEDFG%; }
/* A line edit's text and hint follow the palette: a colour set here would
   make the hint half of it, too faint to read on the light theme. */
QLineEdit, QComboBox { background: %CARD%; border: 1px solid %OUTLINE%;
              border-radius: 8px; padding: 8px 12px; min-height: 22px; font-size: 11pt; }
QComboBox { color: %ONSURFACE%; }
QLineEdit:focus, QComboBox:focus { border: 2px solid %PRIMARY%; padding: 7px 11px; }
OutlinedFieldFrame QLineEdit, OutlinedFieldFrame QLineEdit:focus { border: none; padding: 0px; }
QComboBox::drop-down { border: none; width: 28px; }
QComboBox QAbstractItemView { background: %CARD%; color: %ONSURFACE%; selection-background-color: %PRIMARYCONT%;
              selection-color: %ONPRIMARYCONT%; border: 1px solid %OUTLINEVAR%; }
QToolButton { background: transparent; border: none; border-radius: 20px; padding: 6px; }
QToolButton:hover { background: %HOVERTINT%; }
QProgressBar { background: %TRACK%; border: none; border-radius: 2px; max-height: 4px; min-height: 4px; }
QProgressBar::chunk { background: %PRIMARY%; border-radius: 2px; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QToolTip { background: %TOOLTIPBG%; color: %TOOLTIPFG%; border: none; padding: 4px 8px; }
QDialog { background: %CARD%; }
QDialog#customUpgradeAlert { background: %CARD%; border-radius: 16px; border: 1px solid %OUTLINEVAR%; }
QDialog QLabel { color: %ONSURFACE%; }
QPushButton:focus { border: 2px solid %FOCUSRING%; padding: 8px 22px; }
QPushButton[flat="true"]:focus { border: 2px solid %PRIMARY%; padding: 4px 10px; }
QToolButton:focus { border: 2px solid %PRIMARY%; }
QScrollBar:vertical { background: transparent; border: none; width: 10px; margin: 2px 0; }
QScrollBar:horizontal { background: transparent; border: none; height: 10px; margin: 0 2px; }
QScrollBar::handle:vertical { background: %SCROLLHANDLE%; border-radius: 3px; min-height: 36px; margin: 0 2px; }
QScrollBar::handle:horizontal { background: %SCROLLHANDLE%; border-radius: 3px; min-width: 36px; margin: 2px 0; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %SCROLLHANDLEHOVER%; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)");
    // Hover moves the button towards white on the dark theme and towards black on the light one.
    // The light #494371 becomes #433E68.
    const QColor hover = mixedColor(raisedButton, isDark() ? QColor(Qt::white) : QColor(Qt::black), 0.08);
    // Mixed from the resting colour and not from the hover one, at twice the amount, so pressing
    // reads as a further step in the same direction.
    const QColor pressed = mixedColor(raisedButton, isDark() ? QColor(Qt::white) : QColor(Qt::black), 0.16);
    // The percent sign at both ends keeps %RAISED% from matching inside %RAISEDTEXT%, so the order
    // of the entries does not matter. A mark used in the template without an entry here would stay
    // in the style sheet as it is.
    const std::pair<const char *, QString> values[] = {
        {"%FONT%", fontFamily()},
        {"%WINDOW%", css(windowBackground)},
        {"%BODY%", css(bodyText)},
        {"%HEADLINE%", css(headlineText)},
        {"%MUTED%", css(s.onSurfaceVariant)},
        {"%CARD%", css(card)},
        {"%OUTLINEVAR%", css(s.outlineVariant)},
        {"%OUTLINE%", css(s.outline)},
        {"%APPBAR%", css(appBar)},
        {"%APPBARFG%", css(appBarForeground)},
        {"%DIVIDER%", css(divider)},
        {"%RAISED%", css(raisedButton)},
        {"%RAISEDTEXT%", css(raisedButtonText)},
        {"%RAISEDHOVER%", css(hover)},
        {"%RAISEDPRESSED%", css(pressed)},
        {"%DISABLEDBG%", css(withAlpha(s.onSurface, 0.12))},
        {"%DISABLEDFG%", css(withAlpha(s.onSurface, 0.38))},
        {"%PRIMARY%", css(s.primary)},
        {"%PRIMARYCONT%", css(s.primaryContainer)},
        {"%ONPRIMARYCONT%", css(s.onPrimaryContainer)},
        {"%ONSURFACE%", css(s.onSurface)},
        {"%HOVERTINT%", css(withAlpha(s.primary, 0.10))},
        {"%TRACK%", css(withAlpha(s.primary, 0.20))},
        {"%TOOLTIPBG%", css(s.onSurface)},
        {"%TOOLTIPFG%", css(s.surface)},
        {"%FOCUSRING%", css(isDark() ? QColor(Qt::white) : s.onSurface)},
        {"%SCROLLHANDLE%", css(withAlpha(s.onSurface, isDark() ? 0.28 : 0.22))},
        {"%SCROLLHANDLEHOVER%", css(withAlpha(s.onSurface, isDark() ? 0.45 : 0.40))},
    };
    // replace() changes every occurrence, so one entry serves all the rules that use its mark.
    for (const auto &[key, value] : values)
        out.replace(QLatin1String(key), value);
    return out;
}

// The choice is made once and kept for the whole run. QFontDatabase needs the application object,
// so the first call has to come after that is created.
QString AppTheme::fontFamily()
{
    static const QString family = [] {
        // This has to come before the list of families is read; otherwise a Poppins known just
        // from the font folder would be missing and a fallback would be kept for good.
        loadApplicationFonts();
        const QStringList families = QFontDatabase::families();
        // The order is the preference, the same as in the shared widgets' text styles. Where none
        // is installed, the generic name below leaves the choice to Qt.
        for (const char *candidate : {"Poppins", "Liberation Sans", "DejaVu Sans"})
            if (families.contains(QLatin1String(candidate)))
                return QString::fromLatin1(candidate);
        return QStringLiteral("Sans Serif");
    }();
    return family;
}

// The size is in points, while the shared widgets' text styles are set in pixels, so the numbers
// of the two cannot be compared directly.
QFont AppTheme::font(int pointSize, int weight)
{
    QFont f(fontFamily(), pointSize, weight);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void loadApplicationFonts()
{
    static bool loaded = false;
    if (loaded)
        return;
    // Set before the loading, so a missing folder or an unreadable file is not tried again on
    // later calls.
    loaded = true;
    // scripts/install-deps places Poppins here; fontconfig usually finds it
    // already, this covers a font cache that was not refreshed.
    const QString dir
        = qEnvironmentVariable("QUENFOLD_FONT_DIR", QStringLiteral("/usr/local/share/fonts/quenfold-poppins"));
    // A folder that does not exist gives an empty list and the loop does nothing. A file that
    // fails to load is passed over, and fontFamily() then picks from what is there.
    for (const QString &file : QDir(dir).entryList({QStringLiteral("*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(dir + QLatin1Char('/') + file);
}

// The order matters. aboutToChange goes out while the widgets still show the old theme, which is
// when the reveal takes its picture. m_theme is replaced before the shared widgets are told, so a
// listener that reads value() during their signal already gets the new theme. The same theme set
// again runs through all of this too.
void AppThemeNotifier::setValue(const AppTheme &theme)
{
    emit aboutToChange();
    m_theme = theme;
    WidgetTheme::setCurrent(widgetThemeFrom(m_theme));
    emit changed();
}

AppThemeNotifier &appThemeNotifier()
{
    static AppThemeNotifier notifier;
    return notifier;
}
