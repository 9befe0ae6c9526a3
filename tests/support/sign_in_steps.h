#pragma once
// The sign-in as a person goes through it, on the real login and choice
// screens, shared by the tests that start from it.
#include <QString>

class ConfigPage;
class FakeIdempiere;
class LoginPage;
class Navigator;

namespace steps {

// The demo shop on `fake`, started over HTTPS the application trusts (the
// test CA), its payment service on the same server; false when the server
// did not start.
bool serveDemoShop(FakeIdempiere &fake, int products, int customers);

// A test's start as the program's first: the signed-in state at its start
// values, no preferences, no user or password typed, the texts in Spanish.
void startSignedOut();

// The user and the password typed into the login screen's fields, Return
// pressed in the password's.
void typeCredentials(LoginPage *login, const QString &user, const QString &password);

// On the choice screen of the demo shop's back-office user, who has two
// companies: the one with the shop's data and its administrator role,
// picked from the real lists. False when a list did not come.
bool chooseDemoShopBackOffice(ConfigPage *config);

// From the login screen on top of `nav` to the first work screen: the
// credentials typed, the demo shop's back office chosen for its back-office
// user, Continue pressed once the choice is complete, until the choice screen
// and the loading overlay are gone. False when a step did not come.
bool signIn(Navigator *nav, const QString &user, const QString &password);

} // namespace steps
