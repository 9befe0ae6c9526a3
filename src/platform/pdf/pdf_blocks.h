#pragma once
// The blocks of our PDF documents, in points. Every block measures its height
// for a given width and paints itself into a rectangle of that size; the
// document (pdf_document.h) stacks them into pages. Text is Helvetica (Nimbus
// Sans, embedded), measured on the same 72 dpi PDF device it is drawn on.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

#include "platform/pdf/barcode_symbol.h"

class QPainter;
class QPaintDevice;

namespace pdf {

struct TextStyle
{
    double size = 12;
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;

    TextStyle sized(double s) const
    {
        auto t = *this;
        t.size = s;
        return t;
    }
    TextStyle boldened(bool b = true) const
    {
        auto t = *this;
        t.bold = b;
        return t;
    }
    TextStyle italicised(bool i = true) const
    {
        auto t = *this;
        t.italic = i;
        return t;
    }
    TextStyle coloured(const QColor &c) const
    {
        auto t = *this;
        t.color = c;
        return t;
    }
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// Helvetica, Helvetica-Bold or Helvetica-Oblique at the style's size.
QFont fontFor(const TextStyle &style);
// The device texts are measured on (a PDF writer at 72 dpi).
QPaintDevice *measureDevice();

class Block
{
public:
    virtual ~Block() = default;
    virtual double heightFor(double width) const = 0;
    // The width the block would take without wrapping (0 = any).
    virtual double naturalWidth() const { return 0; }
    virtual void paint(QPainter &painter, const QRectF &area) const = 0;
    // A flexible filler takes the rest of the page and draws nothing.
    virtual bool isFiller() const { return false; }
};
using BlockPtr = std::shared_ptr<const Block>;

// One run of a text with its own style (a bold label before a value).
struct Span
{
    QString text;
    TextStyle style;
};

// Text wrapped at word boundaries (anywhere for a word longer than the line);
// maxLines > 0 keeps only that many lines.
BlockPtr text(const QString &text, const TextStyle &style = {}, HAlign align = HAlign::Left, int maxLines = 0);
BlockPtr richText(const std::vector<Span> &spans, HAlign align = HAlign::Left, int maxLines = 0);

BlockPtr spacer(double height);
BlockPtr filler();
// A line of `thickness` in the middle of a band `band` high.
BlockPtr rule(double thickness = 0.5, double band = 9, const QColor &color = Qt::black);

// An image fitted (aspect kept) into a box of boxWidth x boxHeight; the box
// keeps its size and is placed by `align` across the width.
BlockPtr image(const QImage &image, double boxWidth, double boxHeight, HAlign align = HAlign::Center);
// An image `width` wide with the height its aspect gives.
BlockPtr imageOfWidth(const QImage &image, double width, HAlign align = HAlign::Center);
// An empty box of a fixed size (a logo place kept without a logo).
BlockPtr emptyBox(double width, double height);

// A barcode or QR symbol drawn into width x height, placed by `align`.
BlockPtr symbol(const BarcodeSymbol &symbol, double width, double height, HAlign align = HAlign::Center,
                const QColor &color = Qt::black);

struct BoxStyle
{
    QMarginsF padding;
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    double borderWidth = 0;
    double radius = 0;
};
BlockPtr box(BlockPtr child, const BoxStyle &style);

// Children stacked top to bottom, each over the full width.
BlockPtr column(std::vector<BlockPtr> children);

// A width of a row's child or a table's column.
struct Width
{
    enum Kind { Fixed, Flex, Intrinsic, Proportional } kind = Flex;
    double value = 1; // points for Fixed, a share for Flex

    static Width fixed(double points) { return {Fixed, points}; }
    static Width flex(double share = 1) { return {Flex, share}; }
    // As wide as the widest content, without wrapping.
    static Width intrinsic() { return {Intrinsic, 0}; }
    // The full width shared in proportion to the widest content of each.
    static Width proportional() { return {Proportional, 0}; }
};

struct RowItem
{
    BlockPtr block;
    Width width;
};
// Children side by side; `spacing` between them.
BlockPtr row(std::vector<RowItem> items, VAlign align = VAlign::Top, double spacing = 0);
// A label at the left edge and a value at the right edge.
BlockPtr labelValue(const QString &label, const QString &value, const TextStyle &style);

struct TableCell
{
    BlockPtr block;
    VAlign align = VAlign::Top;
    QColor fill = Qt::transparent;
};

struct TableStyle
{
    QMarginsF padding{5, 5, 5, 5};
    QColor border = Qt::black;
    double borderWidth = 1; // 0: no lines
    bool innerLines = true; // between rows and columns too
};

// A table whose heading rows repeat on every page it runs over.
class Table final : public Block
{
public:
    Table(std::vector<Width> columns, std::vector<std::vector<TableCell>> rows, int headingRows, TableStyle style = {});

    double heightFor(double width) const override;
    double naturalWidth() const override;
    void paint(QPainter &painter, const QRectF &area) const override;

    std::vector<double> columnWidths(double width) const;
    double rowHeight(std::size_t row, const std::vector<double> &widths) const;
    std::size_t rowCount() const { return m_rows.size(); }
    int headingRows() const { return m_headingRows; }
    // Paints the given rows one under the other from `top`; gives the bottom.
    double paintRows(QPainter &painter, double left, double top, const std::vector<double> &widths, std::size_t first,
                     std::size_t last) const;

private:
    std::vector<Width> m_columns;
    std::vector<std::vector<TableCell>> m_rows;
    int m_headingRows;
    TableStyle m_style;
};

} // namespace pdf
