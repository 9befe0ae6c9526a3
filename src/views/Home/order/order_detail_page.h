#pragma once
// An order as it stands on the server: number, customer, date, status, its
// lines and total. Read-only; closing it tells the opener nothing changed.
#include "views/Home/order/order_record.h"

#include <QWidget>

class QPushButton;

class OrderDetailPage : public QWidget
{
    Q_OBJECT
public:
    explicit OrderDetailPage(OrderRecord order, QWidget *parent = nullptr);

    const OrderRecord &order() const { return m_order; }
    QPushButton *closeButton() const { return m_close; }

protected:
    void keyPressEvent(class QKeyEvent *event) override;

private:
    void closePage();

    OrderRecord m_order;
    QPushButton *m_close;
};
