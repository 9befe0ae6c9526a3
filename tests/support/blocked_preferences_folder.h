#pragma once
// The preferences file's folder replaced by a plain file while this lives:
// every write of the store fails (permissions alone do not stop root), while
// what the store has loaded stays readable. The folder comes back, as it
// was, when this ends.
#include <QByteArray>
#include <QString>

class BlockedPreferencesFolder
{
public:
    BlockedPreferencesFolder();
    ~BlockedPreferencesFolder();
    BlockedPreferencesFolder(const BlockedPreferencesFolder &) = delete;
    BlockedPreferencesFolder &operator=(const BlockedPreferencesFolder &) = delete;

    // Whether the folder was set aside and the file put in its place.
    bool blocked() const { return m_blocked; }
    // The preferences file's bytes as they stand in the folder set aside.
    QByteArray fileBytes() const;
    // Puts the folder back (also done at the end).
    void unblock();

private:
    QString m_folder;
    QString m_aside;
    QString m_fileName;
    bool m_blocked = false;
};
