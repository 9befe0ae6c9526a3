/*
 * Measures contrast from the pixels of a picture. Each reading counts the colours, takes the
 * commonest as the background and keeps the highest ratio any other pixel reaches against it; the
 * outline reading compares pixels across the line with one outside it instead. The widget and logo
 * functions grab part of the window and pass the picture on to the rectangle version.
 */
#include "support/measured_contrast.h"

#include "theme/contrast.h"

#include <QFile>
#include <QHash>
#include <QLabel>
#include <QWidget>
#include <QtMath>
#include <algorithm>

namespace {

// The colour that covers most of what was counted.
QRgb mostCommon(const QHash<QRgb, int> &counts)
{
    // Stays 0 when nothing was counted. Between equal counts, the hash's order decides.
    QRgb colour = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            colour = it.key();
        }
    return colour;
}

} // namespace

double measuredContrast(const QImage &source, const QRect &area)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    // A null area means the whole picture. An area outside the picture leaves nothing to count,
    // and the result is 1.
    const QRect box = area.isNull() ? image.rect() : area.intersected(image.rect());
    // Alpha is forced to opaque in the key, so pixels that differ only in alpha count as one
    // colour.
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    const QRgb background = mostCommon(counts);
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrastRatio(QColor(background), QColor(it.key())));
    return best;
}

double measuredContrast(const QImage &source, const QRegion &part, const QRegion &letters)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const QRegion inImage = part & image.rect();
    // The letters' soft edges are neither letter nor background.
    QRegion nearLetters;
    for (const QRect &r : letters)
        nearLetters += r.adjusted(-1, -1, 1, 1);
    // When the grown letters fill the whole part, no background is left to read, so the full part
    // is counted instead.
    QRegion around = inImage - nearLetters;
    if (around.isEmpty())
        around = inImage;
    QHash<QRgb, int> counts;
    for (const QRect &r : around)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ++counts[image.pixel(x, y) | 0xFF000000u];
    const QRgb background = mostCommon(counts);
    double best = 1;
    // Letters outside the part or the picture do not count; with none left the result is 1.
    const QRegion shownLetters = inImage & letters;
    for (const QRect &r : shownLetters)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                best = std::max(best, contrastRatio(QColor(background), QColor(image.pixel(x, y))));
    return best;
}

double measuredOutlineContrast(const QImage &source, const QRectF &frame)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QList<double> readings;
    const auto probe = [&](const QPointF &onLine, const QPoint &outward) {
        const QPoint at(qFloor(onLine.x()), qFloor(onLine.y()));
        // A point is skipped when a pixel it needs lies off the picture, as with a frame close to
        // the edge.
        const QPoint outside = at + outward * 3;
        if (!image.rect().contains(outside) || !image.rect().contains(at - outward)
            || !image.rect().contains(at + outward))
            return;
        const QColor around(image.pixel(outside));
        // The pixel on the line and its neighbours on both sides are tried and the best kept, so a
        // line drawn one pixel off is still found.
        double best = 1;
        for (const int k : {-1, 0, 1})
            best = std::max(best, contrastRatio(around, QColor(image.pixel(at + outward * k))));
        readings.append(best);
    };
    const auto along = [](double from, double to) {
        QList<double> at;
        // Keeps away from the corners: a side from 0 to 100 is read at about 20, 25, 30 and so on
        // towards 80.
        for (double t = 0.2; t <= 0.8; t += 0.05)
            at.append(from + (to - from) * t);
        return at;
    };
    for (const double x : along(frame.left(), frame.right())) {
        probe(QPointF(x, frame.top()), QPoint(0, -1));
        probe(QPointF(x, frame.bottom()), QPoint(0, 1));
    }
    for (const double y : along(frame.top(), frame.bottom())) {
        probe(QPointF(frame.left(), y), QPoint(-1, 0));
        probe(QPointF(frame.right(), y), QPoint(1, 0));
    }
    // Also keeps the index below from reading an empty list.
    if (readings.isEmpty())
        return 1;
    std::sort(readings.begin(), readings.end());
    // An even number of readings gives the upper of the two middle ones: of 1, 2, 5 and 6, index 2
    // gives 5.
    return readings[readings.size() / 2];
}

double measuredContrast(QWidget *widget)
{
    // Taken from the window, so what lies under a translucent widget counts.
    QWidget *window = widget->window();
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return measuredContrast(window->grab(area).toImage());
}

QByteArray builtInLogo()
{
    // Registers the resources even when they are linked in from a static library. The macro must
    // be used outside any namespace.
    Q_INIT_RESOURCE(resources);
    QFile file(QStringLiteral(":/assets/img/logo.png"));
    // A file that can't be opened gives an empty array, which the caller has to check.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double measuredLogoNameContrast(QLabel *image)
{
    // Uses the size in logical pixels, since the label's rectangle and grab() count in those.
    QRect drawn(QPoint(), image->pixmap().deviceIndependentSize().toSize());
    drawn.moveCenter(image->contentsRect().center());
    // Only the left edge moves: a picture 100 wide keeps its right 51 pixels.
    drawn.setLeft(drawn.center().x());
    QWidget *window = image->window();
    const QRect area(image->mapTo(window, drawn.topLeft()), drawn.size());
    return measuredContrast(window->grab(area).toImage());
}
