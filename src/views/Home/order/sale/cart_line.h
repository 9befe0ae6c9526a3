#pragma once
// One line of the sale being entered: a copy of the product record it was
// made from with the sale's own keys ("quantity", "price", "PriceList",
// "Discount", "C_Tax_ID", "Description", "catalogPriceAtAdd",
// "priceSyncState", and later "serverPrice", "serverPriceList",
// "manualPriceOverride"). Held tickets store lines unchanged.
#include "platform/json.h"
#include "views/Home/product/product_record.h"

#include <QList>
#include <optional>

using CartLine = Json;

// The sale's lines, each with a revision number that changes whenever the
// line does (a new line gets a number never used before), so a screen redraws
// only the lines whose number moved instead of comparing their contents.
class CartLines
{
public:
    const QList<CartLine> &all() const { return m_lines; }
    qsizetype size() const { return m_lines.size(); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    const CartLine &operator[](qsizetype index) const { return m_lines[index]; }
    QList<CartLine>::const_iterator begin() const { return m_lines.cbegin(); }
    QList<CartLine>::const_iterator end() const { return m_lines.cend(); }
    quint64 revision(qsizetype index) const { return m_revisions.value(index); }
    // Moves with every change of the lines (an edit, an add, a removal).
    quint64 changeCount() const { return m_changes; }

    // The line to change in place; its revision moves.
    CartLine &edit(qsizetype index);
    void append(CartLine line);
    void insert(qsizetype index, CartLine line);
    void removeAt(qsizetype index);
    void clear();
    void assign(QList<CartLine> lines);
    // As assign, where the lines that are unchanged copies of lines held now
    // (`unchangedFrom[i]` their index, -1 for none) keep their revision.
    void assign(QList<CartLine> lines, const QList<int> &unchangedFrom);

private:
    QList<CartLine> m_lines;
    QList<quint64> m_revisions;
    quint64 m_lastRevision = 0;
    quint64 m_changes = 0;
};

namespace sale {

// A new line of `quantity` units of `product`, its tax as taxIdForLine
// gives it. "priceSyncState" is "pending" for a cached product.
CartLine cartLineFromProduct(const ProductRecord &product, qint64 quantity, const std::optional<Json> &defaultTax);

// The tax of a line, or of the product a line is made from: the one it
// carries (chosen in the line editor, a returned order's), else its tax
// category's among the session's taxes, else the tax its product record
// names, else `defaultTax`'s; null while none is known. Every road that
// puts a line in the cart without a tax, and every tax read, gives it so.
Json taxIdForLine(const Json &line, const std::optional<Json> &defaultTax);

// The line's product id, when it has one.
std::optional<qint64> lineProductId(const CartLine &line);
QString priceSyncState(const CartLine &line);

} // namespace sale
