#pragma once
// The held tickets' cards, painted: one per ticket, with its title, its
// delete and resume buttons, its customer and its badges (products, total,
// last hold, the mark of a sale that may be booked); a tap, Enter or an
// assistive tool's press on a card opens it to its products and payments.
// None of it is a widget, so a page of two hundred tickets costs what the
// cards in view cost to draw.
#include "shared/widgets/painted_card_view.h"
#include "views/Home/order/held/held_ticket.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <optional>
#include <vector>

// The card's title: "orderName" trimmed, else the credit note or new order text.
QString heldTicketTitle(const HeldTicket &ticket);
bool heldTicketIsReturn(const HeldTicket &ticket);
// The payment rows {name, amount}: "paymentDetails" when it is a list, else
// the amounts of "payments" that read as a number other than 0 (with "," as
// a decimal mark), named from `methodNames` (tender id -> name).
QList<QPair<QString, QString>> heldTicketPayments(const Json &data, const QHash<QString, QString> &methodNames);

class HeldTicketCardList : public PaintedCardView
{
    Q_OBJECT
public:
    // The parts of a card, by id; the badges follow from BadgePart on.
    enum PartId { TitlePart = 1, DeletePart, ResumePart, BadgePart };

    explicit HeldTicketCardList(QWidget *parent = nullptr);
    // The tickets in their order; `methodNames` names the tender types
    // (id -> name) of tickets saved without their payment details. Every
    // card starts closed.
    void setTickets(const QList<HeldTicket> &tickets, const QHash<QString, QString> &methodNames);
    const QList<HeldTicket> &tickets() const { return m_tickets; }

    // What card `index` shows.
    QString title(int index) const;
    bool isReturn(int index) const;
    QColor accent(int index) const;
    // The badges' texts in order: products, total, last hold, then the
    // "sent" mark when the sale may be booked.
    QStringList badgeTexts(int index) const;
    bool hasSentMark(int index) const;
    // The payments of the opened card, "name $amount" each.
    QStringList paymentRows(int index) const;
    bool isExpanded(int index) const;
    void setExpanded(int index, bool expanded);

    QList<Part> parts(int index) const override;
    QString cardName(int index) const override;
    QString cardDescription(int index) const override;

signals:
    void resumeRequested(const HeldTicket &ticket);
    void deleteRequested(const HeldTicket &ticket);

protected:
    void paintCard(QPainter &painter, int index, const QRect &rect) const override;
    int cardHeight(int index, int width) const override;
    void lookChanged() override;

private:
    enum class Tone { Accent, Success, Date, Error };
    struct Badge
    {
        QString icon;
        QString text;
        Tone tone = Tone::Accent;
        int width = 0;
    };
    struct Row
    {
        QString name;
        QString value;
    };
    // What one card shows, worked out the first time it is drawn or asked for.
    struct Card
    {
        QString title;
        bool isReturn = false;
        QString customer;
        QList<Badge> badges;
        bool sentMark = false;
        QList<Row> products;
        QList<Row> payments;
    };
    struct CardLayout
    {
        QRect title, remove, resume, customer;
        QString titleText; // broken into lines and cut to fit
        QList<QRect> badges;
        int divider = -1;
        QRect products, payments; // the sections' boxes (empty for none)
        int height = 0;
    };
    const Card &card(int index) const;
    CardLayout geometry(const Card &card, int width, bool expanded) const;
    // A section's height at `width`, and the section drawn when `painter` is given.
    int section(QPainter *painter, const QRect &box, const QString &icon, const QString &title, const QColor &color,
                const QList<Row> &rows) const;
    QColor toneColor(Tone tone, bool isReturn) const;
    QFont titleFont() const;
    QSize resumeSize() const;

    QList<HeldTicket> m_tickets;
    QHash<QString, QString> m_methodNames;
    QSet<int> m_expanded;
    mutable std::vector<std::optional<Card>> m_cards;
};
