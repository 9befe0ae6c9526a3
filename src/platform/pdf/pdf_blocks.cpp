/*
 * Builds the visual blocks that PDF pages are composed of, from wrapped text and images to nested
 * boxes, rows and tables. Factory functions wrap the internal classes in shared const pointers, so
 * callers handle them through the Block interface alone. Measuring and painting both walk down the
 * tree: a container works out each child's width, asks for the child's height at that width and
 * paints it into a rectangle of that size, so both passes must arrive at the same widths. Rows and
 * tables divide their width through one common routine. Text blocks keep their last layout, which
 * lets painting reuse what measuring produced.
 */
#include "platform/pdf/pdf_blocks.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>
#include <numeric>

namespace pdf {

QFont fontFor(const TextStyle &style)
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(style.size);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    // Unhinted outlines keep glyph widths from snapping to whole pixels, which at 72 dpi would
    // mean whole points and would shift line breaks.
    font.setStyleStrategy(QFont::PreferOutline);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QPaintDevice *measureDevice()
{
    // Never painted on: it only gives the 72 dpi metrics of the PDF engine.
    static QBuffer sink;
    // Built on the first call and then kept for the life of the process, so layouts can hold on to
    // the pointer. The sink is opened first because the writer needs an open device behind it, and
    // the resolution must equal the one Document::render sets, or measured and drawn text would
    // differ.
    static QPdfWriter *writer = [] {
        sink.open(QIODevice::WriteOnly);
        auto *w = new QPdfWriter(&sink);
        w->setResolution(72);
        return w;
    }();
    return writer;
}

namespace {

// Places a box of the given size at the top of the area, shifted sideways by the free width. A box
// 50 wide in an area 200 wide moves 75 to the right when centered and 150 when right-aligned. A
// box wider than the area gives a negative shift and sticks out: on both sides when centered, on
// the left when right-aligned.
QRectF placed(const QRectF &area, double width, double height, HAlign align)
{
    double x = area.left();
    if (align == HAlign::Center)
        x += (area.width() - width) / 2;
    else if (align == HAlign::Right)
        x += area.width() - width;
    return QRectF(x, area.top(), width, height);
}

Qt::Alignment qtAlign(HAlign align)
{
    switch (align) {
    case HAlign::Center: return Qt::AlignHCenter;
    case HAlign::Right: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

// Joins styled spans into one string with a format range per span, so that wrapping runs across
// span borders. Height and painting both go through laidOut(), while the unwrapped width has a
// separate layout and cache. The text never changes after construction, which is why neither cache
// needs a reset.
class TextBlock final : public Block
{
public:
    TextBlock(const std::vector<Span> &spans, HAlign align, int maxLines)
        : m_align(align)
        , m_maxLines(maxLines)
    {
        for (const auto &span : spans) {
            // Newlines are converted before the control filter, since a newline is itself a
            // control character and would become a space; the line separator is not one and
            // survives. Each replacement swaps one character for one, and "a\tb" comes out as "a
            // b".
            QString piece = span.text;
            // Line breaks of the data stay line breaks; other controls go.
            piece.replace(QLatin1Char('\n'), QChar::LineSeparator);
            for (QChar &c : piece)
                if (c.category() == QChar::Other_Control)
                    c = QLatin1Char(' ');
            QTextLayout::FormatRange range;
            // The start is taken before the piece is appended, so ranges follow each other without
            // gaps: spans of 6 and 4 characters give 0..5 and 6..9.
            range.start = int(m_text.size());
            range.length = int(piece.size());
            range.format.setFont(fontFor(span.style));
            range.format.setForeground(span.style.color);
            m_formats.append(range);
            m_text += piece;
        }
        // The base font for the layout; with no spans at all it falls back to the default style.
        m_font = spans.empty() ? fontFor({}) : fontFor(spans.front().style);
    }

    double heightFor(double width) const override { return laidOut(width).height; }

    double naturalWidth() const override
    {
        // A negative value means not measured yet, because 0 is a possible width.
        if (m_naturalWidth >= 0)
            return m_naturalWidth;
        QTextLayout layout(m_text, m_font, measureDevice());
        layout.setFormats(m_formats);
        QTextOption option;
        // Without wrapping, only the line separators in the text start a new line, so the result
        // is the widest line as the data broke it.
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        double widest = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(1e6); // a line is laid out only once it has a width
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        // Rounded up to hundredths plus a small reserve, so that a block laid out at exactly this
        // width does not wrap through a rounding difference: 50.123 becomes 50.14.
        m_naturalWidth = std::ceil(widest * 100) / 100 + 0.01;
        return m_naturalWidth;
    }

    void paint(QPainter &painter, const QRectF &area) const override
    {
        // Asking for the area's width finds the layout that heightFor() left behind when the width
        // is the same. Each line carries its own offset, so all are drawn from the same corner.
        // The height of the area is not looked at, and nothing is clipped to it.
        const Laid &laid = laidOut(area.width());
        const int shown = m_maxLines > 0 ? std::min(m_maxLines, laid.layout->lineCount()) : laid.layout->lineCount();
        for (int i = 0; i < shown; ++i)
            laid.layout->lineAt(i).draw(&painter, area.topLeft());
    }

private:
    struct Laid
    {
        // A negative start value that no measured width is expected to match; the layout pointer
        // is tested as well.
        double width = -1;
        double height = 0;
        std::unique_ptr<QTextLayout> layout;
    };

    // A document measures a block and then paints it at the same width: the
    // text is shaped and broken into lines once for both.
    const Laid &laidOut(double width) const
    {
        // Only the latest width is kept, and the comparison is exact: a width that differs in the
        // last digit just costs a new layout. The returned reference shows the new layout after a
        // call with another width, so use it before asking again.
        if (m_laid.layout && m_laid.width == width)
            return m_laid;
        m_laid.layout = std::make_unique<QTextLayout>(m_text, m_font, measureDevice());
        m_laid.height = lay(*m_laid.layout, width);
        m_laid.width = width;
        return m_laid;
    }

    // Breaks the text into lines at the given width and returns the height of the lines that will
    // be shown. Lines beyond the limit are still created but add no height, and paint() leaves
    // them out: five lines of 14 with a limit of 2 give 28.
    double lay(QTextLayout &layout, double width) const
    {
        layout.setFormats(m_formats);
        QTextOption option(qtAlign(m_align));
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        int count = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the height is read, as this is what lays the line
            // out. The lower bound of 1 keeps a zero or negative width, left over by large
            // paddings, from reaching the layout.
            line.setLineWidth(std::max(width, 1.0));
            line.setPosition(QPointF(0, y));
            if (m_maxLines <= 0 || count < m_maxLines)
                y += line.height();
            ++count;
        }
        layout.endLayout();
        return y;
    }

    QString m_text;
    QList<QTextLayout::FormatRange> m_formats;
    QFont m_font;
    HAlign m_align;
    int m_maxLines;
    mutable Laid m_laid;
    mutable double m_naturalWidth = -1;
};

// Empty space of a fixed height. A filler is the same block with height 0, so it adds nothing when
// a content-high page is measured.
class SpacerBlock final : public Block
{
public:
    SpacerBlock(double height, bool filler)
        : m_height(height)
        , m_filler(filler)
    {}
    double heightFor(double) const override { return m_height; }
    void paint(QPainter &, const QRectF &) const override {}
    bool isFiller() const override { return m_filler; }

private:
    double m_height;
    bool m_filler;
};

class RuleBlock final : public Block
{
public:
    RuleBlock(double thickness, double band, QColor color)
        : m_thickness(thickness)
        , m_band(band)
        , m_color(color)
    {}
    double heightFor(double) const override { return m_band; }
    void paint(QPainter &painter, const QRectF &area) const override
    {
        // The line sits in the middle of the band: 0.5 thick in a band of 9 starts 4.25 below the
        // top.
        painter.fillRect(QRectF(area.left(), area.top() + (m_band - m_thickness) / 2, area.width(), m_thickness),
                         m_color);
    }

private:
    double m_thickness;
    double m_band;
    QColor m_color;
};

// Reserves a box of fixed size and fits the image into it. The box size alone counts for
// measuring, so a null image takes the same space and simply draws nothing.
class ImageBlock final : public Block
{
public:
    ImageBlock(QImage image, double boxWidth, double boxHeight, HAlign align)
        : m_image(std::move(image))
        , m_width(boxWidth)
        , m_height(boxHeight)
        , m_align(align)
    {}
    double heightFor(double) const override { return m_height; }
    double naturalWidth() const override { return m_width; }
    void paint(QPainter &painter, const QRectF &area) const override
    {
        const QRectF boxRect = placed(area, m_width, m_height, m_align);
        if (m_image.isNull())
            return;
        // The image takes the largest size that fits the box with its aspect kept, and is centered
        // on both axes: 200 x 100 pixels in a box of 50 x 50 become 50 x 25, starting 12.5 below
        // the top of the box.
        QSizeF size = QSizeF(m_image.size()).scaled(boxRect.size(), Qt::KeepAspectRatio);
        const QRectF target(boxRect.center() - QPointF(size.width() / 2, size.height() / 2), size);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
    double m_width;
    double m_height;
    HAlign m_align;
};

class SymbolBlock final : public Block
{
public:
    SymbolBlock(BarcodeSymbol symbol, double width, double height, HAlign align, QColor color)
        : m_symbol(std::move(symbol))
        , m_width(width)
        , m_height(height)
        , m_align(align)
        , m_color(color)
    {}
    double heightFor(double) const override { return m_height; }
    double naturalWidth() const override { return m_width; }
    void paint(QPainter &painter, const QRectF &area) const override
    {
        m_symbol.paint(painter, placed(area, m_width, m_height, m_align), m_color);
    }

private:
    BarcodeSymbol m_symbol;
    double m_width;
    double m_height;
    HAlign m_align;
    QColor m_color;
};

// Puts padding, a fill and a border around one child, which must not be null. Only the padding
// takes up space; the border is drawn inside the box, so a border wider than the padding reaches
// under the child.
class BoxBlock final : public Block
{
public:
    BoxBlock(BlockPtr child, BoxStyle style)
        : m_child(std::move(child))
        , m_style(style)
    {}
    double heightFor(double width) const override
    {
        // The child is measured at the width inside the padding, the same width paint() leaves it.
        // With 5 on every side, a box 100 wide measures its child at 90 and adds 10 to the height.
        return m_style.padding.top() + m_style.padding.bottom()
            + m_child->heightFor(width - m_style.padding.left() - m_style.padding.right());
    }
    double naturalWidth() const override
    {
        return m_child->naturalWidth() + m_style.padding.left() + m_style.padding.right();
    }
    void paint(QPainter &painter, const QRectF &area) const override
    {
        painter.save();
        // A pen paints half its width to each side of the path, so the frame moves in by that
        // half: a border of 2 follows a path 1 inside the edge and stays within the area.
        const double half = m_style.borderWidth / 2;
        const QRectF frame = area.adjusted(half, half, -half, -half);
        painter.setBrush(m_style.fill.alpha() ? QBrush(m_style.fill) : QBrush(Qt::NoBrush));
        if (m_style.borderWidth > 0 && m_style.border.alpha())
            painter.setPen(QPen(m_style.border, m_style.borderWidth));
        else
            painter.setPen(Qt::NoPen);
        if (m_style.radius > 0)
            painter.drawRoundedRect(frame, m_style.radius, m_style.radius);
        else
            painter.drawRect(frame);
        // Restored before the child is painted, so the box's pen and brush do not leak into it.
        painter.restore();
        m_child->paint(painter, area.marginsRemoved(m_style.padding));
    }

private:
    BlockPtr m_child;
    BoxStyle m_style;
};

class ColumnBlock final : public Block
{
public:
    explicit ColumnBlock(std::vector<BlockPtr> children)
        : m_children(std::move(children))
    {}
    double heightFor(double width) const override
    {
        double h = 0;
        for (const auto &child : m_children)
            h += child->heightFor(width);
        return h;
    }
    double naturalWidth() const override
    {
        double w = 0;
        for (const auto &child : m_children)
            w = std::max(w, child->naturalWidth());
        return w;
    }
    void paint(QPainter &painter, const QRectF &area) const override
    {
        double y = area.top();
        for (const auto &child : m_children) {
            // Measured again rather than passed in; at the same width the heights add up to what
            // heightFor() returned, so the stack ends where the parent expects.
            const double h = child->heightFor(area.width());
            child->paint(painter, QRectF(area.left(), y, area.width(), h));
            y += h;
        }
    }

private:
    std::vector<BlockPtr> m_children;
};

// Widths of side-by-side parts: fixed and intrinsic first, then the rest
// shared by flex parts, or by proportional parts in proportion to their
// content when there is no flex part.
std::vector<double> shareWidths(const std::vector<Width> &widths, const std::vector<double> &natural, double total)
{
    // Example with a total of 300: a fixed part of 100 and flex shares of 1 and 3 leave a rest of
    // 200, giving 100, 50 and 150. The natural widths are read only for intrinsic and proportional
    // parts, but the vector needs an entry for each part.
    std::vector<double> out(widths.size(), 0);
    double used = 0, flex = 0, proportional = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        switch (widths[i].kind) {
        case Width::Fixed:
            out[i] = widths[i].value;
            used += out[i];
            break;
        case Width::Intrinsic:
            out[i] = natural[i];
            used += out[i];
            break;
        case Width::Flex: flex += widths[i].value; break;
        case Width::Proportional: proportional += natural[i]; break;
        }
    }
    double rest = total - used;
    if (rest < 0 && used > 0) {
        // Too narrow: the content-sized parts give way first.
        double intrinsic = 0;
        for (std::size_t i = 0; i < widths.size(); ++i)
            if (widths[i].kind == Width::Intrinsic)
                intrinsic += out[i];
        // The intrinsic parts shrink by one common factor. With a total of 200, a fixed 150 and an
        // intrinsic 100, 50 is missing, so the factor is (100 - 50) / 100 = 0.5 and the intrinsic
        // part gets 50. The factor stops at 0, and fixed parts keep their width even if they alone
        // exceed the total.
        const double shrink = intrinsic > 0 ? std::max(0.0, (intrinsic + rest) / intrinsic) : 1.0;
        for (std::size_t i = 0; i < widths.size(); ++i)
            if (widths[i].kind == Width::Intrinsic)
                out[i] *= shrink;
        // With nothing left over, flex parts get 0 instead of a negative width.
        rest = 0;
    }
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (widths[i].kind == Width::Flex)
            out[i] = rest * widths[i].value / flex;
        else if (widths[i].kind == Width::Proportional) {
            if (flex > 0)
                out[i] = natural[i];
            else {
                std::size_t count = 0;
                for (const auto &w : widths)
                    count += w.kind == Width::Proportional;
                // Natural widths of 30 and 90 share a rest of 240 as 60 and 180. If all of them
                // are 0 there is no ratio to follow, so the rest is split evenly; the count is at
                // least 1 here, because the current part is among those counted.
                out[i] = proportional > 0 ? rest * natural[i] / proportional : rest / double(count);
            }
        }
    }
    return out;
}

// Sets children side by side. Height and painting both derive the widths from widthsFor(), so a
// child is painted at the width it was measured at. The tallest child sets the row's height.
class RowBlock final : public Block
{
public:
    RowBlock(std::vector<RowItem> items, VAlign align, double spacing)
        : m_items(std::move(items))
        , m_align(align)
        , m_spacing(spacing)
    {}
    double heightFor(double width) const override
    {
        const auto widths = widthsFor(width);
        double h = 0;
        for (std::size_t i = 0; i < m_items.size(); ++i)
            h = std::max(h, m_items[i].block->heightFor(widths[i]));
        return h;
    }
    double naturalWidth() const override
    {
        // The count is converted to double before 1 is taken off, because an unsigned 0 - 1 would
        // wrap to a huge number. Three items with a spacing of 4 need 8, an empty row 0.
        double w = m_spacing * std::max<double>(0, double(m_items.size()) - 1);
        for (const auto &item : m_items)
            w += item.width.kind == Width::Fixed ? item.width.value : item.block->naturalWidth();
        return w;
    }
    void paint(QPainter &painter, const QRectF &area) const override
    {
        const auto widths = widthsFor(area.width());
        double x = area.left();
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            // The child gets its own height, not the row's; the alignment below moves it within
            // the free space. A child of 10 in a row of 30 starts 10 down when centered and 20
            // down at the bottom.
            const double h = m_items[i].block->heightFor(widths[i]);
            double y = area.top();
            if (m_align == VAlign::Center)
                y += (area.height() - h) / 2;
            else if (m_align == VAlign::Bottom)
                y += area.height() - h;
            m_items[i].block->paint(painter, QRectF(x, y, widths[i], h));
            x += widths[i] + m_spacing;
        }
    }

private:
    std::vector<double> widthsFor(double width) const
    {
        std::vector<Width> kinds;
        std::vector<double> natural;
        for (const auto &item : m_items) {
            kinds.push_back(item.width);
            // Only content-sized kinds use their natural width, so the other children are spared
            // an extra text layout.
            natural.push_back(item.width.kind == Width::Intrinsic || item.width.kind == Width::Proportional
                                  ? item.block->naturalWidth()
                                  : 0);
        }
        return shareWidths(kinds, natural, width - m_spacing * std::max<double>(0, double(m_items.size()) - 1));
    }

