/*
 * Flows a list of blocks down one or more PDF pages and returns the bytes with the page count and
 * size. A format without a height gives a single page, measured first and then painted; otherwise
 * blocks move to a new page when they no longer fit, and tables break between rows. Blocks are
 * only read while rendering, and their order of adding is their order on the page.
 */
#include "platform/pdf/pdf_document.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace pdf {

Document::Document(PageFormat format, QString title)
    : m_format(format)
    , m_title(std::move(title))
{}

Document &Document::add(BlockPtr block)
{
    // Null blocks are dropped here, so the loops below can dereference every entry.
    if (block)
        m_blocks.push_back(std::move(block));
    return *this;
}

Document &Document::add(std::vector<BlockPtr> blocks)
{
    for (auto &block : blocks)
        add(std::move(block));
    return *this;
}

double Document::contentPageHeight() const
{
    // Must be the same width render() paints at, or the page would not match its content. Blocks
    // of 120 with margins of 20 give 140, or 200 if that is the minimum height.
    const double width = m_format.width - m_format.margins.left() - m_format.margins.right();
    double height = m_format.margins.top() + m_format.margins.bottom();
    for (const auto &block : m_blocks)
        height += block->heightFor(width);
    return std::max(height, m_format.minHeight);
}

RenderedPdf Document::render() const
{
    const bool followsContent = m_format.height <= 0;
    const QSizeF pageSize(m_format.width, followsContent ? contentPageHeight() : m_format.height);
    const double contentWidth = m_format.width - m_format.margins.left() - m_format.margins.right();
    if (contentWidth <= 0 || pageSize.height() <= 0)
        throw PdfError("page too small for its margins");

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("quenfold"));
    writer.setTitle(m_title);
    // The page itself has no margins, since the blocks are offset by them below. The layout is set
    // before the painter begins because that opens the first page.
    const QPageLayout layout(QPageSize(pageSize, QPageSize::Point, QString(), QPageSize::ExactMatch),
                             QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    if (!writer.setPageLayout(layout))
        throw PdfError("page size refused by the PDF writer");

    // Declared after the writer and its buffer, so that on an exception the painter is destroyed
    // while both still exist.
    QPainter painter;
    if (!painter.begin(&writer))
        throw PdfError("the PDF writer cannot start");

    const double left = m_format.margins.left();
    const double top = m_format.margins.top();
    const double bottom = pageSize.height() - m_format.margins.bottom();
    int pages = 1;
    double y = top;
    auto newPage = [&] {
        if (!writer.newPage())
            throw PdfError("the PDF writer cannot add a page");
        ++pages;
        y = top;
    };

    for (const auto &block : m_blocks) {
        if (block->isFiller())
            continue; // the rest of the page stays empty
        // Only a table added directly can break between rows; one inside a box or column moves as
        // a whole.
        const auto *table = dynamic_cast<const Table *>(block.get());
        if (table && !followsContent) {
            const auto widths = table->columnWidths(contentWidth);
            const std::size_t heading = std::min<std::size_t>(table->headingRows(), table->rowCount());
            double headingHeight = 0;
            for (std::size_t r = 0; r < heading; ++r)
                headingHeight += table->rowHeight(r, widths);
            // The heading never stands alone at the foot of a page.
            if (table->rowCount() > heading && y + headingHeight + table->rowHeight(heading, widths) > bottom
                && y > top)
                newPage();
            y = table->paintRows(painter, left, y, widths, 0, heading);
            for (std::size_t r = heading; r < table->rowCount(); ++r) {
                const double h = table->rowHeight(r, widths);
                // A row moves only if something besides the heading is above it. A row taller than
                // a page is therefore painted past the bottom instead of asking for new pages in
                // vain. The 0.001 absorbs rounding in the summed heights.
                if (y + h > bottom && y > top + headingHeight + 0.001) {
                    newPage();
                    y = table->paintRows(painter, left, y, widths, 0, heading);
                }
                y = table->paintRows(painter, left, y, widths, r, r + 1);
            }
            continue;
        }
        const double h = block->heightFor(contentWidth);
        // The tolerance keeps a block that exactly fills the page from moving; one too tall for an
        // empty page stays there and overruns it.
        if (!followsContent && y + h > bottom + 0.001 && y > top)
            newPage();
        block->paint(painter, QRectF(left, y, contentWidth, h));
        y += h;
    }
    // Ending the painter completes the PDF, so the bytes may be returned only after it.
    if (!painter.end())
        throw PdfError("the PDF writer cannot finish");
    buffer.close();
    return {bytes, pages, pageSize};
}

} // namespace pdf
