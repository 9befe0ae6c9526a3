#pragma once
// The dialog of one invoice: its value, what was paid and is still owed, its
// lines, and how much of it is paid now. It gives that amount (0 < amount <=
// outstanding balance, as read), or nothing when cancelled, clicked outside
// or closed with Escape.
#include "platform/json.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class TextfieldTheme;

// The invoice's lines, as wide as the dialog's value box and 560 at least
// (scrolling sideways when narrower), the second, fourth ... rows tinted.
class InvoiceLinesTable : public QWidget
{
    Q_OBJECT
public:
    explicit InvoiceLinesTable(const Json &lines, QWidget *parent = nullptr);
    int rowCount() const { return int(m_rows.size()); }
    // Product, quantity, price and subtotal as shown.
    QStringList rowTexts(int row) const { return m_rows.value(row); }
    QColor rowBackground(int row) const { return m_backgrounds.value(row); }
    // The least width.
    static constexpr int kWidth = 560;

private:
    QList<QStringList> m_rows;
    QList<QColor> m_backgrounds;
};

class InvoicePaymentDialog : public QWidget
{
    Q_OBJECT
public:
    InvoicePaymentDialog(Json invoice, std::optional<double> initialAmount, QWidget *parent = nullptr);

    TextfieldTheme *amountField() const { return m_field; }
    QPushButton *submitButton() const { return m_submit; }
    QPushButton *cancelButton() const { return m_cancel; }
    InvoiceLinesTable *linesTable() const { return m_table; }
    bool isEditMode() const { return m_initial.has_value(); }
    std::optional<QString> amountError() const { return m_amountError; }
    QString amountText() const;

    // Closes with the amount when it is above 0 and not above the balance;
    // else shows the message and stays.
    void _submit();

signals:
    void submitted(double amount);
    void cancelled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshHelp();
    // Scrolls the body so that the amount field and the line under it show.
    void revealAmountField();

    Json m_invoice;
    std::optional<double> m_initial;
    std::optional<QString> m_amountError;
    TextfieldTheme *m_field = nullptr;
    QLabel *m_help = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPushButton *m_submit = nullptr;
    QPushButton *m_cancel = nullptr;
    InvoiceLinesTable *m_table = nullptr;
};

// Shows the dialog over `context`'s window and waits for its answer.
QCoro::Task<std::optional<double>> showInvoicePaymentDialog(QWidget *context, Json invoice,
                                                            std::optional<double> initialAmount);
