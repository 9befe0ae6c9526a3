#pragma once
// The frame of a screen: the app bar (the drawer's menu button or a back
// arrow, the title, trailing actions), the body (a scrolling area holding the
// content box of at most 800 wide, or a body of the screen's own) and the
// shared footer at the bottom.
#include <QColor>
#include <QMargins>
#include <QVariant>
#include <QWidget>

class AppBar;
class MenuDrawerButton;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

class PageFrame : public QWidget
{
    Q_OBJECT
public:
    enum class Leading { menu, back };

    // `screen` is the screen the drawer opens over (menu) or the one the back
    // arrow closes (back: the frame emits backRequested).
    PageFrame(QWidget *screen, Leading leading, QWidget *parent = nullptr);
    // A screen whose bar is its own (the sale's two title lines, the history's
    // coloured bars): `ownBar` stands in the app bar's place; bar() is then
    // nullptr and the title and action setters do nothing.
    PageFrame(QWidget *ownBar, QWidget *parent);

    AppBar *bar() const { return m_bar; }
    void setTitle(const QString &title);
    QLabel *titleLabel() const;
    void setTitleCentred(bool centred);
    // The space between the leading button, the title and the actions (the
    // bar's own unless set; -1: the style's default, as the main screens had).
    void setBarGap(int gap);
    void addAction(QWidget *action);
    // The back arrow, or nullptr on a main screen.
    QToolButton *backButton() const;
    // The drawer's menu button, or nullptr on a screen with a back arrow.
    MenuDrawerButton *menuButton() const { return m_menu; }

    // The margins around the content box (8, 12, 8, 12 unless set before
    // setContent).
    void setContentMargins(const QMargins &margins) { m_contentMargins = margins; }
    // The space around the footer (0, 6, 0, 8 unless set).
    void setFooterMargins(const QMargins &margins);
    // Hides or shows the shared footer.
    void setFooterShown(bool shown);
    // The colour behind the body and the footer instead of the theme's window colour (invalid: the theme's again).
    void setBackground(const QColor &color);
    // The content box's child; replaces the previous one.
    void setContent(QWidget *content);
    // The scrolling area of the content (a screen tunes its scroll bars).
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *content() const { return m_content; }
    // `body` alone in the scrolling area, laid out by the screen (no content
    // box); replaces the previous content.
    void setScrollingBody(QWidget *body);
    // A body shown in place of the scrolling content box (a placeholder while
    // loading, or a screen that lays out its own body); nullptr goes back to
    // the content box.
    void setBareBody(QWidget *body);
    // Lays `widget` between the app bar and the body.
    void insertAboveBody(QWidget *widget);

signals:
    void backRequested();

private:
    void buildBodyAndFooter();

    QVBoxLayout *m_layout;
    AppBar *m_bar = nullptr;
    MenuDrawerButton *m_menu = nullptr;
    QStackedWidget *m_body;
    QScrollArea *m_scroll;
    QWidget *m_footer;
    QMargins m_contentMargins{8, 12, 8, 12};
    QWidget *m_content = nullptr;
    QWidget *m_bare = nullptr;
};

// Closes `screen` with `result` when it is the navigator's top screen.
void popScreen(QWidget *screen, const QVariant &result);
