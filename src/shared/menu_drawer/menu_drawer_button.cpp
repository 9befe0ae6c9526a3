/*
 * Shows the title bar's menu button and keeps its look in step with theme, language and bar
 * colours. The two setters only store a value and call refreshIcon, which works out icon, style
 * sheet and texts from the stored state, so they may be called in either order. A click or F2
 * opens the drawer over the stored screen.
 */
#include "shared/menu_drawer/menu_drawer_button.h"

#include "shared/localization/localization.h"
#include "shared/menu_drawer/drawer_icons.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"

#include <QBoxLayout>
#include <QLabel>

MenuDrawerButton::MenuDrawerButton(QWidget *screen, QWidget *parent)
    : QToolButton(parent ? parent : screen)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("menuDrawerButton"));
    setAutoRaise(true);
    setIconSize(QSize(24, 24));
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    setShortcut(QKeySequence(Qt::Key_F2));
    refreshIcon();
    // The colour is drawn into the icon and the tooltip is translated text, so both have to be
    // made again.
    followThemeAndLanguage(this, [this] { refreshIcon(); });
    connect(this, &QToolButton::clicked, this, [this] { MenuDrawer::openOver(m_screen); });
}

void MenuDrawerButton::setOnAppBar(bool onAppBar)
{
    m_onAppBar = onAppBar;
    refreshIcon();
}

void MenuDrawerButton::setBarForeground(const QColor &foreground)
{
    m_barForeground = foreground;
    refreshIcon();
}

void MenuDrawerButton::refreshIcon()
{
    const AppTheme &theme = appThemeNotifier().value();
    QColor color = m_onAppBar ? theme.appBarForeground : theme.scheme.onSurface;
    // An invalid colour, the default, means none was set; a valid one wins over both theme
    // colours.
    if (m_barForeground.isValid())
        color = m_barForeground;
    setIcon(drawerIcon(DrawerGlyph::menu, color));
    // The focus shows as a ring, the hover as a soft disc.
    QColor hover = color;
    // Alpha 40 is 28 in hex, so white becomes #28ffffff; HexArgb below is needed because the plain
    // name() drops the alpha.
    hover.setAlpha(40);
    setStyleSheet(QStringLiteral("QToolButton#menuDrawerButton { border: 2px solid transparent; border-radius: 20px; }"
                                 " QToolButton#menuDrawerButton:hover { background: %1; }"
                                 " QToolButton#menuDrawerButton:focus { border-color: %2; }")
                      .arg(hover.name(QColor::HexArgb), color.name()));
    setToolTip(tx("menu"));
    setAccessibleName(tx("menu"));
}

MenuDrawerButton *installMenuButtonBeside(QWidget *screen, QLabel *title)
{
    auto *button = new MenuDrawerButton(screen);
    // The title must already have a parent widget. The cast gives null when that widget's layout
    // is no box layout.
    auto *layout = qobject_cast<QBoxLayout *>(title->parentWidget()->layout());
    const int index = layout ? layout->indexOf(title) : -1;
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(button, 0, Qt::AlignVCenter);
    if (index >= 0) {
        // The index was taken before the removal, so the row lands in the title's old place: a
        // title at 1 is taken out and the row goes in at 1.
        layout->removeWidget(title);
        row->addWidget(title, 1);
        layout->insertLayout(index, row);
    } else {
        row->addWidget(title, 1);
    }
    return button;
}
