#pragma once
// The frame of the dashboard and cash-close screens: an app bar with the menu
// button, the title and trailing actions, a scrolling area with the content
// box (at most 800 wide) and the shared footer.
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;

class HomePageFrame : public QWidget
{
    Q_OBJECT
public:
    // `screen` is the screen the drawer opens over.
    HomePageFrame(QWidget *screen, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QLabel *titleLabel() const { return m_title; }
    void addAction(QWidget *action);
    // The content box's child; replaces the previous one.
    void setContent(QWidget *content);
    // A body shown in place of the content box (a placeholder while loading).
    void setBareBody(QWidget *body);
    QWidget *content() const { return m_content; }

private:
    void refreshTheme();
    QLabel *m_title;
    QHBoxLayout *m_actions;
    QStackedWidget *m_body;
    QScrollArea *m_scroll;
    QWidget *m_content = nullptr;
    QWidget *m_bare = nullptr;
};
