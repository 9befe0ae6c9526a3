#pragma once
// The menu button of a main screen's title bar: opens the navigation drawer
// over that screen.
#include <QToolButton>

class QLabel;

class MenuDrawerButton : public QToolButton
{
    Q_OBJECT
public:
    // `screen` is the screen the drawer opens over.
    explicit MenuDrawerButton(QWidget *screen, QWidget *parent = nullptr);
    // On a coloured title bar the icon takes the bar's foreground colour.
    void setOnAppBar(bool onAppBar);
    // On a bar in colours of its own (a credit note's red one), its foreground.
    void setBarForeground(const QColor &foreground);

private:
    void refreshIcon();
    QWidget *m_screen;
    bool m_onAppBar = false;
    QColor m_barForeground;
};

// Puts a menu button in front of `title` in its layout, for screens whose
// title bar is a single label.
MenuDrawerButton *installMenuButtonBeside(QWidget *screen, QLabel *title);
