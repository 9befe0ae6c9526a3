#pragma once
// The floating progress card of a catalogue synchronisation, shown in the
// navigator's overlay slots over every screen.
#include <QFrame>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
class SyncState;

class SyncProgressCard : public QFrame
{
    Q_OBJECT
public:
    enum class Kind { products, customers };

    explicit SyncProgressCard(Kind kind, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QPushButton *actionButton() const { return m_button; }
    QSize sizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuild();
    void onButton();

    Kind m_kind;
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

// The two cards as the shell shows them.
class ProductSyncOverlay : public SyncProgressCard
{
    Q_OBJECT
public:
    explicit ProductSyncOverlay(QWidget *parent = nullptr) : SyncProgressCard(Kind::products, parent) {}
};

class BPartnerSyncOverlay : public SyncProgressCard
{
    Q_OBJECT
public:
    explicit BPartnerSyncOverlay(QWidget *parent = nullptr) : SyncProgressCard(Kind::customers, parent) {}
};

// Puts both cards into the navigator's overlay slots.
void installSyncOverlays();
