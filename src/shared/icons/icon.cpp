/*
 * Draws SVG icons from the compiled-in resources as one-coloured pixmaps. Both icon and paint go
 * through pixmap, which first looks in a cache of finished renderings and otherwise has the name's
 * shared renderer draw the shape to be filled with the colour. A name without a valid SVG travels
 * through as a null renderer and a null pixmap, so nothing is painted. Renderers and cache are
 * static and hold no lock, so calls belong on the GUI thread.
 */
#include "shared/icons/icon.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this helper stands outside `icons`.
static void initIconResources() { Q_INIT_RESOURCE(icons); }

namespace icons {

namespace {

QString pathOf(const QString &name) { return QStringLiteral(":/icons/material/") + name + QStringLiteral(".svg"); }

// One parsed renderer per icon, for the whole run.
QSvgRenderer *renderer(const QString &name)
{
    static bool resourcesReady = (initIconResources(), true);
    Q_UNUSED(resourcesReady);
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto found = renderers.find(name);
    if (found == renderers.end()) {
        auto made = std::make_shared<QSvgRenderer>(pathOf(name));
        // A failed load is stored as null, so an unknown name is tried only once.
        found = renderers.insert(name, made->isValid() ? made : nullptr);
    }
    return found->get();
}

QImage tinted(QSvgRenderer *svg, const QColor &color, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; uncleared, their alpha would come out as coloured
    // specks.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg->render(&p, QRectF(0, 0, pixels, pixels));
    // Keep the drawn shape's alpha, take the colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    p.end();
    return image;
}

} // namespace

bool exists(const QString &name) { return renderer(name) != nullptr; }

QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio)
{
    // Renderings are small; a few hundred cover every screen in both themes.
    static QCache<QString, QPixmap> cache(400);
    // At least one pixel, since an empty image cannot be painted on. Size 24 at ratio 1.5 gives
    // 36.
    const int pixels = std::max(1, int(std::lround(size * devicePixelRatio)));
    // The ratio belongs in the key beside the pixel count: size 48 at 1.0 and size 24 at 2.0 both
    // take 48 pixels but differ in logical size.
    const QString key = name + QLatin1Char('|') + QString::number(color.rgba(), 16) + QLatin1Char('|')
        + QString::number(pixels) + QLatin1Char('|') + QString::number(devicePixelRatio);
    if (const QPixmap *cached = cache.object(key))
        return *cached;
    QSvgRenderer *svg = renderer(name);
    if (!svg)
        return {};
    QPixmap result = QPixmap::fromImage(tinted(svg, color, pixels));
    result.setDevicePixelRatio(devicePixelRatio);
    // The cache owns this copy and may delete it to make room, so callers get their own QPixmap,
    // never a pointer into the cache.
    cache.insert(key, new QPixmap(result));
    return result;
}

QIcon icon(const QString &name, const QColor &color, int size)
{
    QIcon result;
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap rendering = pixmap(name, color, size, ratio);
        if (!rendering.isNull())
            result.addPixmap(rendering);
    }
    return result;
}

void paint(QPainter &painter, const QString &name, const QRectF &box, const QColor &color)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int size = std::max(1, int(std::lround(std::min(box.width(), box.height()))));
    const QPixmap rendering = pixmap(name, color, size, ratio);
    if (rendering.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source rectangle counts device pixels, as rect() does: 48 for size 24 at ratio 2.
    painter.drawPixmap(box, rendering, QRectF(rendering.rect()));
    painter.restore();
}

} // namespace icons

QPixmap tintedPixmap(const QIcon &icon, int size, const QColor &color, qreal devicePixelRatio)
{
    QPixmap pm = icon.pixmap(QSize(size, size), devicePixelRatio);
    if (pm.isNull())
        return pm;
    QPainter p(&pm);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // At ratio 2 this rectangle is twice the logical area; the painter clips the excess.
    p.fillRect(pm.rect(), color);
    return pm;
}
