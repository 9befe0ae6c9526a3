#pragma once
// The floating progress card of a catalogue synchronisation, shown in the
// navigator's overlay slots over every screen. It knows the synchronisation
// only as a SyncState: its counts, stop, and start for retry.
#include <QFrame>
#include <QList>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
class SyncState;

// What one card shows and follows.
struct SyncCardSetup
{
    SyncState *state = nullptr;
    // Text keys of the title and of the failure line.
    QString titleKey;
    QString errorKey;
    QString objectName;
    // Name of the background start in failure reports.
    QString taskName;
    // Other synchronisations whose changes also redraw this card.
    QList<SyncState *> alsoFollow;
};

class SyncProgressCard : public QFrame
{
    Q_OBJECT
public:
    explicit SyncProgressCard(SyncCardSetup setup, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QPushButton *actionButton() const { return m_button; }
    QString countText() const;
    QSize sizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuild();
    void onButton();

    SyncCardSetup m_setup;
    SyncState *m_state;
    bool m_expanded = false;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_expandIcon;
    QProgressBar *m_bar;
    QLabel *m_count;
    QLabel *m_page;
    QLabel *m_error;
    QPushButton *m_button;
};
