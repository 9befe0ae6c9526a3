/*
 * Holds the table from route name to screen factory, and beside it the list of declared names.
 * Routes add their names as they are constructed, factories come in separately, and verifyRoutes()
 * stops the program when the two do not match.
 */
#include "shared/app/routes.h"

#include <QtGlobal>

namespace {

QStringList &declaredRoutes()
{
    // Route objects are globals that declare themselves during static initialisation; a
    // function-local static is sure to exist at the first such call.
    static QStringList names;
    return names;
}

} // namespace

void declareRoute(const QString &name) { declaredRoutes().append(name); }

Routes &Routes::instance()
{
    static Routes routes;
    return routes;
}

void Routes::addErased(const QString &name, ErasedFactory factory) { m_factories.insert(name, std::move(factory)); }

QWidget *Routes::makeErased(const QString &name, const void *args) const
{
    const auto found = m_factories.constFind(name);
    if (found == m_factories.constEnd() || !*found)
        qFatal("Route \"%s\" has no screen: registerApplicationRoutes() fills every route", qPrintable(name));
    return (*found)(args);
}

QStringList Routes::faults() const
{
    QStringList faults;
    QStringList seen;
    for (const QString &name : std::as_const(declaredRoutes())) {
        if (seen.contains(name))
            faults << name + QStringLiteral(" declared twice");
        seen << name;
        // value() gives an empty function for an unknown name, so a missing entry and an empty
        // factory are reported alike.
        if (!m_factories.value(name))
            faults << name + QStringLiteral(" has no screen");
    }
    return faults;
}

void verifyRoutes()
{
    const QStringList faults = Routes::instance().faults();
    if (!faults.isEmpty())
        qFatal("Routes: %s", qPrintable(faults.join(QStringLiteral("; "))));
}
