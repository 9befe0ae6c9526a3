/*
 * Renames the folder to a sibling ending in ".aside" and opens a plain file under its old name.
 */
#include "support/blocked_preferences_folder.h"

#include "platform/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

BlockedPreferencesFolder::BlockedPreferencesFolder()
{
    const QFileInfo file(Preferences::filePath());
    m_folder = file.absolutePath();
    m_fileName = file.fileName();
    m_aside = m_folder + QStringLiteral(".aside");
    // The folder may not exist yet, and the rename needs one to move.
    QDir().mkpath(m_folder);
    if (!QDir().rename(m_folder, m_aside))
        return;
    QFile inPlace(m_folder);
    m_blocked = inPlace.open(QIODevice::WriteOnly);
}

BlockedPreferencesFolder::~BlockedPreferencesFolder() { unblock(); }

QByteArray BlockedPreferencesFolder::fileBytes() const
{
    QFile file(m_aside + QLatin1Char('/') + m_fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BlockedPreferencesFolder::unblock()
{
    // No folder set aside means nothing to undo, so the destructor may follow an explicit call.
    if (!QFileInfo(m_aside).isDir())
        return;
    QFile::remove(m_folder);
    QDir().rename(m_aside, m_folder);
    m_blocked = false;
}
