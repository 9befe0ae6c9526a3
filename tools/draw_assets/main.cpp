// Draws the application's own image assets (shop logo, its white variant,
// the tax-authority seal and the QR-payment mark) into assets/img/.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

static QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

static void drawLogo(const QString &path, const QColor &ink)
{
    QImage img = canvas(600, 240);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // A shopping-bag mark beside the shop's name.
    QPainterPath bag;
    bag.addRoundedRect(QRectF(30, 70, 150, 140), 22, 22);
    p.drawPath(bag);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 14, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(65, 25, 80, 100), 0, 180 * 16);
    p.setPen(QPen(ink == Qt::white ? QColor(0, 0, 0, 0) : Qt::white, 12, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(75, 140), QPointF(135, 140));
    p.setPen(ink);
    QFont f("Helvetica", 64, QFont::Bold);
    p.setFont(f);
    p.drawText(QRectF(210, 40, 380, 120), Qt::AlignLeft | Qt::AlignVCenter, "quenfold");
    f.setPointSize(26);
    f.setWeight(QFont::Normal);
    p.setFont(f);
    p.drawText(QRectF(214, 150, 380, 60), Qt::AlignLeft | Qt::AlignVCenter, "point of sale");
    p.end();
    img.save(path);
}

static void drawSeal(const QString &path)
{
    QImage img = canvas(300, 300);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor navy(20, 50, 110);
    p.setPen(QPen(navy, 12));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(10, 10, 280, 280));
    p.setPen(QPen(navy, 4));
    p.drawEllipse(QRectF(34, 34, 232, 232));
    p.setPen(navy);
    QFont f("Helvetica", 72, QFont::Bold);
    p.setFont(f);
    p.drawText(QRectF(0, 0, 300, 300), Qt::AlignCenter, "DGI");
    p.end();
    img.save(path);
}

static void drawQrMark(const QString &path)
{
    QImage img = canvas(400, 160);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0, 83, 160), orange(245, 130, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawRoundedRect(QRectF(10, 10, 140, 140), 24, 24);
    p.setBrush(Qt::white);
    // A stylised QR corner pattern.
    for (auto [x, y] : {std::pair{30, 30}, std::pair{90, 30}, std::pair{30, 90}}) {
        p.drawRect(QRectF(x, y, 40, 40));
        p.setBrush(blue);
        p.drawRect(QRectF(x + 8, y + 8, 24, 24));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(x + 14, y + 14, 12, 12));
    }
    p.drawRect(QRectF(100, 100, 14, 14));
    p.drawRect(QRectF(118, 118, 14, 14));
    p.setPen(orange);
    QFont f("Helvetica", 56, QFont::Bold);
    p.setFont(f);
    p.drawText(QRectF(165, 10, 235, 140), Qt::AlignLeft | Qt::AlignVCenter, "Yappy");
    p.end();
    img.save(path);
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets/img");
    drawLogo(dir + "/logo.png", QColor(33, 37, 41));
    drawLogo(dir + "/logoBlanco.png", Qt::white);
    drawSeal(dir + "/dgi.png");
    drawQrMark(dir + "/yappyLogo.png");
    return 0;
}
