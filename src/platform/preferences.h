#pragma once
// The preferences store: typed values (text, integer, boolean, text list)
// under free-form keys, kept in one JSON file written atomically. Keys are
// taken literally: "/" or "\" in a user name never make groups.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/json.h"

class Preferences
{
public:
    // The process-wide store, loaded from disk on first use.
    static Preferences &instance();
    // Where the file lives; QUENFOLD_PREFERENCES_FILE overrides the default
    // (the application's config folder). Setting it drops what is loaded.
    static QString filePath();
    static void setFilePath(const QString &path);

    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    bool setString(const QString &key, const QString &value);
    bool setInt(const QString &key, qint64 value);
    bool setBool(const QString &key, bool value);
    bool setStringList(const QString &key, const QStringList &value);

    bool containsKey(const QString &key) const;
    QStringList keys() const;
    bool remove(const QString &key);
    bool clear();
    // Every stored value by key, as the file holds them.
    Json allValues() const;
    // The store holds `values` (key to value, as allValues gives them) and
    // nothing else, in one write: a crash leaves the old store or the new.
    bool replaceAll(const Json &values);
    // Reads the file again (another writer may have changed it).
    void reload();
    // The changes `changes` makes reach the file in one atomic write: a crash
    // leaves all of them or none. Returns whether the file took them; when it
    // did not, none of them stays in memory either. The setters inside it
    // return true and write nothing. Groups may nest: the outermost one writes.
    bool writeTogether(const std::function<void()> &changes);

private:
    Preferences() = default;
    void ensureLoaded() const;
    bool save();

    mutable bool m_loaded = false;
    int m_groupDepth = 0;
    mutable Json m_values = Json::object();
};
