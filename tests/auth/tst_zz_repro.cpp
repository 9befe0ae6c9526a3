/*
 * Builds an obscured text field on its own, beside a live main application and under an
 * application-wide style sheet; nothing is compared, so a test passes when construction and
 * destruction simply complete.
 */
#include "shared/app/main_app.h"
#include "shared/widgets/textfield_theme.h"
#include "support/test_environment.h"
#include <QtTest>
class Repro : public QObject { Q_OBJECT
private slots:
  void plain() { TextfieldOptions o; o.obscure = true; o.showSubIcon = true; TextfieldTheme t("x", o); }
  void withApp() { MainAppOptions m; m.loginFactory = []{ return new QWidget; }; MainApp app(m); TextfieldOptions o; o.obscure = true; TextfieldTheme t("x", o); }
  void withSheet() { qApp->setStyleSheet("QLineEdit { color: red; }"); TextfieldOptions o; o.obscure = true; TextfieldTheme t("x", o); }
};
QUENFOLD_TEST_MAIN(Repro)
#include "tst_zz_repro.moc"
