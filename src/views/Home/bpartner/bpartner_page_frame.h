#pragma once
// The frame of a customer screen: the app bar (optional back arrow, title),
// a scrolling area holding the content box of at most 800 wide, and the
// shared footer at the bottom.
#include <QWidget>

class CustomContainer;
class QLabel;
class QToolButton;
class QVBoxLayout;

class BPartnerPageFrame : public QWidget
{
    Q_OBJECT
public:
    // `content` goes inside the content box; `centredTitle` centres the title.
    BPartnerPageFrame(QWidget *content, bool withBack, bool centredTitle, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QToolButton *backButton() const { return m_back; }
    QLabel *titleLabel() const { return m_title; }
    // Lays `widget` between the app bar and the scrolling area.
    void insertAboveContent(QWidget *widget);

signals:
    void backRequested();

private:
    void refreshTheme();

    QVBoxLayout *m_layout;
    QToolButton *m_back = nullptr;
    QLabel *m_title;
};

// Closes `screen` with `result` when it is the navigator's top screen.
void popScreen(QWidget *screen, const QVariant &result);
