/*
 * Keeps a single QTranslator in step with the language held by Localization.
 */
#include "shared/localization/qt_translations.h"

#include "shared/localization/localization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

void apply(const QString &language)
{
    static QTranslator *translator = nullptr;
    if (!QCoreApplication::instance())
        return;
    if (!translator)
        translator = new QTranslator(QCoreApplication::instance());
    // Removed before loading, so when no file is found the previous language's texts do not stay
    // installed.
    QCoreApplication::removeTranslator(translator);
    if (translator->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

} // namespace

void followLanguageWithQtTranslations()
{
    static bool following = false;
    // The flag prevents a second connection, which would reload twice per change. It stays false
    // without an application object, so a later call can still connect.
    if (!following && QCoreApplication::instance()) {
        following = true;
        QObject::connect(&Localization::instance(), &Localization::languageChanged, QCoreApplication::instance(),
                         [](const QString &language) { apply(language); });
    }
    apply(Localization::instance().language());
}