    std::vector<RowItem> m_items;
    VAlign m_align;
    double m_spacing;
};

} // namespace

BlockPtr text(const QString &content, const TextStyle &style, HAlign align, int maxLines)
{
    // Plain text is rich text with a single span, so both share wrapping, caching and the line
    // limit.
    return std::make_shared<TextBlock>(std::vector<Span>{{content, style}}, align, maxLines);
}
BlockPtr richText(const std::vector<Span> &spans, HAlign align, int maxLines)
{
    return std::make_shared<TextBlock>(spans, align, maxLines);
}
BlockPtr spacer(double height) { return std::make_shared<SpacerBlock>(height, false); }
BlockPtr filler() { return std::make_shared<SpacerBlock>(0, true); }
BlockPtr rule(double thickness, double band, const QColor &color)
{
    return std::make_shared<RuleBlock>(thickness, band, color);
}
BlockPtr image(const QImage &img, double boxWidth, double boxHeight, HAlign align)
{
    return std::make_shared<ImageBlock>(img, boxWidth, boxHeight, align);
}
BlockPtr imageOfWidth(const QImage &img, double width, HAlign align)
{
    // The height follows the aspect: 200 x 100 pixels at a width of 80 give 80 * 100 / 200 = 40. A
    // null image gets height 0, which also avoids dividing by zero.
    const double height = img.isNull() || img.width() == 0 ? 0 : width * img.height() / img.width();
    return std::make_shared<ImageBlock>(img, width, height, align);
}
BlockPtr emptyBox(double width, double height)
{
    // A null image draws nothing but still holds its box.
    return std::make_shared<ImageBlock>(QImage(), width, height, HAlign::Left);
}
BlockPtr symbol(const BarcodeSymbol &sym, double width, double height, HAlign align, const QColor &color)
{
    return std::make_shared<SymbolBlock>(sym, width, height, align, color);
}
BlockPtr box(BlockPtr child, const BoxStyle &style) { return std::make_shared<BoxBlock>(std::move(child), style); }
BlockPtr column(std::vector<BlockPtr> children) { return std::make_shared<ColumnBlock>(std::move(children)); }
BlockPtr row(std::vector<RowItem> items, VAlign align, double spacing)
{
    return std::make_shared<RowBlock>(std::move(items), align, spacing);
}
BlockPtr labelValue(const QString &label, const QString &value, const TextStyle &style)
{
    // The value takes its unwrapped width and the label wraps in what remains: in 200 points with
    // a value of 60, the label gets 200 - 4 - 60 = 136.
    return row({{text(label, style), Width::flex()}, {text(value, style, HAlign::Right), Width::intrinsic()}},
               VAlign::Top, 4);
}

