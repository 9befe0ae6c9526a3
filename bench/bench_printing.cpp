// Ticket layout and encoding without the network (the electronic-invoice
// data is given): the roll ticket of 30 and 500 lines and the A4 ticket of
// 500 lines, against a floor of QPdfWriter drawing the same texts at fixed
// positions with no layout.
#include "API/fe_session.h"
#include "API/pos.h"
#include "platform/pdf/pdf_document.h"
#include "views/Home/order/tickets/my_order_print_generator.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Each line is 2 x 1.25 = 2.5, or 2.675 with 7% tax, and the totals scale with the count: 30 lines
// give 75 and 80.25.
Json orderWith(int lines)
{
    Json list = Json::array();
    for (int i = 0; i < lines; ++i)
        list.push_back(
            {{"M_Product_ID", {{"id", i}, {"identifier", "100" + std::to_string(i) + "_Producto de prueba"}}},
             {"QtyOrdered", 2},
             {"PriceActual", 1.25},
             {"LineNetAmt", 2.5},
             {"Description", "Descripción"},
             {"C_Tax_ID", {{"Name", "ITBMS"}, {"Rate", 7}}}});
    return {{"id", 1},
            {"DocumentNo", "000123"},
            {"DateOrdered", "2024-03-05T14:07:00Z"},
            {"GrandTotal", 2.675 * lines},
            {"TotalLines", 2.5 * lines},
            {"doctypetarget", {{"id", 5}, {"name", "Orden POS"}}},
            {"bpartner", {{"name", "Juan Pérez"}}},
            {"C_OrderLine", list},
            {"payments", Json::array({{{"C_POSTenderType_ID", {{"identifier", "Efectivo"}}}, {"PayAmt", 1}}})}};
}

const Json feInfo = Json{{"cufe", "FE0120000000123"},
                         {"protocolo", "2024000123"},
                         {"url", "https://fe.example.test/consulta?cufe=FE0120000000123"},
                         {"cInvoiceID", 7},
                         {"invoice", Json::object()}};

// The same texts drawn at fixed positions: the writer's own cost.
QByteArray floorPdf(int lines)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so the coordinates below are in the same
    // unit as the page size.
    writer.setResolution(72);
    // The height grows with the lines so that one page holds them: for 30 lines it is 960, and the
    // last line starts at 20 + 29 x 30 = 890 with its lowest text at 906. ExactMatch stops Qt from
    // swapping in a standard size close to this one.
    writer.setPageLayout(
        QPageLayout(QPageSize(QSizeF(212.598, 60 + 30.0 * lines), QPageSize::Point, {}, QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    painter.setFont(pdf::fontFor(pdf::TextStyle{8}));
    double y = 20;
    for (int i = 0; i < lines; ++i) {
        painter.drawText(QPointF(14, y), QStringLiteral("Producto de prueba"));
        painter.drawText(QPointF(14, y + 8), QStringLiteral("B/.1.25 x 2"));
        painter.drawText(QPointF(14, y + 16), QStringLiteral("Descripción"));
        painter.drawText(QPointF(160, y), QStringLiteral("B/.2.68"));
        y += 30;
    }
    // Ending the painter finishes the PDF, so the bytes are incomplete until this has run.
    painter.end();
    return bytes;
}

// Times each run separately and returns the middle of the sorted times, so a single slow run does
// not move the figure: with 9 runs it is the fifth. An even count takes the upper of the two
// middle values. There must be at least one run, and out keeps the bytes of the last.
template<typename F>
double medianMs(int runs, F &&work, QByteArray &out)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        out = work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The character after "/Page" matters: requiring a newline or space there leaves out the "/Type
// /Pages" tree node. The three spellings cannot match at the same place, so no page counts twice.
int pagesOf(const QByteArray &pdf)
{
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type/Page\n"));
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, because that is when Qt picks its platform
    // plugin; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    hasFEConfig = true;
    feLegalName = QStringLiteral("PAC Uno S.A.");
    fePACTaxID = QStringLiteral("155-1");
    feResolution = QStringLiteral("201-1");
    feResolutionDate = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    POS::printerName = QStringLiteral("Minisúper La Esquina");
    // Every signed-in terminal has a logo (the built-in one at least).
    QFile logo(QStringLiteral(":/assets/img/logo.png"));
    if (logo.open(QIODevice::ReadOnly))
        POS::printerLogo = logo.readAll();
    // Zero or text that is not a number would give no runs, so the count is raised to the 1 that
    // medianMs needs.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;

    // One warm-up so font loading is not counted.
    buildPOSTicket(orderWith(1), feInfo);

    std::printf("%-28s %10s %10s %7s %10s %7s\n", "document", "ms", "floor ms", "ratio", "bytes", "pages");
    struct Case
    {
        const char *name;
        int lines;
        bool roll;
    };
    double roll30 = 0;
    for (const Case &c : {Case{"generatePOSTicket 30", 30, true}, Case{"generatePOSTicket 500", 500, true},
                          Case{"generateOrderTicket 500", 500, false}}) {
        const Json order = orderWith(c.lines);
        QByteArray bytes, floorBytes;
        const double t = medianMs(
            runs, [&] { return c.roll ? buildPOSTicket(order, feInfo) : buildOrderTicket(order, feInfo); }, bytes);
        // The floor uses the narrow roll page for the A4 case too; only the line count follows the
        // case.
        const double f = medianMs(
            runs, [&] { return floorPdf(c.lines); }, floorBytes);
        std::printf("%-28s %10.2f %10.2f %7.1f %10lld %7d\n", c.name, t, f, t / f, (long long)bytes.size(),
                    pagesOf(bytes));
        // Kept for the summary line printed after the loop.
        if (c.roll && c.lines == 30)
            roll30 = t;
    }
    std::printf("goal: a 30-line roll ticket under one frame (16 ms)\n");
    // The summary line scripts/bench reads.
    std::printf("roll ticket of 30 lines, ms: %.2f\n", roll30);
    return 0;
}
