#pragma once
// Screens by route. A screen that opens a screen of another part of the
// application asks this table for it, so no part includes another's pages;
// the composition root (app_wiring.cpp) fills it, one line per screen.
//
// A route carries its screen's argument struct: opening it with anything else
// does not compile, and a route that nothing filled stops the start-up
// (verifyRoutes). The structs live beside their screens in `*_page_args.h`
// headers of plain values, which an opener includes without the page; here a
// declaration is enough.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <type_traits>

// The arguments of a screen that takes none.
struct NoArgs
{};

// The creation screens (new customer, new product): the typed text to start from.
struct TypedNameArgs
{
    std::optional<QString> name;
};

struct ConfigPageArgs;
struct OrderNewPageArgs;
struct OrderDetailPageArgs;
struct InvoicePaymentDetailsPageArgs;
struct CloseCashDetailPageArgs;

// Records the name of every route as it is declared (see verifyRoutes).
void declareRoute(const QString &name);

template<typename Args>
class Route
{
public:
    explicit Route(const char *name)
        : m_name(QString::fromLatin1(name))
    {
        declareRoute(m_name);
    }
    const QString &name() const { return m_name; }

private:
    QString m_name;
};

namespace route {
inline const Route<NoArgs> login{"login"};
inline const Route<ConfigPageArgs> config{"config"};
inline const Route<NoArgs> dashboard{"dashboard"};
inline const Route<NoArgs> productList{"productList"};
inline const Route<NoArgs> customerList{"customerList"};
inline const Route<OrderNewPageArgs> sale{"sale"};
inline const Route<NoArgs> heldTickets{"heldTickets"};
inline const Route<NoArgs> orderList{"orderList"};
inline const Route<NoArgs> invoicePayment{"invoicePayment"};
inline const Route<NoArgs> closeCashList{"closeCashList"};
inline const Route<NoArgs> settings{"settings"};
inline const Route<NoArgs> console{"console"};
inline const Route<NoArgs> changePassword{"changePassword"};
inline const Route<TypedNameArgs> newCustomer{"newCustomer"};
inline const Route<TypedNameArgs> newProduct{"newProduct"};
inline const Route<OrderDetailPageArgs> orderDetail{"orderDetail"};
inline const Route<InvoicePaymentDetailsPageArgs> receiptDetail{"receiptDetail"};
inline const Route<CloseCashDetailPageArgs> closeCashDetail{"closeCashDetail"};
} // namespace route

class Routes
{
public:
    static Routes &instance();

    // Adds or replaces the screen of `route`: a factory of the route's
    // arguments, or of none for a route that takes none.
    template<typename Args, typename Factory>
    void add(const Route<Args> &route, Factory factory)
    {
        addErased(route.name(), [factory = std::move(factory)](const void *args) -> QWidget * {
            if constexpr (std::is_invocable_v<Factory, const Args &>)
                return factory(*static_cast<const Args *>(args));
            else
                return factory();
        });
    }
    template<typename Args>
    bool contains(const Route<Args> &route) const
    {
        return m_factories.contains(route.name());
    }
    // A new screen for `route`; a route nothing filled is a wiring fault and
    // stops the program with its name.
    template<typename Args>
    QWidget *make(const Route<Args> &route, const std::type_identity_t<Args> &args) const
    {
        return makeErased(route.name(), &args);
    }
    // The declared routes without a screen, and names declared twice.
    QStringList faults() const;
    // Forgets every route (tests).
    void clear() { m_factories.clear(); }

private:
    using ErasedFactory = std::function<QWidget *(const void *args)>;
    void addErased(const QString &name, ErasedFactory factory);
    QWidget *makeErased(const QString &name, const void *args) const;

    QHash<QString, ErasedFactory> m_factories;
};

// Routes::instance().make(route, args).
template<typename Args>
QWidget *makeScreen(const Route<Args> &route, const std::type_identity_t<Args> &args)
{
    return Routes::instance().make(route, args);
}
inline QWidget *makeScreen(const Route<NoArgs> &route) { return Routes::instance().make(route, NoArgs{}); }

// Stops the program, naming them, when a declared route has no screen.
void verifyRoutes();
