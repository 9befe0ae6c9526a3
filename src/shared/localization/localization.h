#pragma once
// The localisation component: two constant text tables ("es" and "en") with
// the same keys, the chosen language and its change signal. Every shown text
// comes from here; screens re-read their texts on languageChanged.
#include <QHash>
#include <QObject>
#include <QString>
#include <initializer_list>
#include <utility>

struct TextEntry
{
    const char *key;
    const char *text;
};

// One area's slice of both tables (see texts_*.cpp).
struct TextTableSlice
{
    const TextEntry *es;
    std::size_t esCount;
    const TextEntry *en;
    std::size_t enCount;
};

class Localization : public QObject
{
    Q_OBJECT
public:
    static Localization &instance();

    // "es" (the initial language) or "en"; anything else falls back to "es".
    QString language() const { return m_language; }
    void setLanguage(const QString &code);

    // Loads the language chosen in an earlier run (Spanish when none was);
    // false when the preferences store could not be read.
    bool initialize();
    // Where the chosen language is kept in the preferences store.
    static inline const QString savedLanguageKey = QStringLiteral("appLanguage");

    // The text of `key` in the current language; the key itself when unknown.
    QString text(const QString &key) const;
    // Replaces "{name}" placeholders.
    QString text(const QString &key, std::initializer_list<std::pair<QString, QString>> values) const;

    // The whole table of a language, for tests and tools.
    static const QHash<QString, QString> &table(const QString &language);

signals:
    void languageChanged(const QString &language);

private:
    Localization() = default;
    QString m_language = QStringLiteral("es");
};

// Shorthand for Localization::instance().text(...).
QString tx(const QString &key);
QString tx(const QString &key, std::initializer_list<std::pair<QString, QString>> values);
