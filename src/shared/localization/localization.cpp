/*
 * Serves interface texts by key from two hash tables and holds the current language. Both tables
 * are built from the area slices on the first lookup and stay unchanged afterwards. The language
 * lives in the single instance: setLanguage saves it, initialize restores it, and both signal only
 * a real change.
 */
#include "shared/localization/localization.h"

#include "shared/localization/text_tables.h"
#include "platform/preferences.h"

Localization &Localization::instance()
{
    static Localization loc;
    return loc;
}

void Localization::setLanguage(const QString &code)
{
    const QString lang = code == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("es");
    // Choosing Spanish on a first run therefore saves nothing, which initialize reads as Spanish
    // anyway.
    if (lang == m_language)
        return;
    // Set before the signal, because directly connected receivers may read their new texts while
    // it is being emitted.
    m_language = lang;
    Preferences::instance().setString(savedLanguageKey, m_language);
    emit languageChanged(m_language);
}

bool Localization::initialize()
{
    const auto saved = Preferences::instance().getString(savedLanguageKey);
    const QString lang = saved && *saved == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("es");
    if (lang != m_language) {
        m_language = lang;
        emit languageChanged(m_language);
    }
    return true;
}

const QHash<QString, QString> &Localization::table(const QString &language)
{
    static const auto build = [](bool english) {
        QHash<QString, QString> out;
        for (const TextTableSlice &slice : allTextSlices()) {
            const TextEntry *entries = english ? slice.en : slice.es;
            const std::size_t count = english ? slice.enCount : slice.esCount;
            // insert replaces an existing entry, so for a key found in two slices the later slice
            // wins.
            for (std::size_t i = 0; i < count; ++i)
                out.insert(QString::fromUtf8(entries[i].key), QString::fromUtf8(entries[i].text));
        }
        return out;
    };
    static const QHash<QString, QString> es = build(false);
    static const QHash<QString, QString> en = build(true);
    return language == QLatin1String("en") ? en : es;
}

QString Localization::text(const QString &key) const
{
    const auto &t = table(m_language);
    auto it = t.constFind(key);
    return it == t.constEnd() ? key : *it;
}

QString Localization::text(const QString &key, std::initializer_list<std::pair<QString, QString>> values) const
{
    QString out = text(key);
    // Each pair works on the result so far, so a value that contains a later pair's placeholder
    // gets that filled too.
    for (const auto &[name, value] : values)
        out.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return out;
}

QString tx(const QString &key) { return Localization::instance().text(key); }

QString tx(const QString &key, std::initializer_list<std::pair<QString, QString>> values)
{
    return Localization::instance().text(key, values);
}
