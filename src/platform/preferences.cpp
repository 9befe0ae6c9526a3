/*
 * Keeps settings as one JSON object in memory, m_values, and mirrors it to a file. Reads and
 * setters go through ensureLoaded first, which reads the file once and notes that in m_loaded;
 * setFilePath and reload clear the flag so that the file is read again. A setter changes m_values
 * and then calls save, which writes the whole object anew. While writeTogether runs its changes,
 * m_groupDepth is above zero and save holds back, so the outermost group makes the single write or
 * puts the earlier values back.
 */
#include "platform/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QDebug>

namespace {
// Empty means no override; filePath then goes on to the environment and the default folder.
QString g_pathOverride;
}

Preferences &Preferences::instance()
{
    static Preferences store;
    return store;
}

QString Preferences::filePath()
{
    if (!g_pathOverride.isEmpty())
        return g_pathOverride;
    const QString env = qEnvironmentVariable("QUENFOLD_PREFERENCES_FILE");
    if (!env.isEmpty())
        return env;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config/quenfold");
    return dir + QStringLiteral("/preferences.json");
}

void Preferences::setFilePath(const QString &path)
{
    g_pathOverride = path;
    // Values from the old path must not be served for the new one; the next access reads the new
    // file.
    instance().m_loaded = false;
}

void Preferences::ensureLoaded() const
{
    if (m_loaded)
        return;
    // Set before the read, so a missing or unreadable file counts as loaded and empty. It is not
    // tried again until reload or setFilePath.
    m_loaded = true;
    m_values = Json::object();
    QFile file(filePath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    auto parsed = json::tryParse(file.readAll());
    // Lookups by key need an object, so valid JSON of another shape, such as [1, 2], is ignored
    // like text that does not parse.
    if (parsed && parsed->is_object())
        m_values = std::move(*parsed);
    else
        qWarning().noquote() << "Preferences: unreadable file ignored:" << filePath();
}

void Preferences::reload()
{
    m_loaded = false;
    ensureLoaded();
}

bool Preferences::save()
{
    // Inside a group the setters get true without a write; writeTogether lowers the depth to 0
    // before its own save, which therefore passes this check.
    if (m_groupDepth > 0)
        return true;
    const QString path = filePath();
    // QSaveFile does not create missing folders, so on a first run its open would fail without
    // this.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Owner-only access is set before the content goes in, so the values are not readable by other
    // users in between.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(json::dump(m_values));
    // commit also fails when the write before it failed, so its result covers both steps, and the
    // old file stays in place in that case.
    return file.commit();
}

bool Preferences::writeTogether(const std::function<void()> &changes)
{
    // Must come before the snapshot: otherwise a first use would record an empty object, and a
    // rollback would drop what the file holds.
    ensureLoaded();
    // A group that throws, or that the file does not take, leaves nothing of
    // itself behind: what is held stays what the file holds, so that a later
    // write cannot put a half-done group on disk.
    const bool outermost = m_groupDepth == 0;
    const Json before = outermost ? m_values : Json();
    ++m_groupDepth;
    try {
        changes();
    } catch (...) {
        // Only the outermost group has a snapshot. In a nested one the depth falls from 2 to 1,
        // nothing is restored here, and the exception travels on to the outer group.
        if (--m_groupDepth == 0)
            m_values = before;
        throw;
    }
    --m_groupDepth;
    if (!outermost || save())
        return true;
    m_values = before;
    return false;
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    ensureLoaded();
    auto it = m_values.find(key.toStdString());
    // A value of another type reads like an absent key, so callers need one fallback for both.
    if (it == m_values.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    ensureLoaded();
    auto it = m_values.find(key.toStdString());
    // Only whole JSON numbers count: 30 is returned, while 30.0 and "30" give none.
    if (it == m_values.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    ensureLoaded();
    auto it = m_values.find(key.toStdString());
    if (it == m_values.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    ensureLoaded();
    auto it = m_values.find(key.toStdString());
    if (it == m_values.end() || !it->is_array())
        return std::nullopt;
    QStringList out;
    for (const auto &item : *it) {
        // One item that is not text voids the whole list: ["a", 1] gives none, not a shortened
        // list.
        if (!item.is_string())
            return std::nullopt;
        out.append(QString::fromStdString(item.get<std::string>()));
    }
    return out;
}

bool Preferences::setString(const QString &key, const QString &value)
{
    ensureLoaded();
    m_values[key.toStdString()] = value.toStdString();
    return save();
}

bool Preferences::setInt(const QString &key, qint64 value)
{
    ensureLoaded();
    m_values[key.toStdString()] = value;
    return save();
}

bool Preferences::setBool(const QString &key, bool value)
{
    ensureLoaded();
    m_values[key.toStdString()] = value;
    return save();
}

bool Preferences::setStringList(const QString &key, const QStringList &value)
{
    ensureLoaded();
    Json list = Json::array();
    for (const auto &item : value)
        list.push_back(item.toStdString());
    m_values[key.toStdString()] = std::move(list);
    return save();
}

bool Preferences::containsKey(const QString &key) const
{
    ensureLoaded();
    return m_values.contains(key.toStdString());
}

QStringList Preferences::keys() const
{
    ensureLoaded();
    QStringList out;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        out.append(QString::fromStdString(it.key()));
    return out;
}

bool Preferences::remove(const QString &key)
{
    ensureLoaded();
    // An absent key is already the wanted result, so this succeeds without touching the file.
    if (m_values.erase(key.toStdString()) == 0)
        return true;
    return save();
}

bool Preferences::clear()
{
    ensureLoaded();
    m_values = Json::object();
    return save();
}

Json Preferences::allValues() const
{
    ensureLoaded();
    return m_values;
}

bool Preferences::replaceAll(const Json &values)
{
    ensureLoaded();
    // m_values must stay an object for the lookups by key, so other input empties the store.
    m_values = values.is_object() ? values : Json::object();
    return save();
}