Table::Table(std::vector<Width> columns, std::vector<std::vector<TableCell>> rows, int headingRows, TableStyle style)
    : m_columns(std::move(columns))
    , m_rows(std::move(rows))
    , m_headingRows(headingRows)
    , m_style(style)
{
    // Brings each row to exactly one cell per column: short rows are filled with empty cells and
    // surplus cells are dropped. The other methods index cells by column without a check and rely
    // on this.
    for (auto &r : m_rows)
        r.resize(m_columns.size(), TableCell{spacer(0)});
}

std::vector<double> Table::columnWidths(double width) const
{
    const double pad = m_style.padding.left() + m_style.padding.right();
    std::vector<double> natural(m_columns.size(), 0);
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].kind != Width::Intrinsic && m_columns[c].kind != Width::Proportional)
            continue;
        // The padding is included because column widths here are outer widths; rowHeight() and
        // paintRows() take it off again. Content of 40 with 5 on each side asks for 50. Heading
        // rows count like the others, so a long heading can widen its column.
        for (const auto &r : m_rows)
            natural[c] = std::max(natural[c], r[c].block->naturalWidth() + pad);
    }
    return shareWidths(m_columns, natural, width);
}

// The tallest cell at its inner width sets the row's height, with the vertical padding added once.
// The widths must come from columnWidths(), and paintRows() calls this too, so page breaks decided
// on these heights match what is painted.
double Table::rowHeight(std::size_t index, const std::vector<double> &widths) const
{
    double h = 0;
    const double pad = m_style.padding.left() + m_style.padding.right();
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        h = std::max(h, m_rows[index][c].block->heightFor(std::max(1.0, widths[c] - pad)));
    return h + m_style.padding.top() + m_style.padding.bottom();
}

