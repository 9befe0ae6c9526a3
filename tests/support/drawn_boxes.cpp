/*
 * Renders a window onto a paint device whose engine keeps a list of what was painted, then works
 * out how much of each text and picture stays in view. QWidget::render drives RecordingDevice, and
 * its RecordingEngine turns the painter's calls into Recorded entries. drawnBoxes walks that list:
 * measured entries become results, and the areas of later entries are cut away from them. Position
 * in the list therefore decides what covers what. When ink is wanted, letterPixels paints a text a
 * second time into a small mask to find its letters.
 */
#include "support/drawn_boxes.h"

#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPolygonF>
#include <QRegion>
#include <QTextItem>
#include <QTransform>
#include <QWidget>

namespace {

// Everything drawn, in paint order: the text runs and pictures to measure,
// and the filled shapes that may cover them.
struct Recorded
{
    DrawnBox drawn;
    bool measured = false; // a text or a picture, not a plain fill
    // Stays empty for a text, so a text never counts as covering what was drawn before it.
    QRegion area; // what a fill (or picture) covers, clipped
    bool opaque = false; // hides what lies under it
    // A text as drawn, to find its letters' pixels again.
    QPointF origin;
    // Kept with the origin because the painter's state has moved on by the time letterPixels
    // repeats the text.
    QTransform transform;
    QRect fullBox;
};

// Looks for one pixel of at least half opacity within the part of the picture that is drawn. A
// picture without an alpha channel has ink by definition, and a source that misses the image has
// none, since the loops then do not run.
bool hasInk(const QImage &image, const QRect &source)
{
    if (!image.hasAlphaChannel())
        return true;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const QRect area = source.intersected(argb.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(argb.pixel(x, y)) >= 128)
                return true;
    return false;
}

class RecordingEngine final : public QPaintEngine
{
public:
    // Claiming all features keeps QPainter from emulating missing ones, so shapes arrive in
    // logical coordinates and the engine applies the transform itself.
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {}

    QList<Recorded> recorded;

    // True lets the painter become active; there is no surface to prepare.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    Type type() const override { return QPaintEngine::User; }

