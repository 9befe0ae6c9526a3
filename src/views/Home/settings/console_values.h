#pragma once
// What the console shows of the signed-in state: the value rules, the rows
// of its sections, the size texts of the caches and the log's colours.
// Plain functions over the process-wide values, so they test without a screen.
#include <QColor>
#include <QList>
#include <QString>
#include <optional>

// "1023 B", "1.5 KB", "1.00 MB", "1.00 GB": full stop, no grouping.
QString formatBytes(qint64 bytes);

// A value that does not apply or is missing shows as notApplicable.
namespace consolevalue {
// Nothing, blank or "null" is not applicable, as is a point-of-sale value outside that mode.
QString plain(const std::optional<QString> &value, bool posOnly = false);
QString plain(const std::optional<qint64> &value, bool posOnly = false);
// "name (#id)", the id alone, the name alone, or not applicable.
QString named(const std::optional<qint64> &id, const std::optional<QString> &name, bool posOnly = false);
QString named(const std::optional<qint64> &id, const std::optional<double> &name, bool posOnly = false);
// Enabled / disabled.
QString toggle(std::optional<bool> value, bool posOnly = false);
} // namespace consolevalue

struct ConsoleRow
{
    QString label;
    QString value;
};

struct ConsoleSection
{
    QString titleKey;
    QString icon; // a short name the page draws from
    QList<ConsoleRow> rows;
};

// The five sections of signed-in values, in order, as they stand now.
QList<ConsoleSection> consoleSections();

// Red for errors, orange for warnings, green for information, else white at 70 %.
QColor consoleLevelColor(const QString &level);
