#pragma once
// The list of cash closes on the server, newest first, with a switch that
// keeps only the signed-in user's own. A card opens the close's detail; back
// goes to a new dashboard. Only the answer for the switch's latest value is
// shown; a failed read shows the failure with a retry.
#include "views/Home/report/report_funtions.h"

#include <QWidget>

class CloseCashListState;
class GlassSwitch;
class PageFrame;
class QPushButton;
class ReadRetry;
class QVBoxLayout;

class CloseCashPage : public QWidget
{
    Q_OBJECT
public:
    explicit CloseCashPage(QWidget *parent = nullptr);

    static constexpr int kSideBySideFrom = 420;

    bool isLoading() const;
    // The latest read failed: the failure and a retry show, no cards.
    bool loadFailed() const;
    // The retry of a failed read; null otherwise.
    QPushButton *retryButton() const { return m_retry; }
    // Reads a failed list again while the page is shown.
    ReadRetry *readRetry() const { return m_readRetry; }
    bool onlyMine() const;
    const QList<CloseCashRow> &rows() const;
    GlassSwitch *onlyMineSwitch() const { return m_switch; }
    // The cards in order.
    QList<QWidget *> cards() const { return m_cards; }

    void setOnlyMine(bool onlyMine);
    // The window's back action.
    void handleBack();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuildList();

    CloseCashListState *m_state;
    PageFrame *m_frame;
    GlassSwitch *m_switch;
    QWidget *m_listHolder;
    QVBoxLayout *m_list;
    QList<QWidget *> m_cards;
    QPushButton *m_retry = nullptr;
    ReadRetry *m_readRetry = nullptr;
};

// One close of the list; its two date blocks stack below 420 wide.
class CloseCashCard : public QWidget
{
    Q_OBJECT
public:
    explicit CloseCashCard(const CloseCashRow &row, QWidget *parent = nullptr);
    bool datesStacked() const;
    const CloseCashRow &row() const { return m_row; }

signals:
    void opened(const CloseCashRow &row);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    CloseCashRow m_row;
    class QBoxLayout *m_dates;
};