    // Records one entry per rectangle, so that a gap between two of them does not count as
    // covered.
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            path.addRect(rects[i]);
            fill(path);
        }
    }
    void drawRects(const QRect *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            path.addRect(QRectF(rects[i]));
            fill(path);
        }
    }
    void drawEllipse(const QRectF &r) override
    {
        QPainterPath path;
        path.addEllipse(r);
        fill(path);
    }
    void drawEllipse(const QRect &r) override { drawEllipse(QRectF(r)); }
    void drawPath(const QPainterPath &path) override { fill(path); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        // A polyline is an open stroke with no inside, so it covers nothing.
        if (mode == PolylineMode)
            return;
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        // The fill rule decides whether the inner part of a self-crossing shape is a hole, and
        // visibleArea passes it on to the region.
        path.setFillRule(mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
        fill(path);
    }
    void drawPolygon(const QPoint *points, int count, PolygonDrawMode mode) override
    {
        QList<QPointF> exact;
        for (int i = 0; i < count; ++i)
            exact.append(QPointF(points[i]));
        drawPolygon(exact.constData(), count, mode);
    }
    // Lines and points are dropped: they are too thin to count as cover and are not boxes to
    // measure.
    void drawLines(const QLineF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawPoints(const QPointF *, int) override {}
    void drawPoints(const QPoint *, int) override {}

    void drawPixmap(const QRectF &r, const QPixmap &pixmap, const QRectF &source) override
    {
        picture(r, pixmap.toImage(), source);
    }
    void drawImage(const QRectF &r, const QImage &image, const QRectF &source, Qt::ImageConversionFlags) override
    {
        picture(r, image, source);
    }
    void drawTiledPixmap(const QRectF &r, const QPixmap &pixmap, const QPointF &) override
    {
        // The tile's offset is ignored; the whole tile is checked for ink and the whole target
        // rectangle is taken as its box.
        picture(r, pixmap.toImage(), QRectF(pixmap.rect()));
    }

    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // Blank runs and fully transparent text show nothing, so they leave no entry.
        const QColor pen = painter()->pen().color();
        if (item.text().trimmed().isEmpty() || pen.alpha() == 0)
            return;
        // The point handed in lies on the baseline, so the box starts one ascent above it. With a
        // baseline at y 20, ascent 12 and descent 4, it runs from 8 to 24.
        const QRectF logical(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        Recorded r;
        r.measured = true;
        r.drawn.kind = DrawnBox::Text;
        r.drawn.text = item.text();
        r.drawn.font = item.font();
        r.drawn.pen = pen;
        r.drawn.drawnSize = state->transform().mapRect(logical).toAlignedRect().size();
        r.drawn.box = visible(logical).toAlignedRect();
        r.origin = p;
        r.transform = state->transform();
        // Room for letters that reach past the line's box (accents, overhangs).
        r.fullBox = state->transform().mapRect(logical).toAlignedRect().adjusted(-3, -3, 3, 3);
        // A text clipped away entirely is not reported at all, which differs from one that is
        // reported as covered.
        if (!r.drawn.box.isEmpty())
            recorded.append(r);
    }

private:
    // `logical` in the device's pixels, cut to what the widget's region and
    // the painter's clip let through.
    QRectF visible(const QRectF &logical) const
    {
        // The system clip is already in device pixels, while the painter's clip is in logical ones
        // and has to be mapped first. Both are reduced to their bounding rectangles here, because
        // the result is itself a rectangle.
        const QTransform toDevice = state->transform();
        QRectF shown = toDevice.mapRect(logical);
        const QRegion system = systemClip();
        if (!system.isEmpty())
            shown &= QRectF(system.boundingRect());
        if (painter()->hasClipping())
            shown &= toDevice.mapRect(painter()->clipBoundingRect());
        return shown;
    }

    // A shape in the device's pixels, cut as `visible` cuts a box.
    QRegion visibleArea(const QPainterPath &logical) const
    {
        const QPainterPath device = state->transform().map(logical);
        QRegion area(device.toFillPolygon().toPolygon(), device.fillRule());
        const QRegion system = systemClip();
        if (!system.isEmpty())
            area &= system;
        if (painter()->hasClipping())
            area &= state->transform().mapRect(painter()->clipBoundingRect()).toAlignedRect();
        return area;
    }

    // Outlines are ignored: a shape drawn with a pen but no brush leaves what is under it in view.
    // A translucent or gradient fill is still recorded, marked as not opaque, because drawnBoxes
    // treats text under it as a separate view.
    void fill(const QPainterPath &logical)
    {
        const QBrush brush = painter()->brush();
        if (brush.style() == Qt::NoBrush || (brush.style() == Qt::SolidPattern && brush.color().alpha() == 0))
            return;
        Recorded r;
        r.area = visibleArea(logical);
        // A gradient (a shadow, a glow) or a colour at part opacity lets what
        // is under it show through.
        r.opaque = brush.style() == Qt::SolidPattern && brush.color().alpha() == 255 && painter()->opacity() >= 0.999;
        if (!r.area.isEmpty())
            recorded.append(r);
    }

    // Records a picture both as a box to measure and as an area that may cover earlier entries. It
    // hides what lies beneath only without an alpha channel and at full opacity.
    void picture(const QRectF &logical, const QImage &image, const QRectF &source)
    {
        Recorded r;
        r.drawn.box = visible(logical).toAlignedRect();
        r.area = r.drawn.box;
        r.opaque = !image.hasAlphaChannel() && painter()->opacity() >= 0.999;
        // A style's empty picture (an indicator drawn as nothing) shows no ink.
        if (!hasInk(image, source.toAlignedRect())) {
            // Kept without the measured mark, so drawnBoxes does not return it as a picture.
            recorded.append(r);
            return;
        }
        r.measured = true;
        r.drawn.kind = DrawnBox::Picture;
        r.drawn.drawnSize = state->transform().mapRect(logical).toAlignedRect().size();
        if (!r.drawn.box.isEmpty())
            recorded.append(r);
    }
};

// The pixels of a text's letters (their cores: half covered or more), drawn
// again on their own as the window drew them.
QRegion letterPixels(const Recorded &text, int dpiX, int dpiY)
{
    const QRect full = text.fullBox;
    QImage mask(full.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    // Gives the mask the window's resolution, so a font sized in points comes out at the same
    // pixel size. At 96 dpi this is 96 / 0.0254, or 3780 dots per metre.
    mask.setDotsPerMeterX(qRound(dpiX / 0.0254));
    mask.setDotsPerMeterY(qRound(dpiY / 0.0254));
    {
        // The inner scope ends the painter before the mask's pixels are read.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The window's transform comes first and the shift second, which puts the top left corner
        // of fullBox at the mask's origin.
        painter.setTransform(text.transform * QTransform::fromTranslate(-full.left(), -full.top()));
        painter.setFont(text.drawn.font);
        painter.setPen(Qt::black);
        painter.drawText(text.origin, text.drawn.text);
    }
    QRegion letters;
    for (int y = 0; y < mask.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        // Collects runs of covered pixels instead of single ones, which keeps the region small.
        // Alphas 0, 200, 255, 90 give one run from x 1 with width 2, moved back to window
        // coordinates by the offset of fullBox.
        for (int x = 0; x < mask.width();) {
            if (qAlpha(line[x]) < 128) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < mask.width() && qAlpha(line[x]) >= 128)
                ++x;
            letters += QRect(full.left() + from, full.top() + y, x - from, 1);
        }
    }
    // The mask holds the whole text with its margin, so the part that the clip removed is taken
    // off here.
    return letters & text.drawn.box;
}

// The rectangles of a QRegion do not overlap, so their areas can simply be added.
qint64 pixelCount(const QRegion &region)
{
    qint64 n = 0;
    for (const QRect &r : region)
        n += qint64(r.width()) * r.height();
    return n;
}

// Stands in for the window with the same size and resolution, so that widgets lay out their text
// as they do on screen. The engine is mutable because paintEngine is const but must hand out a
// pointer that can be written through.
class RecordingDevice final : public QPaintDevice
{
public:
    explicit RecordingDevice(const QWidget *like)
        : m_size(like->size())
        , m_dpiX(like->logicalDpiX())
        , m_dpiY(like->logicalDpiY())
    {}
    ~RecordingDevice() override = default;

    QPaintEngine *paintEngine() const override { return &m_engine; }
    RecordingEngine &engine() const { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        // Millimetres follow from pixels and resolution: 1280 pixels at 96 dpi give 339.
        case PdmWidthMM: return qRound(m_size.width() * 25.4 / m_dpiX);
        case PdmHeightMM: return qRound(m_size.height() * 25.4 / m_dpiY);
        case PdmNumColors: return 0;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX: return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY: return m_dpiY;
        case PdmDevicePixelRatio: return 1;
        // The scale factor itself stands for a ratio of 1, matching the line above: recorded boxes
        // are in the window's logical pixels.
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    int m_dpiX;
    int m_dpiY;
    mutable RecordingEngine m_engine;
};

} // namespace

// Pauses the effects, renders once, restores the effects, and then works from the recording alone.
// The window is not touched again after that, apart from reading its resolution.
QList<DrawnBox> drawnBoxes(QWidget *window, bool withInk)
{
    // An effect (a card's shadow) paints its widget into a picture of its own
    // first, which would hide the texts inside: drawn without effects, every
    // text lands where it shows, and the picture measured is the real one.
    QList<QPointer<QGraphicsEffect>> paused;
    // Areas of visible widgets below full opacity, noted before their effect is switched off,
    // since the recording no longer shows the fade.
    QList<QRect> faded;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        QGraphicsEffect *effect = w->graphicsEffect();
        if (!effect || !effect->isEnabled())
            continue;
        if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(effect); fade && fade->opacity() < 1 && w->isVisible())
            faded.append(QRect(w->mapTo(window, QPoint()), w->size()));
        effect->setEnabled(false);
        // Effects that were already disabled are not in this list, so restoring does not switch
        // them on. The QPointer turns null if rendering deletes an effect.
        paused.append(effect);
    }
    RecordingDevice device(window);
    window->render(&device, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    for (const QPointer<QGraphicsEffect> &effect : std::as_const(paused))
        if (effect)
            effect->setEnabled(true);

    const QList<Recorded> &all = device.engine().recorded;
    QList<DrawnBox> out;
    for (int i = 0; i < all.size(); ++i) {
        if (!all[i].measured)
            continue;
        DrawnBox box = all[i].drawn;
        for (const QRect &area : std::as_const(faded))
            box.fading = box.fading || area.contains(box.box.center());
        // What later paint leaves of it; the largest open piece is measured.
        const QRegion whole(box.box);
        // Later entries that touch this box, in paint order; the ink step below goes through them
        // again.
        QList<int> over;
        QRegion open = whole;
        for (int later = i + 1; later < all.size(); ++later)
            if (all[later].area.intersects(whole)) {
                over.append(later);
                // Translucent shapes are subtracted too, so the open part is what nothing was
                // drawn over. For a box 100 wide with a badge on its right 30, the measured box
                // becomes the left 70.
                open -= all[later].area;
            }
        if (open.isEmpty()) {
            box.covered = true;
        } else if (open != whole) {
            QRect largest;
            for (const QRect &piece : open)
                if (piece.width() * piece.height() > largest.width() * largest.height())
                    largest = piece;
            box.box = largest;
        }
        if (withInk && !box.covered && box.kind == DrawnBox::Text) {
            // A shape drawn over part of a text hides that part when opaque;
            // through a translucent one the letters still show, faintly, and
            // are read there on their own.
            QRegion letters = letterPixels(all[i], window->logicalDpiX(), window->logicalDpiY());
            // Starts with the whole visible box, not the trimmed one, and lets each later shape
            // split the views. A translucent badge over the right 30 of 100 gives views of 70 and
            // 30; an opaque sheet over the left 20 then leaves 50 and 30, and takes its 20 out of
            // the letters.
            QList<QRegion> views{whole};
            for (const int later : std::as_const(over)) {
                QList<QRegion> next;
                for (const QRegion &view : std::as_const(views)) {
                    const QRegion outside = view - all[later].area;
                    if (!outside.isEmpty())
                        next.append(outside);
                    const QRegion inside = view & all[later].area;
                    if (!all[later].opaque && !inside.isEmpty())
                        next.append(inside);
                }
                if (all[later].opaque)
                    letters -= all[later].area;
                views = next;
            }
            box.ink = letters;
            for (const QRegion &view : std::as_const(views))
                if (pixelCount(view & letters) >= 3)
                    box.views.append(view);
        }
        out.append(box);
    }
    return out;
}

// A font set in pixels reports a point size of -1, so its size is converted at 96 dpi: 24 pixels
// are 18 points and count as large.
bool isLargeText(const QFont &font)
{
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    return points >= 18 || (points >= 14 && font.weight() >= QFont::Bold);
}
