#pragma once
// The desktop's share sheet for a made document: a save dialog proposing the
// file name in the documents folder. With a share folder set (preference
// "share_folder", or QUENFOLD_SHARE_DIR for tills and tests) the file is
// written there at once, without a dialog. File names built from server text
// are cleaned first, so the file always lands inside the chosen folder.
#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

struct ShareOutcome
{
    bool shared = false;
    QString path; // where the file was written
    QString message; // why not; empty when shared or when the user cancelled
};

class ShareService
{
public:
    virtual ~ShareService() = default;

    // Hands the bytes to the user under the proposed file name.
    virtual QCoro::Task<ShareOutcome> shareFile(QByteArray bytes, QString fileName) = 0;

    // The process-wide service; without the application's dialog it writes
    // into the share folder (else the documents folder) at once.
    static ShareService &instance();
    static void setInstance(std::unique_ptr<ShareService> service);
};

// A file name made safe from server text: path separators, control
// characters and characters that are invalid in file names become "_",
// leading dots and blanks are dropped, and an empty result becomes
// "document".
QString safeShareFileName(const QString &proposed);

// The share folder in use: the environment's QUENFOLD_SHARE_DIR, else the
// preference "share_folder"; none when neither is set.
std::optional<QString> shareFolder();

// Writes the bytes atomically into `folder` under the cleaned name.
ShareOutcome writeShareFile(const QString &folder, const QString &fileName, const QByteArray &bytes);
