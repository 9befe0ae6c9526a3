#pragma once
// The sale screen's word on held sales whose order request went out without
// a readable answer (a lost answer, or a run that ended while the request
// was on its way): they may be booked and wait for their look-up. It says so
// and leads to the held tickets, where their cards carry the mark.
#include <QWidget>

class OrderNewPageState;
class QLabel;
class QPushButton;

class SaleWaitingNotice : public QWidget
{
    Q_OBJECT
public:
    explicit SaleWaitingNotice(const OrderNewPageState *state, QWidget *parent = nullptr);

    void refresh();
    QLabel *text() const { return m_text; }
    QPushButton *openButton() const { return m_open; }

signals:
    void openRequested();

private:
    const OrderNewPageState *m_state;
    QLabel *m_text;
    QPushButton *m_open;
};
