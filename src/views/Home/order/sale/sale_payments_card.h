#pragma once
// The sale screen's payments card: one amount field per tender type
// (discount tender types first, only with the whole discount set-up), the
// row buttons, the change line and the "payments must cover" line.
#include <QHash>
#include <QList>
#include <QWidget>

class OrderNewPage;
class OrderNewPageState;
class QLabel;
class QToolButton;
class QVBoxLayout;
class TextfieldTheme;

class SalePaymentsCard : public QWidget
{
    Q_OBJECT
public:
    SalePaymentsCard(OrderNewPage *page, OrderNewPageState *state, QWidget *parent = nullptr);

    void refresh();
    // Whether the discount tender types are shown: charge, its tax and rate set.
    static bool discountsConfigured();

    struct Row
    {
        qint64 id = 0;
        QWidget *box = nullptr;
        TextfieldTheme *field = nullptr;
        QToolButton *percent = nullptr;   // retire discount
        QToolButton *fill = nullptr;      // not a discount
        QToolButton *remove = nullptr;    // discount with an amount
        QToolButton *qr = nullptr;
        QLabel *qrSpinner = nullptr;
        QToolButton *qrCancel = nullptr;
        QLabel *change = nullptr;
    };
    const QList<Row> &rows() const { return m_rows; }
    const Row *row(qint64 tenderId) const;
    QLabel *discountsHeading() const { return m_discountsHeading; }
    QLabel *methodsHeading() const { return m_methodsHeading; }
    QLabel *mustCoverLine() const { return m_mustCover; }
    bool showsShimmer() const;
    // The amount fields with their row buttons, in reading order.
    QList<QWidget *> tabChain() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();

    OrderNewPage *m_page;
    OrderNewPageState *m_state;
    QVBoxLayout *m_layout;
    QWidget *m_shimmer;
    QWidget *m_rowsBox = nullptr;
    QLabel *m_discountsHeading = nullptr;
    QLabel *m_methodsHeading = nullptr;
    QLabel *m_mustCover;
    QList<Row> m_rows;
    QString m_key;
};
