/*
 * Writes a shared document to disk under a cleaned name, without asking the user. The default
 * service takes its folder from shareFolder, else the documents folder, and leaves the work to
 * writeShareFile, which cleans the name and replaces the file atomically. The service sits in a
 * lazily filled slot that setInstance can replace.
 */
#include "platform/printing/share_service.h"

#include "platform/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Writes into the share folder, else the documents folder, without a dialog.
class FolderShareService final : public ShareService
{
public:
    QCoro::Task<ShareOutcome> shareFile(QByteArray bytes, QString fileName) override
    {
        const std::optional<QString> chosen = shareFolder();
        QString folder;
        if (chosen) {
            folder = *chosen;
        } else {
            folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        }
        const ShareOutcome outcome = writeShareFile(folder, fileName, bytes);
        co_return outcome;
    }
};

std::unique_ptr<ShareService> &shareServiceSlot()
{
    static std::unique_ptr<ShareService> service;
    return service;
}

} // namespace

ShareService &ShareService::instance()
{
    auto &service = shareServiceSlot();
    if (!service)
        service = std::make_unique<FolderShareService>();
    return *service;
}

// The previous service is destroyed here, so references to it must not be kept. A null slot gets
// the folder service at the next instance call.
void ShareService::setInstance(std::unique_ptr<ShareService> service) { shareServiceSlot() = std::move(service); }

// For "../a:b.pdf" the replacement gives ".._a_b.pdf", and dropping the leading dots leaves
// "_a_b.pdf". Names over 255 UTF-8 bytes lose characters from the middle, which keeps the
// extension: 300 ASCII letters plus ".pdf" are 304 bytes, so 49 go.
QString safeShareFileName(const QString &proposed)
{
    QString name;
    name.reserve(proposed.size());
    for (const QChar c : proposed) {
        // Format characters include direction marks, which can make a name display differently
        // from what is stored.
        const bool bad = c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format || QStringLiteral(":*?\"<>|").contains(c);
        name += bad ? QLatin1Char('_') : c;
    }
    // No hidden files, no "." or ".." and no name that starts with a blank.
    qsizetype start = 0;
    // Dots and blanks are skipped in one loop, so a mix such as ". .x" is stripped completely.
    while (start < name.size() && (name[start] == QLatin1Char('.') || name[start].isSpace()))
        ++start;
    name = name.mid(start).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("document");
    // Keep the name within what file systems take (255 bytes).
    while (name.toUtf8().size() > 255)
        name.remove(name.size() / 2, 1);
    return name;
}

std::optional<QString> shareFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("QUENFOLD_SHARE_DIR");
    // Blank text counts as unset, but a usable value is returned untrimmed.
    if (!fromEnvironment.trimmed().isEmpty())
        return fromEnvironment;
    const auto preference = Preferences::instance().getString(QStringLiteral("share_folder"));
    if (preference && !preference->trimmed().isEmpty())
        return *preference;
    return std::nullopt;
}

ShareOutcome writeShareFile(const QString &folder, const QString &fileName, const QByteArray &bytes)
{
    ShareOutcome outcome;
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder)) {
        outcome.message = QStringLiteral("Cannot create the folder %1").arg(folder);
        return outcome;
    }
    // The name is cleaned first because absoluteFilePath would return an absolute name unchanged,
    // outside the folder.
    const QString path = dir.absoluteFilePath(safeShareFileName(fileName));
    QSaveFile file(path);
    // The checks stop at the first failure. Without a commit QSaveFile discards its temporary
    // file, and an existing file of that name stays as it was; a commit replaces it.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        outcome.message = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return outcome;
    }
    outcome.shared = true;
    outcome.path = path;
    return outcome;
}
