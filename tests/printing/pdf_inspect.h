#pragma once
// Reading made PDFs back in tests with the poppler and zbar tools: text,
// page boxes, fonts and the barcodes as a scanner decodes them.
#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

namespace pdfinspect {

inline QByteArray run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        qFatal("cannot start %s", qPrintable(program));
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

// The text of every page, in reading order, blanks and line ends as written.
inline QString text(const QByteArray &pdf)
{
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-"), QStringLiteral("-")}, pdf));
}
// The text with its physical layout kept: a label and the value at the
// right edge of its row come out on one line.
inline QString layoutText(const QByteArray &pdf)
{
    return QString::fromUtf8(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-"), QStringLiteral("-")}, pdf));
}
// The text of one page (1-based).
inline QString pageText(const QByteArray &pdf, int page)
{
    return QString::fromUtf8(run(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                  QString::number(page), QStringLiteral("-"), QStringLiteral("-")},
                                 pdf));
}

struct Info
{
    int pages = 0;
    QSizeF pageSize;
};
inline Info info(const QByteArray &pdf)
{
    const QString out = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {QStringLiteral("-")}, pdf));
    Info i;
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    i.pages = pages.captured(1).toInt();
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(out);
    i.pageSize = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    return i;
}

inline QString fonts(const QByteArray &pdf)
{
    return QString::fromUtf8(run(QStringLiteral("pdffonts"), {QStringLiteral("-")}, pdf));
}

// Every symbol zbar finds on the rendered pages, as "TYPE:data".
inline QStringList barcodes(const QByteArray &pdf)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("doc.pdf"));
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(pdf);
    out.close();
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"), file,
         dir.filePath(QStringLiteral("page"))});
    QStringList found;
    for (const QString &png : QDir(dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name)) {
        const QString result
            = QString::fromUtf8(run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), dir.filePath(png)}));
        for (const QString &line : result.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            found << line;
    }
    return found;
}

} // namespace pdfinspect
