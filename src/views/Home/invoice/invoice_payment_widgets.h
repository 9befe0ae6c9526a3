#pragma once
// The small pieces of the invoice payment screen and its invoice dialog: a
// label and value row, the inline warning strip, the empty state, the
// paid/owed block with its progress bar, the entry of an open invoice in the
// list and the card of a selected invoice.
#include "platform/json.h"

#include <QColor>
#include <QAbstractButton>
#include <QIcon>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QToolButton;

QLabel *invoiceText(const QString &text, int pointSize, QFont::Weight weight, QWidget *parent,
                    const QColor &color = {});

// The label on the left taking the free width, the value on the right.
class InfoRow : public QWidget
{
    Q_OBJECT
public:
    InfoRow(const QString &label, const QString &value, bool emphasized = false,
            std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);
    QString label() const;
    QString value() const;

private:
    QLabel *m_label;
    QLabel *m_value;
};

// A light error-coloured strip with a warning icon and the message.
class InlineWarning : public QWidget
{
    Q_OBJECT
public:
    explicit InlineWarning(const QString &message, QWidget *parent = nullptr);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A large grey icon, the message and an optional action below.
class EmptyState : public QWidget
{
    Q_OBJECT
public:
    EmptyState(const QIcon &icon, const QString &message, QWidget *action = nullptr, QWidget *parent = nullptr);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Paid so far, what is still owed (highlighted as a tinted box or as an
// emphasized row), a progress bar in green over the error colour and the
// percentage.
class PaymentStatusBlock : public QWidget
{
    Q_OBJECT
public:
    PaymentStatusBlock(double totalPaid, double outstandingDebt, double progress, bool compact, bool highlightDebt,
                       QWidget *parent = nullptr);
    // progress x 100 without decimals and "%".
    static QString percentText(double progress);
    QString percentShown() const;
    QProgressBar *bar() const { return m_bar; }

private:
    QProgressBar *m_bar;
    QLabel *m_percent;
};

// One open invoice in the list, pressed to open its dialog: the number, the
// description (two lines at most) and what it still owes, one under the
// other. Each text keeps its own line and is cut with an ellipsis when the
// entry is narrow, so no text is ever drawn over another; the entry is as
// tall as its texts need in the font they are drawn with, however many
// entries share the list. It is no push button: the application's rule for
// those gives a least height of its own, below what these texts need, to
// which a long list would squeeze every entry.
class OpenInvoiceEntry : public QAbstractButton
{
    Q_OBJECT
public:
    OpenInvoiceEntry(const Json &invoice, bool chosen, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    // Its border and background, as its style sheet gives them.
    void paintEvent(QPaintEvent *event) override;

private:
    // The description's room: two lines of its font, whatever it holds.
    void keepDescriptionRoom();
    QLabel *m_description = nullptr;
};

// One selected invoice in the summary: title with edit and remove buttons,
// its value, the amount paid now and its compact status block.
class SelectedInvoiceCard : public QWidget
{
    Q_OBJECT
public:
    SelectedInvoiceCard(const Json &invoice, std::function<void()> onEdit, std::function<void()> onRemove, bool enabled,
                        QWidget *parent = nullptr);
    QToolButton *editButton() const { return m_edit; }
    QToolButton *removeButton() const { return m_remove; }
    qint64 invoiceId() const { return m_id; }

private:
    QToolButton *m_edit;
    QToolButton *m_remove;
    qint64 m_id = 0;
};

// The colours the two screens use for what is paid and owed, and for the
// quieter texts and icons beside them.
QColor invoicePaidGreen();
QColor invoiceErrorColor();
QColor invoiceMutedColor();
