#pragma once
// The history list's cards: one per order (with its action menu) and one per
// invoice-payment receipt (with its print button), and the pills they carry.
#include "views/Home/order/tickets/invoice_payment_receipt.h"
#include "views/Home/order/order_record.h"

#include <QFrame>
#include <QIcon>
#include <QStringList>

class QMenu;
class QToolButton;

// A fully rounded pill: the colour at 12 % under a 1-pixel border, icon and
// label in the colour.
class HistoryPill : public QWidget
{
    Q_OBJECT
public:
    HistoryPill(const QString &text, const QColor &color, const QIcon &icon, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QFont pillFont() const;
    QString m_text;
    QColor m_color;
    QIcon m_icon;
};

// The status pill of an order; nullptr for no status.
HistoryPill *makeDocStatusPill(const OrderRecord &order, QWidget *parent);
// The red "Return generated" pill.
HistoryPill *makeReturnPill(QWidget *parent);

class OrderHistoryCard : public QFrame
{
    Q_OBJECT
public:
    OrderHistoryCard(const OrderRecord &order, bool posMode, QWidget *parent = nullptr);
    const OrderRecord &order() const { return m_order; }
    QToolButton *menuButton() const { return m_menuButton; }
    QMenu *menu() const { return m_menu; }
    // The menu's values, in order.
    QStringList menuValues() const { return m_values; }
    QString netText() const { return m_netText; }
    QString taxesText() const { return m_taxesText; }
    QString totalText() const { return m_totalText; }
    QList<HistoryPill *> pills() const;

signals:
    void activated();
    void actionChosen(const QString &value);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    OrderRecord m_order;
    QStringList m_values;
    QToolButton *m_menuButton;
    QMenu *m_menu;
    QString m_netText, m_taxesText, m_totalText;
};

class ReceiptHistoryCard : public QFrame
{
    Q_OBJECT
public:
    explicit ReceiptHistoryCard(const InvoicePaymentReceipt &receipt, QWidget *parent = nullptr);
    const InvoicePaymentReceipt &receipt() const { return m_receipt; }
    QToolButton *printButton() const { return m_print; }
    QString numberText() const { return m_numberText; }

signals:
    void activated();
    void printRequested();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    InvoicePaymentReceipt m_receipt;
    QToolButton *m_print;
    QString m_numberText;
};
