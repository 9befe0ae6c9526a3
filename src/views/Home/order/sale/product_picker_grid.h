#pragma once
// The picker's product cards, painted: name (two lines at most), the heart
// of the favourite, code, price, stock and, once counted, the minus button
// and the units badge, which pops when its number changes. Only the cards in
// view are drawn; a tap, Enter or an assistive tool's press on a card adds a
// unit.
#include "platform/json.h"
#include "shared/widgets/painted_card_view.h"

#include <QHash>
#include <QSet>
#include <optional>
#include <vector>

class QVariantAnimation;

class ProductPickerGrid : public PaintedCardView
{
    Q_OBJECT
public:
    // The parts of a card, by id.
    enum PartId { FavoritePart = 1, DecreasePart, UnitsPart };
    static constexpr int kBadgePopMs = 220;
    static constexpr double kBadgePopPeak = 1.3;

    explicit ProductPickerGrid(QWidget *parent = nullptr);
    // The products shown, the units counted per product id and the favourites;
    // `loadingMore` shows "…" after the last card.
    void setProducts(const QList<Json> &products, const QHash<qint64, qint64> &units, const QSet<qint64> &favorites,
                     bool loadingMore);
    const QList<Json> &products() const { return m_products; }
    int indexOf(qint64 productId) const;
    qint64 productId(int index) const;
    qint64 units(int index) const;
    bool isFavorite(int index) const;
    // The pop of the badges whose number just changed, and a badge's size
    // now against its size at rest.
    const QVariantAnimation *badgePop() const { return m_pop; }
    double badgeScale(int index) const;

    QList<Part> parts(int index) const override;
    QString cardName(int index) const override;
    QString cardDescription(int index) const override;
    bool cardSelected(int index) const override;
    int heightForWidth(int width) const override;

signals:
    void incrementRequested(const Json &product);
    void decrementRequested(const Json &product);
    void favoriteToggled(qint64 productId);

protected:
    void paintCard(QPainter &painter, int index, const QRect &rect) const override;
    void paintEvent(QPaintEvent *event) override;
    void lookChanged() override;

private:
    // What one card shows, worked out the first time it is drawn or asked for.
    struct Card
    {
        qint64 id = 0;
        QString name, code, price, stock;
        bool stockLoading = false;
        bool stockAvailable = false;
    };
    struct Geometry;
    const Card &card(int index) const;
    QFont stockFont(const Card &card) const;
    Geometry geometry(int index, int width) const;

    QList<Json> m_products;
    QHash<qint64, qint64> m_units;
    QSet<qint64> m_favorites;
    bool m_loadingMore = false;
    QVariantAnimation *m_pop;
    QSet<qint64> m_popping;
    double m_popScale = 1;
    mutable std::vector<std::optional<Card>> m_cards;
};
