/*
 * Declares a frame that edits the pending criteria of an OrderListState owned elsewhere. Edits
 * reach the state at once, but the drawer does not listen to the state: after a change there,
 * refresh() has to be called, and setTexts() for the two text fields.
 */
#pragma once
// The history's search drawer: the criteria edited before they go to the
// server, and the pinned filters. It slides in from the right edge.
#include "shared/widgets/choice_box.h"

#include <QFrame>

class GlassSwitch;
class OrderListState;
class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class TextfieldTheme;

class HistorySearchDrawer : public QFrame
{
    Q_OBJECT
public:
    // The state is held by reference and used by the handlers, so it must outlive the drawer.
    HistorySearchDrawer(OrderListState &state, QWidget *parent = nullptr);

    // Width of the window held between 320 and 460.
    static int widthFor(int windowWidth);

    TextfieldTheme *customerField() const { return m_customer; }
    TextfieldTheme *documentField() const { return m_document; }
    ChoiceBox *statusBox() const { return m_status; }
    ChoiceBox *organizationBox() const { return m_organization; }
    GlassSwitch *onlyMineSwitch() const { return m_onlyMine; }
    QPushButton *pinButton() const { return m_pin; }
    QPushButton *resetButton() const { return m_reset; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *searchButton() const { return m_search; }
    QToolButton *closeButton() const { return m_close; }

    // Follows the state (pending criteria, busy, pinned).
    void refresh();
    void setTexts(const QString &customerText, const QString &documentText);

signals:
    // Sent by the close button, the cancel button and Escape. The drawer does not hide itself;
    // that is up to the receiver.
    void cancelRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();
    void fitPinRow();
    void rebuildChoices();
    void textsEdited();
    void submit();

    OrderListState &m_state;
    // The widgets are all created in the constructor and belong to the drawer through Qt's parent
    // chain, so callers of the accessors must not delete them.
    TextfieldTheme *m_customer;
    TextfieldTheme *m_document;
    ChoiceBox *m_status;
    ChoiceBox *m_organization;
    GlassSwitch *m_onlyMine;
    QLabel *m_title;
    QLabel *m_statusLabel;
    QLabel *m_organizationLabel;
    QLabel *m_onlyMineTitle;
    QLabel *m_onlyMineSubtitle;
    QLabel *m_pinnedTitle;
    QLabel *m_pinnedInfo;
    QScrollArea *m_scroll;
    QBoxLayout *m_pinRow;
    QPushButton *m_pin;
    QPushButton *m_reset;
    QPushButton *m_clear;
    QPushButton *m_cancel;
    QPushButton *m_search;
    QToolButton *m_close;
    // True only while refresh() redraws the choices and buttons; textsEdited() does nothing
    // meanwhile.
    bool m_refreshing = false;
};
