#include "shared/app/routes.h"

#include "shared/placeholder_login_page.h"
#include "shared/screens/placeholder_screen.h"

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
    if (name == route::login)
        return new PlaceholderLoginPage;
    // The stand-in's title is the text of the drawer entry that leads there.
    static const QHash<QString, QString> titles = {
        {route::config, QStringLiteral("changeRole")},
        {route::productList, QStringLiteral("products")},
        {route::customerList, QStringLiteral("customers")},
    };
    return new PlaceholderScreen(titles.value(name, name), QStringLiteral("placeholderComingSoon"));
}

QWidget *makeScreen(const QString &name, const RouteArgs &args)
{
    return Routes::instance().make(name, args);
}
