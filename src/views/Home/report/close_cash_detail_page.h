#pragma once
// One cash close: who and which terminal, its dates, status, totals of orders
// and returns, grand total and payments; the action that closes it while it
// is not processed, and printing on the roll printer or as a Letter page.
#include "views/Home/report/close_cash_detail_state.h"
#include "views/Home/report/close_cash_record.h"

#include <QWidget>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class PageFrame;
class QLabel;
class QPushButton;

// The two report layouts (PDF bytes of a close); the application wires the
// document layouts in. An empty result or a throw means the bytes could not
// be built.
using CloseCashLayout = std::function<QCoro::Task<QByteArray>(CloseCashRecord)>;
struct CloseCashLayouts
{
    CloseCashLayout roll; // 75 mm roll ("POS 80mm")
    CloseCashLayout letter; // US Letter ("Carta")
};

class CloseCashDetailPage : public QWidget
{
    Q_OBJECT
public:
    explicit CloseCashDetailPage(Json firstRecord, QWidget *parent = nullptr);

    static CloseCashLayouts layouts;
    static constexpr int kNarrowBelow = 700;

    const CloseCashDetailState &state() const { return *m_state; }
    bool isNarrow() const { return width() < kNarrowBelow; }
    QWidget *body() const { return m_body; }
    QPushButton *closeButton() const { return m_closeButton; }
    // The retry of the read after a close whose answer was lost; null otherwise.
    QPushButton *retryButton() const { return m_retryButton; }
    QPushButton *letterButton() const { return m_letter; }
    QPushButton *rollButton() const { return m_roll; }

    QCoro::Task<> _load();
    QCoro::Task<> _reread();
    QCoro::Task<> _closeAction();
    QCoro::Task<> _printRoll();
    QCoro::Task<> _printLetter();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *buildBody();
    QCoro::Task<bool> askToPrint();
    // The bytes of one layout; empty when there is none or it failed.
    QCoro::Task<QByteArray> build(CloseCashLayout layout);

    CloseCashDetailState *m_state;
    PageFrame *m_frame;
    QWidget *m_body = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_retryButton = nullptr;
    QPushButton *m_letter = nullptr;
    QPushButton *m_roll = nullptr;
    bool m_builtNarrow = false;
};
