#include "shared/app/routes.h"

#include <QtGlobal>

Routes &Routes::instance()
{
    static Routes routes;
    return routes;
}

void Routes::add(const QString &name, RouteFactory factory)
{
    m_factories.insert(name, std::move(factory));
}

QWidget *Routes::make(const QString &name, const RouteArgs &args) const
{
    const auto found = m_factories.constFind(name);
    if (found != m_factories.constEnd() && *found)
        return (*found)(args);
    // Every screen is filled by the composition root before the first one
    // opens: a name nobody filled is a wiring fault, not something to show.
    qFatal("No screen is registered for route \"%s\"", qPrintable(name));
}

QWidget *makeScreen(const QString &name, const RouteArgs &args)
{
    return Routes::instance().make(name, args);
}
