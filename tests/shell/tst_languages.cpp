// One language at a time: Qt's own dialogs follow the application's
// language, counts agree in number, and a failure reads short.
#include "support/test_environment.h"

#include "shared/format/failure_text.h"
#include "shared/localization/localization.h"
#include "shared/localization/qt_translations.h"
#include "shared/widgets/eliding_label.h"
#include "views/Home/order/held/held_ticket_page.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

class TestLanguages : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { Localization::instance().setLanguage(QStringLiteral("es")); }

    void qtDialogsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("open");
        QTest::newRow("es") << "es"
                            << "&Cancelar"
                            << "&Abrir";
        QTest::newRow("en") << "en"
                            << "&Cancel"
                            << "&Open";
    }
    void qtDialogsFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, cancel);
        QFETCH(QString, open);
        followLanguageWithQtTranslations();
        Localization::instance().setLanguage(language == "es" ? "en" : "es");
        Localization::instance().setLanguage(language);
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove('&'), cancel.remove('&'));
        QFileDialog files(nullptr, QStringLiteral("logo"));
        files.setOption(QFileDialog::DontUseNativeDialog);
        QStringList texts;
        for (QPushButton *b : files.findChildren<QPushButton *>())
            texts << b->text().remove('&');
        QVERIFY2(texts.contains(open.remove('&')), qPrintable(texts.join(", ")));
    }

    void oneProductIsSingular_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("badge");
        QTest::newRow("es 1") << "es" << 1 << "1 producto";
        QTest::newRow("es 2") << "es" << 2 << "2 productos";
        QTest::newRow("en 1") << "en" << 1 << "1 product";
        QTest::newRow("en 2") << "en" << 2 << "2 products";
    }
    void oneProductIsSingular()
    {
        QFETCH(QString, language);
        QFETCH(int, lines);
        QFETCH(QString, badge);
        Localization::instance().setLanguage(language);
        Json items = Json::array();
        for (int i = 0; i < lines; ++i)
            items.push_back(Json{{"name", "Arroz"}, {"quantity", 1}});
        const HeldTicket ticket(QStringLiteral("t"), heldTimeNow(), heldTimeNow(),
                                Json{{"invoiceLines", items}, {"total", 3}});
        HeldTicketCard card(ticket, {});
        QStringList texts;
        for (QLabel *l : card.findChildren<QLabel *>(QStringLiteral("heldTicketBadge")))
            texts << l->text();
        QVERIFY2(texts.contains(badge), qPrintable(texts.join(" | ")));
    }

    void failuresReadShort_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused") << "POST https://erp.example:8443/api/v1/windows/sales-order: Connection refused"
                                 << "el servidor rechazó la conexión";
        QTest::newRow("sent, no answer")
            << "POST https://erp.example/api/v1/windows/sales-order: enviado, sin respuesta "
               "(Remote host closed)"
            << "el servidor no respondió";
        QTest::newRow("certificate") << "GET https://erp.example/api/v1/models/C_Order: SSL handshake failed"
                                     << "la conexión segura con el servidor falló";
        QTest::newRow("other") << "GET https://erp.example/api/v1/models/C_Order?$filter=x: caja cerrada"
                               << "caja cerrada";
    }
    void failuresReadShort()
    {
        QFETCH(QString, detail);
        QFETCH(QString, shown);
        QCOMPARE(shortFailure(detail), shown);
    }

    void longNamesEndWithAnEllipsis()
    {
        const QFont font;
        const QString name
            = QStringLiteral("Detergente líquido concentrado para ropa blanca y de color, aroma lavanda, "
                             "presentación familiar de 4 litros con dosificador");
        const QStringList lines = ElidingLabel::fitted(name, font, 160, 2).split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].endsWith(QStringLiteral("…")));
        for (const QString &line : lines)
            QVERIFY(QFontMetrics(font).horizontalAdvance(line) <= 160);
        QCOMPARE(ElidingLabel::fitted(QStringLiteral("Pan"), font, 160, 2), QStringLiteral("Pan"));
    }
};

QUENFOLD_TEST_MAIN(TestLanguages)
#include "tst_languages.moc"
