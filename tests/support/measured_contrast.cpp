#include "support/measured_contrast.h"

#include "theme/contrast.h"

#include <QFile>
#include <QHash>
#include <QLabel>
#include <QWidget>

double measuredContrast(const QImage &source, const QRect &area)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const QRect box = area.isNull() ? image.rect() : area.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrastRatio(QColor(background), QColor(it.key())));
    return best;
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
    Q_INIT_RESOURCE(resources);
    QFile file(QStringLiteral(":/assets/img/logo.png"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double measuredLogoNameContrast(QLabel *image)
{
    QRect drawn(QPoint(), image->pixmap().deviceIndependentSize().toSize());
    drawn.moveCenter(image->contentsRect().center());
    drawn.setLeft(drawn.center().x());
    QWidget *window = image->window();
    const QRect area(image->mapTo(window, drawn.topLeft()), drawn.size());
    return measuredContrast(window->grab(area).toImage());
}
