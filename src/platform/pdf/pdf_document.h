#pragma once
// A PDF document of blocks: a roll page whose height follows its content
// (measured first, then the page is set and painted), or fixed pages (A4, US
// Letter) over which the blocks flow; a table that does not fit continues on
// the next page under its repeated heading rows. Written with QPdfWriter at
// 72 dpi, so layout units are points. QPdfWriter stores page boxes in whole
// points (a 212.598 pt roll comes out 213 pt wide): layout uses the exact
// sizes and the box is rounded by the writer.
#include "platform/pdf/pdf_blocks.h"

#include <QByteArray>
#include <QSizeF>
#include <stdexcept>

namespace pdf {

constexpr double pointsPerMm = 72.0 / 25.4;
constexpr double rollWidth = 75 * pointsPerMm; // 212.598 pt
inline const QSizeF a4Size{595.276, 841.890};
inline const QSizeF letterSize{612, 792};

struct PageFormat
{
    double width = 0;
    double height = 0; // 0: one page as tall as its content
    double minHeight = 0; // for a content-high page: never shorter than this
    QMarginsF margins;

    static PageFormat roll(const QMarginsF &margins, double minHeight = 0)
    {
        return {rollWidth, 0, minHeight, margins};
    }
    static PageFormat fixed(const QSizeF &size, const QMarginsF &margins)
    {
        return {size.width(), size.height(), 0, margins};
    }
};

class PdfError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct RenderedPdf
{
    QByteArray bytes;
    int pages = 0;
    QSizeF pageSize; // as laid out (the first page)
};

class Document
{
public:
    Document(PageFormat format, QString title);

    Document &add(BlockPtr block);
    Document &add(std::vector<BlockPtr> blocks);

    // Lays out and writes the document; throws PdfError when the writer fails.
    RenderedPdf render() const;

    // The height a content-high page takes (margins included).
    double contentPageHeight() const;

private:
    PageFormat m_format;
    QString m_title;
    std::vector<BlockPtr> m_blocks;
};

} // namespace pdf
