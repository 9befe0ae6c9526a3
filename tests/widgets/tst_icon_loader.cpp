// The Material icon loader: every vendored icon loads, takes the asked colour
// at the asked size, and an unknown name gives nothing rather than a crash.
#include "shared/icons/icon.h"
#include "shared/menu_drawer/drawer_icons.h"
#include "support/test_environment.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// The share of pixels that carry `color` (ignoring alpha), among the drawn ones.
double shareOf(const QImage &image, const QColor &color)
{
    int drawn = 0;
    int matching = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 200)
                continue;
            ++drawn;
            if (qAbs(pixel.red() - color.red()) < 3 && qAbs(pixel.green() - color.green()) < 3
                && qAbs(pixel.blue() - color.blue()) < 3)
                ++matching;
        }
    return drawn ? double(matching) / drawn : 0.0;
}

} // namespace

class TestIconLoader : public QObject
{
    Q_OBJECT
private slots:
    // A resource list entry that points nowhere would show as a blank button.
    void everyVendoredIconDraws()
    {
        const QStringList files = QDir(QStringLiteral(":/icons/material")).entryList({QStringLiteral("*.svg")});
        QVERIFY(files.size() > 40);
        for (const QString &file : files) {
            const QString name = file.chopped(4);
            QVERIFY2(icons::exists(name), qPrintable(name));
            const QImage image = icons::pixmap(name, QColor(0x49, 0x43, 0x71), 24).toImage();
            QCOMPARE(image.size(), QSize(24, 24));
            QVERIFY2(shareOf(image, QColor(0x49, 0x43, 0x71)) > 0.99, qPrintable(name));
        }
        // Every drawer entry has its picture.
        for (int glyph = int(DrawerGlyph::menu); glyph <= int(DrawerGlyph::logout); ++glyph)
            QVERIFY(icons::exists(drawerIconName(DrawerGlyph(glyph))));
    }

    void sizesColoursAndUnknownNames()
    {
        const QPixmap sharp = icons::pixmap(QStringLiteral("menu"), Qt::red, 20, 2.0);
        QCOMPARE(sharp.size(), QSize(40, 40));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        QVERIFY(shareOf(sharp.toImage(), Qt::red) > 0.99);
        const QIcon both = icons::icon(QStringLiteral("menu"), Qt::white, 24);
        QVERIFY(!both.isNull());
        QVERIFY(shareOf(both.pixmap(24, 24).toImage(), Qt::white) > 0.99);

        QVERIFY(!icons::exists(QStringLiteral("no_such_icon")));
        QVERIFY(icons::pixmap(QStringLiteral("no_such_icon"), Qt::black, 24).isNull());
        QVERIFY(icons::icon(QStringLiteral("no_such_icon"), Qt::black).isNull());
        QImage canvas(24, 24, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        icons::paint(p, QStringLiteral("no_such_icon"), QRectF(0, 0, 24, 24), Qt::black);
        icons::paint(p, QStringLiteral("check"), QRectF(0, 0, 24, 24), Qt::blue);
        p.end();
        QVERIFY(shareOf(canvas, Qt::blue) > 0.99);
    }
};

QUENFOLD_TEST_MAIN(TestIconLoader)
#include "tst_icon_loader.moc"
