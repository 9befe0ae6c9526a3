#pragma once
// One row of the navigation drawer: icon (or a small progress circle), label,
// hover and focus feedback, and a highlight for the screen the user is on.
#include "shared/menu_drawer/drawer_entries.h"

#include <QAbstractButton>
#include <QTimer>

class DrawerEntryButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit DrawerEntryButton(const DrawerItem &item, QWidget *parent = nullptr);

    const DrawerItem &item() const { return m_item; }
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    // Taps are ignored (busy drawer, or the cash close under way).
    void setInert(bool inert);
    bool isInert() const { return m_inert; }
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void nextCheckState() override {}
    bool hitButton(const QPoint &pos) const override;

private:
    DrawerItem m_item;
    bool m_current = false;
    bool m_inert = false;
    bool m_loading = false;
    bool m_hover = false;
    bool m_keyboardFocus = false;
    int m_spin = 0;
    QTimer m_spinTimer;
};
