#pragma once
// The history list's cards: one per order (with its action menu) and one per
// invoice-payment receipt (with its print button), and the pills they carry.
// The list paints its cards; the pills are also widgets for the order detail.
#include "views/Home/order/tickets/invoice_payment_receipt.h"
#include "views/Home/order/order_record.h"
#include "shared/widgets/painted_card_view.h"
#include "views/Home/order/history/history_search_criteria.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <optional>
#include <vector>

#include <QMenu>

// A fully rounded pill: the colour at 12 % under a 1-pixel border, icon and
// label in the colour.
class HistoryPill : public QWidget
{
    Q_OBJECT
public:
    HistoryPill(const QString &text, const QColor &color, const QString &iconName, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    QString iconName() const { return m_iconName; }
    QSize sizeHint() const override;
    // A pill drawn by a view that paints its own cards.
    static void paintPill(QPainter &painter, const QRect &box, const QString &text, const QColor &color,
                          const QString &iconName, const QFont &baseFont);
    static int widthFor(const QString &text, const QFont &baseFont);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    static QFont pillFont(const QFont &base);
    QString m_text;
    QColor m_color;
    QString m_iconName;
};

// The status pill of an order, for a dark or a light surface; nullptr for no
// status.
HistoryPill *makeDocStatusPill(const OrderRecord &order, bool onDarkSurface, QWidget *parent);
// The red "Return generated" pill, for a dark or a light surface.
HistoryPill *makeReturnPill(bool onDarkSurface, QWidget *parent);

// The history's cards, painted: an order card (customer, document, summary
// of amounts, pills and the action menu) per order and a receipt card (with
// its print button) per invoice-payment receipt. Only the cards in view are
// drawn; tapping a card, Enter on it or an assistive tool's press opens it.
class HistoryCardList : public PaintedCardView
{
    Q_OBJECT
public:
    // The parts of a card, by id.
    enum PartId { TitlePart = 1, MenuPart, PrintPart, PillPart };

    explicit HistoryCardList(QWidget *parent = nullptr);
    void setItems(const QList<HistoryItem> &items, bool posMode);
    const QList<HistoryItem> &items() const { return m_items; }

    QList<Part> parts(int index) const override;
    QString cardName(int index) const override;
    // The amounts an order card shows: net, taxes and total.
    QStringList amountTexts(int index) const;
    // The texts of a card's pills, in order.
    QStringList pillTexts(int index) const;
    // The menu of the card now open, if any.
    QMenu *openMenu() const { return m_menu; }

    // Where a card's pieces are drawn. The amounts and the pills wrap onto
    // more rows when the card is narrow, and the card grows to hold them.
    struct CardLayout
    {
        QRect avatar, title, subtitle, button;
        QRect box, boxIcon, boxTitle, calendar, date;
        QList<QRect> amountIcons, amountLabels, amountValues;
        int divider = 0;
        QList<QRect> pills;
        int height = 0;
    };
    // Card `index` as drawn now, in the view's coordinates.
    CardLayout cardLayout(int index) const;

signals:
    void orderActivated(const OrderRecord &order);
    void receiptActivated(const InvoicePaymentReceipt &receipt);
    void orderActionChosen(const QString &value, const OrderRecord &order);
    void receiptPrintRequested(const InvoicePaymentReceipt &receipt);

protected:
    void paintCard(QPainter &painter, int index, const QRect &rect) const override;
    int cardHeight(int index, int width) const override;
    int menuPart(int index) const override;
    void lookChanged() override;

private:
    struct Pill
    {
        QString text;
        QColor color;
        QString icon;
        bool docType = false;
        bool isReturn = false;
    };
    // What one card shows, worked out the first time it is drawn or asked
    // for, with the widths of its texts: laying it out at any width measures
    // nothing again.
    struct Card
    {
        bool receipt = false;
        QString title, subtitle, date, amountLabel;
        QStringList amounts; // net, taxes, total; the receipt's amount alone
        QList<Pill> pills;
        int dateWidth = 0;
        QList<int> labelWidths, amountWidths, pillWidths;
    };
    // Line heights, the menu button's size and the widths of the texts every
    // card shows, in the current look and language.
    struct Metrics
    {
        int title = 0, subtitle = 0, plain = 0, strong = 0;
        QSize button;
        int summary = 0;
        QList<int> orderLabels; // subtotal, taxes, total
        int receiptLabel = 0;
    };
    int pillWidth(const Pill &pill) const;
    const Card &card(int index) const;
    CardLayout geometry(const Card &card, int width) const;
    void showMenu(int index);
    void remeasure();

    QList<HistoryItem> m_items;
    bool m_posMode = false;
    mutable std::vector<std::optional<Card>> m_cards;
    QPointer<QMenu> m_menu;
    int m_cardHeight = 0;
    Metrics m_metrics;
    // Pill widths by text: the same few pills recur on every card.
    mutable QHash<QString, int> m_pillWidths;
};

// The action menu of an order card; each action carries its value.
QMenu *makeOrderMenu(const OrderRecord &order, bool posMode, QWidget *parent);
