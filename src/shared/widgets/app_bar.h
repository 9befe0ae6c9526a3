#pragma once
// The coloured title bar of a screen: a leading button (the menu button of a
// main screen, or a back arrow), the title cut with an ellipsis so it never
// runs into the button, and trailing actions. It follows the theme.
#include <QFrame>
#include <functional>

class ElidingLabel;
class QHBoxLayout;
class QToolButton;

class AppBar : public QFrame
{
    Q_OBJECT
public:
    explicit AppBar(QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const;
    ElidingLabel *titleLabel() const { return m_title; }
    // Centres the title over the whole bar (it keeps clear of the buttons).
    void setTitleCentred(bool centred);
    // Puts `widget` (such as the menu button) in the leading place.
    void setLeading(QWidget *widget);
    // A back arrow in the leading place; pressing it runs `action`.
    QToolButton *setBackAction(std::function<void()> action);
    QToolButton *backButton() const { return m_back; }
    void addAction(QWidget *action);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshTheme();
    void balance();
    QHBoxLayout *m_row;
    QWidget *m_leading = nullptr;
    QWidget *m_leadingSlot;
    ElidingLabel *m_title;
    QWidget *m_trailingSlot;
    QHBoxLayout *m_actions;
    QToolButton *m_back = nullptr;
    std::function<void()> m_backAction;
    bool m_centred = false;
};
