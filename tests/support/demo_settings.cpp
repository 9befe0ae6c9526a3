/*
 * Connects the settings routes to a fake server and fills its address lists: first cities for the
 * existing Panama row, then five more countries with their cities. The country with code PA must
 * be in C_Country before the call; otherwise its townships are left out, while the other countries
 * are still added.
 */
#include "support/demo_settings.h"

#include "support/fake_settings.h"

#include <QHash>
#include <memory>

namespace {
std::string stdText(const char *text) { return text; }
} // namespace

void seedDemoSettings(FakeIdempiere &fake)
{
    // One set of knobs per fake server, alive as long as the process.
    static QHash<FakeIdempiere *, std::shared_ptr<FakeSettingsKnobs>> knobs;
    auto &mine = knobs[&fake];
    // A second call for the same fake finds its entry and keeps the knobs. The routes get a
    // reference to the pointed-to object, which stays put when the hash grows and moves its
    // pointers.
    if (!mine)
        mine = std::make_shared<FakeSettingsKnobs>();
    installSettingsRoutes(fake, *mine);

    // Panamá is already there with its capital; its townships and a few neighbours.
    qint64 panama = 0;
    for (const Json &row : fake.records(QStringLiteral("C_Country")))
        if (row.value("CountryCode", Json()) == Json("PA"))
            panama = row.value("id", qint64(0));
    const char *townships[] = {"Bella Vista", "Betania", "Calidonia", "Juan Díaz",    "Pueblo Nuevo",   "San Francisco",
                               "Santa Ana",   "Ancón",   "Curundú",   "El Chorrillo", "Parque Lefevre", "Río Abajo"};
    if (panama)
        for (const char *name : townships)
            fake.insert(QStringLiteral("C_City"),
                        Json{{"Name", stdText(name)}, {"C_Country_ID", panama}, {"IsActive", true}});
    const struct
    {
        const char *name;
        const char *code;
        std::vector<const char *> cities;
    } countries[] = {
        {"Costa Rica", "CR", {"San José", "Alajuela", "Heredia", "Cartago"}},
        {"Colombia", "CO", {"Bogotá", "Medellín", "Cali", "Barranquilla"}},
        {"México", "MX", {"Ciudad de México", "Guadalajara", "Monterrey"}},
        {"Estados Unidos", "US", {"Miami", "New York", "Houston"}},
        {"España", "ES", {"Madrid", "Barcelona", "Valencia"}},
    };
    for (const auto &c : countries) {
        // The insert returns the new country's id, which ties the cities to it, so the country has
        // to go in first.
        const qint64 id = fake.insert(QStringLiteral("C_Country"),
                                      Json{{"Name", stdText(c.name)}, {"CountryCode", stdText(c.code)}, {"IsActive", true}});
        for (const char *city : c.cities)
            fake.insert(QStringLiteral("C_City"), Json{{"Name", stdText(city)}, {"C_Country_ID", id}, {"IsActive", true}});
    }
}
