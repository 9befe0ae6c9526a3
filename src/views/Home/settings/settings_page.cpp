/*
 * Builds the settings menu as a column of entries, some of which open a page while the others are
 * shown locked. A left click runs from mouseReleaseEvent through tap to the callback the page gave
 * the entry, and that callback pushes a new page on the navigator. Entries keep translation keys
 * and an icon name instead of finished content, so retranslate can rebuild texts, pixmaps and
 * colours whenever the theme or language changes.
 */
#include "views/Home/settings/settings_page.h"

#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/icons/icon.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "shared/widgets/app_bar.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/widget_theme.h"
#include "views/Home/settings/settings_content_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

// Lays out the icon, the two texts and the trailing mark, but leaves their content to retranslate.
// An empty subtitle key gives an entry with a title only.
SettingsMenuItem::SettingsMenuItem(const QString &icon, const QString &titleKey, const QString &subtitleKey,
                                   bool enabled, std::function<void()> onTap, QWidget *parent)
    : QFrame(parent)
    , m_titleKey(titleKey)
    , m_subtitleKey(subtitleKey)
    , m_enabled(enabled)
    , m_onTap(std::move(onTap))
    , m_iconName(icon)
{
    setObjectName(QStringLiteral("settingsMenuItem"));
    // An entry not offered yet takes no click, and assistive tools say so.
    setEnabled(enabled);
    setMinimumHeight(64);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(14);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setFixedSize(40, 40);
    row->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_subtitle = new QLabel(this);
    QFont small = m_subtitle->font();
    // Scales the widget's own font, so 10 points become 8.5.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_subtitle->setFont(small);
    // A hidden label takes no room in the layout, so a lone title stays centred beside the icon.
    m_subtitle->setVisible(!subtitleKey.isEmpty());
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    // The texts take the spare width, which keeps the trailing mark at the right edge.
    row->addLayout(texts, 1);
    m_trailing = new QLabel(this);
    m_trailing->setFixedSize(20, 20);
    row->addWidget(m_trailing);
    followThemeAndLanguage(this, [this] { retranslate(); });
    // Must come last, as it writes to the labels created above.
    retranslate();
}

QString SettingsMenuItem::title() const { return m_title->text(); }

// The icons are pixmaps painted in a theme colour, so a new theme means drawing them again and not
// just restyling the labels.
void SettingsMenuItem::retranslate()
{
    const WidgetTheme &theme = WidgetTheme::current();
    const QColor colour = m_enabled ? theme.primary : withOpacity(theme.onSurface, 0.38);
    m_title->setText(tx(m_titleKey));
    if (!m_subtitleKey.isEmpty())
        m_subtitle->setText(tx(m_subtitleKey));
    m_icon->setPixmap(icons::pixmap(m_iconName, colour, 22, devicePixelRatioF()));
    // HexArgb keeps the alpha in the colour's name; the default format would drop it and paint a
    // solid tile.
    m_icon->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 10px;").arg(withOpacity(colour, 0.12).name(QColor::HexArgb)));
    m_trailing->setPixmap(icons::pixmap(m_enabled ? QStringLiteral("chevron_right") : QStringLiteral("lock"),
                                        m_enabled ? withOpacity(theme.onSurface, 0.6) : colour, 20,
                                        devicePixelRatioF()));
    // The rule names the object because QLabel is itself a QFrame: a plain QFrame rule would put
    // the border around the labels too.
    setStyleSheet(
        QStringLiteral("QFrame#settingsMenuItem { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(theme.card.name(), theme.divider.name()));
}

// Locked entries are made with an empty callback, and calling an empty std::function throws.
void SettingsMenuItem::tap()
{
    if (m_enabled && m_onTap)
        m_onTap();
}

// The click counts on release and only inside the entry, so pressing and then dragging off cancels
// it. tap comes last, so nothing here touches the entry after its callback has run.
void SettingsMenuItem::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

SettingsPage::SettingsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("screen"));
    MenuDrawer::markScreen(this, DrawerAction::settings);
    // It leads with the drawer's menu and has no back: what lies beneath it
    // can never be shown again.
    Navigator::declareNeverClosesOntoBeneath(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *frame = new PageFrame(this, PageFrame::Leading::menu, this);
    frame->setFooterMargins(QMargins(0, 0, 0, 8));
    layout->addWidget(frame);
    AppBar *bar = frame->bar();
    followThemeAndLanguage(bar, [bar] { bar->setTitle(tx("settings")); });
    bar->setTitle(tx("settings"));

    auto *content = new QWidget;
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 24, 16, 24);
    auto *column = new QWidget(content);
    // The column grows with the window up to 640 and is centred beyond that. In a content 1000
    // wide, 968 remain between the margins, which leaves 164 on each side.
    column->setMaximumWidth(640);
    auto *entries = new QVBoxLayout(column);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(10);
    centre->addWidget(column, 1);

    // Wraps a page factory into a tap callback. The page is made on the tap, so each visit starts
    // with a fresh one, and the navigator is looked up then too, since this screen need not be
    // inside one while it is being built. Without a navigator no page is made, so none is left
    // without an owner.
    auto push = [this](std::function<QWidget *()> make) {
        return [this, make] {
            if (Navigator *nav = navigatorFor(this))
                nav->push(make());
        };
    };
    const QString notYet = QStringLiteral("notAvailableYet");
    // The order here is the order on screen. The column owns the entries; the list only points to
    // them.
    m_entries = {
        new SettingsMenuItem(QStringLiteral("business"), QStringLiteral("organizationInfo"), QString(), true,
                             push([] { return new OrgSettingsPage; }), column),
        new SettingsMenuItem(QStringLiteral("shield"), QStringLiteral("changePassword"), QString(), true,
                             push([] { return makeChangePasswordPage(); }), column),
        new SettingsMenuItem(QStringLiteral("contrast"), QStringLiteral("myProfile"), notYet, false, {}, column),
        new SettingsMenuItem(QStringLiteral("contrast"), QStringLiteral("themeAppearance"), notYet, false, {}, column),
        new SettingsMenuItem(QStringLiteral("person_add"), QStringLiteral("createEmployee"), notYet, false, {}, column),
    };
    for (SettingsMenuItem *entry : m_entries)
        entries->addWidget(entry);
    // Takes the height left over, so the entries stay together at the top.
    entries->addStretch();
    frame->setScrollingBody(content);
}
