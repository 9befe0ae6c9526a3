#pragma once
// The sale screen's payments card: one amount field per tender type
// (discount tender types first, only with the whole discount set-up), the
// row buttons, the change line and the "payments must cover" line.
#include <QHash>
#include <QList>
#include <QWidget>

class OrderNewPageState;
class QLabel;
class QToolButton;
class QVBoxLayout;
class TextfieldTheme;

// The card reads the sale state and tells its screen what the cashier did
// through its signals; it changes nothing itself.
class SalePaymentsCard : public QWidget
{
    Q_OBJECT
public:
    explicit SalePaymentsCard(const OrderNewPageState *state, QWidget *parent = nullptr);

    void refresh();
    // Whether the discount tender types are shown: charge, its tax and rate set.
    static bool discountsConfigured();

    struct Row
    {
        qint64 id = 0;
        QWidget *box = nullptr;
        TextfieldTheme *field = nullptr;
        QToolButton *percent = nullptr; // retire discount
        QToolButton *fill = nullptr; // not a discount
        QToolButton *remove = nullptr; // discount with an amount
        QToolButton *qr = nullptr;
        QLabel *qrSpinner = nullptr;
        QToolButton *qrCancel = nullptr;
        QLabel *change = nullptr;
    };
    const QList<Row> &rows() const { return m_rows; }
    const Row *row(qint64 tenderId) const;
    QLabel *discountsHeading() const { return m_discountsHeading; }
    // Under the discounts of a return of a discounted order: why they are locked.
    QLabel *returnedDiscountNote() const { return m_returnedDiscountNote; }
    QLabel *methodsHeading() const { return m_methodsHeading; }
    QLabel *mustCoverLine() const { return m_mustCover; }
    bool showsShimmer() const;
    // The amount fields with their row buttons, in reading order.
    QList<QWidget *> tabChain() const;

signals:
    // The amount field of a tender type changed to `text`.
    void paymentTyped(qint64 tenderId, const QString &text);
    void retireDiscountRequested(qint64 tenderId);
    void fillRemainingRequested(qint64 tenderId);
    void discountRemoveRequested(qint64 tenderId);
    void qrRequested(qint64 tenderId);
    // The row's cancellation of a paid QR amount (not yet confirmed).
    void qrCancelRequested(qint64 tenderId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();

    const OrderNewPageState *m_state;
    QVBoxLayout *m_layout;
    QWidget *m_shimmer;
    QWidget *m_rowsBox = nullptr;
    QLabel *m_discountsHeading = nullptr;
    QLabel *m_returnedDiscountNote = nullptr;
    QLabel *m_methodsHeading = nullptr;
    QLabel *m_mustCover;
    QList<Row> m_rows;
    QString m_key;
};