double Table::heightFor(double width) const
{
    const auto widths = columnWidths(width);
    double h = 0;
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        h += rowHeight(r, widths);
    return h;
}

double Table::naturalWidth() const
{
    double w = 0;
    const double pad = m_style.padding.left() + m_style.padding.right();
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        // A fixed column counts with its set width whatever it contains; the other kinds, flex
        // included, count with their widest cell plus padding.
        double widest = m_columns[c].kind == Width::Fixed ? m_columns[c].value : 0;
        if (m_columns[c].kind != Width::Fixed)
            for (const auto &r : m_rows)
                widest = std::max(widest, r[c].block->naturalWidth() + pad);
        w += widest;
    }
    return w;
}

void Table::paint(QPainter &painter, const QRectF &area) const
{
    paintRows(painter, area.left(), area.top(), columnWidths(area.width()), 0, m_rows.size());
}

// Paints the rows from first up to but not including last and returns the y below them, which lets
// Document::render paint a table piece by piece and repeat its headings. Passing the widths in
// keeps the columns aligned across those calls.
double Table::paintRows(QPainter &painter, double left, double top, const std::vector<double> &widths,
                        std::size_t first, std::size_t last) const
{
    const double pad = m_style.padding.left() + m_style.padding.right();
    double y = top;
    const double totalWidth = std::accumulate(widths.begin(), widths.end(), 0.0);
    for (std::size_t r = first; r < last && r < m_rows.size(); ++r) {
        const double h = rowHeight(r, widths);
        double x = left;
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const TableCell &cell = m_rows[r][c];
            const QRectF cellRect(x, y, widths[c], h);
            // The fill covers the whole cell, padding included, and goes first so that content and
            // lines stay on top of it.
            if (cell.fill.alpha())
                painter.fillRect(cellRect, cell.fill);
            const QRectF inner = cellRect.marginsRemoved(m_style.padding);
            // Uses the same clamped width as rowHeight(), so the content is never measured taller
            // than the row; the rest is what the vertical alignment distributes.
            const double contentHeight = cell.block->heightFor(std::max(1.0, widths[c] - pad));
            double cy = inner.top();
            if (cell.align == VAlign::Center)
                cy += (inner.height() - contentHeight) / 2;
            else if (cell.align == VAlign::Bottom)
                cy += inner.height() - contentHeight;
            cell.block->paint(painter, QRectF(inner.left(), cy, inner.width(), contentHeight));
            x += widths[c];
        }
        if (m_style.borderWidth > 0 && m_style.innerLines) {
            painter.save();
            painter.setPen(QPen(m_style.border, m_style.borderWidth));
            painter.setBrush(Qt::NoBrush);
            double lx = left;
            for (std::size_t c = 0; c < m_columns.size(); ++c) {
                // Neighbouring cells stroke the same shared edge, so inner lines do not come out
                // at double width. The pen is centered on the edge, and the outer lines reach half
                // their width beyond the table.
                painter.drawRect(QRectF(lx, y, widths[c], h));
                lx += widths[c];
            }
            painter.restore();
        }
        y += h;
    }
    if (m_style.borderWidth > 0 && !m_style.innerLines) {
        painter.save();
        painter.setPen(QPen(m_style.border, m_style.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(left, top, totalWidth, y - top));
        painter.restore();
    }
    return y;
}

} // namespace pdf
