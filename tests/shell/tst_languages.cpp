// One language at a time: Qt's own dialogs follow the application's
// language, counts agree in number, a failure reads short and a long product
// name fits its card.
#include "support/applied_theme.h"
#include "support/test_environment.h"

#include "shared/format/failure_text.h"
#include "shared/localization/localization.h"
#include "shared/localization/qt_translations.h"
#include "shared/widgets/eliding_label.h"
#include "views/Home/order/held/held_ticket_cards.h"
#include "views/Home/product/product_list_page.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

// Walks the interface through Spanish and English and checks what a person would read: the buttons
// of Qt's own dialogs, the product count on a held ticket, the short cause of a failed request and
// the name on a product card. Qt Test takes the rows of each test from the slot of the same name
// ending in _data. The language is one setting shared through Localization::instance(), so each
// test sets it before it makes the widgets or texts it reads, and no row depends on what the one
// before left.
class TestLanguages : public QObject
{
    Q_OBJECT

private slots:
    // Runs once after the last test, whose final row leaves the shared language at English.
    void cleanupTestCase() { Localization::instance().setLanguage(QStringLiteral("es")); }

    void qtDialogsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("open");
        // The ampersand marks a button's shortcut letter. The test strips it from both sides, so
        // only the words are compared.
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
        // The other language goes first, so the row's language arrives as a change even if it was
        // already current: "es" goes to "en" and back.
        Localization::instance().setLanguage(language == "es" ? "en" : "es");
        Localization::instance().setLanguage(language);
        // Made after the switch, so the standard button takes its text in the row's language.
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove('&'), cancel.remove('&'));
        QFileDialog files(nullptr, QStringLiteral("logo"));
        // A native dialog has no Qt buttons to find; this makes Qt build its own widgets.
        files.setOption(QFileDialog::DontUseNativeDialog);
        QStringList texts;
        // The dialog has other buttons too, so all their texts are gathered and the wanted one is
        // looked for among them.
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
        // Each line has quantity 1, so the number of lines and the sum of quantities agree: 2
        // lines make 2 products either way.
        for (int i = 0; i < lines; ++i)
            items.push_back(Json{{"name", "Arroz"}, {"quantity", 1}});
        const HeldTicket ticket(QStringLiteral("t"), heldTimeNow(), heldTimeNow(),
                                Json{{"invoiceLines", items}, {"total", 3}});
        HeldTicketCardList cards;
        cards.setTickets({ticket}, {});
        // Index 0 is the only card. The badge is searched for, not compared with the whole list,
        // so other badges on the card do no harm.
        const QStringList texts = cards.badgeTexts(0);
        QVERIFY2(texts.contains(badge), qPrintable(texts.join(" | ")));
    }

    // The cause of a failed request in a few words of the interface's
    // language, never the request line; a cause it does not know keeps its
    // own words.
    void failuresReadShort_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("spanish");
        // The port puts a colon inside the address, so the cause does not start at the first colon
        // after the scheme.
        QTest::newRow("refused") << "POST https://erp.example:8443/api/v1/windows/sales-order: Connection refused"
                                 << "the server refused the connection"
                                 << "el servidor rechazó la conexión";
        // The cause is in Spanish, yet English is expected too: the language of the detail does
        // not decide that of the answer.
        QTest::newRow("timed out") << "GET https://erp.example/api/v1/models/C_Order: sin conexión a tiempo"
                                   << "the server did not answer in time"
                                   << "el servidor no respondió a tiempo";
        // The brackets speak of a closed connection, but the lack of an answer must win: the
        // expected text differs from that of the "closed" row below.
        QTest::newRow("sent, no answer")
            << "POST https://erp.example/api/v1/windows/sales-order: enviado, sin respuesta "
               "(Remote host closed)"
            << "the server did not answer"
            << "el servidor no respondió";
        // This cause ends with something that "could not be found", and must still read as a
        // failed secure connection, not as an unknown server.
        QTest::newRow("TLS") << "GET https://erp.example/api/v1/models/C_Order: SSL handshake failed: The issuer "
                                "certificate of a locally looked up certificate could not be found"
                             << "the secure connection to the server failed"
                             << "la conexión segura con el servidor falló";
        // The host's name stands in the middle of the cause, so no single fixed sentence would
        // match it.
        QTest::newRow("unknown host") << "GET https://erp.example/api/v1/models/C_Order: Host erp.example not found"
                                      << "the server could not be found"
                                      << "no se encontró el servidor";
        // Qt's own texts follow the interface's language.
        QTest::newRow("unknown host, said in Spanish")
            << "GET https://erp.example/api/v1/models/C_Order: Equipo erp.example no encontrado"
            << "the server could not be found"
            << "no se encontró el servidor";
        QTest::newRow("timed out, said in Spanish")
            << "GET https://erp.example/api/v1/models/C_Order: Tiempo de espera por la conexión expirado"
            << "the server did not answer in time"
            << "el servidor no respondió a tiempo";
        QTest::newRow("closed, said in Spanish")
            << "GET https://erp.example/api/v1/models/C_Order: El equipo remoto ha cerrado la conexión"
            << "the server closed the connection"
            << "el servidor cerró la conexión";
        // No request line comes first here, and the colons belong to the parser's message.
        QTest::newRow("unreadable") << "[json.exception.parse_error.101] parse error at line 1, column 1: syntax "
                                       "error while parsing value - invalid literal; last read: '<'"
                                    << "the server answered something that could not be read"
                                    << "el servidor respondió algo que no se pudo leer";
        // With nothing after the colon the answer is a general phrase, neither an empty text nor
        // the address.
        QTest::newRow("nothing said") << "GET https://erp.example/api/v1/models/C_Order:"
                                      << "unknown error"
                                      << "error desconocido";
        // The query goes away with the rest of the request line, and the remaining words are the
        // same in both languages.
        QTest::newRow("other") << "GET https://erp.example/api/v1/models/C_Order?$filter=x: caja cerrada"
                               << "caja cerrada"
                               << "caja cerrada";
    }
    void failuresReadShort()
    {
        QFETCH(QString, detail);
        QFETCH(QString, english);
        QFETCH(QString, spanish);
        // The same detail is asked for twice with only the language changed between, so the answer
        // has to follow the language current at the call.
        Localization::instance().setLanguage("en");
        QCOMPARE(shortFailure(detail), english);
        Localization::instance().setLanguage("es");
        QCOMPARE(shortFailure(detail), spanish);
    }

    // The product card as the list shows it, in each theme and language: a
    // long name takes at most two whole lines of the card's width, the second
    // cut with an ellipsis, and no part of the card lies over another.
    void longNamesEndWithAnEllipsis_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut"); // the long name needs more than two lines
        // Four rows cover each language and each theme at both widths, without all eight
        // combinations.
        QTest::newRow("es light narrow") << "es" << false << 320 << true;
        QTest::newRow("en dark narrow") << "en" << true << 320 << true;
        QTest::newRow("es dark wide") << "es" << true << 760 << false;
        QTest::newRow("en light wide") << "en" << false << 760 << false;
    }
    void longNamesEndWithAnEllipsis()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        QFETCH(int, width);
        QFETCH(bool, cut);
        Localization::instance().setLanguage(language);
        // Made before the card and kept to the end of the row, so the card is built and measured
        // under one theme.
        const AppliedTheme theme(dark);
        const QString longName
            = QStringLiteral("Detergente líquido concentrado para ropa blanca y de color, aroma lavanda, "
                             "presentación familiar de 4 litros con dosificador");
        for (const QString &name : {longName, QStringLiteral("Pan")}) {
            // Owns the layout and the card, so each name starts with a fresh window.
            QWidget window;
            auto *column = new QVBoxLayout(&window);
            auto *card = new ProductCard(Json{{"name", name.toStdString()}, {"sku", "SKU-7"}, {"price", 2.5}}, true);
            column->addWidget(card);
            // Takes the spare height, so the card is not stretched to fill the window.
            column->addStretch();
            window.resize(width, 400);
            window.show();
            // Sizes and the cut text are only final once the window is shown and laid out, so
            // nothing is measured before.
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCoreApplication::processEvents();

            ElidingLabel *label = card->nameLabel();
            const QFontMetrics metrics(label->font());
            const QRect room = label->contentsRect();
            // The label's text carries its own line breaks, so each line can be measured alone.
            const QStringList lines = label->text().split(QLatin1Char('\n'));
            QVERIFY2(lines.size() <= 2, qPrintable(label->text()));
            for (const QString &line : lines)
                QVERIFY2(metrics.horizontalAdvance(line) <= room.width(), qPrintable(line));
            // Every line whole in height: none sliced by the label's edge.
            const int needed = metrics.boundingRect(room, int(label->alignment()), label->text()).height();
            // No word wrap is asked of the metrics, so only the label's own breaks count: at 20 px
            // a line, two lines need about 40 px.
            QVERIFY2(needed <= room.height(),
                     qPrintable(QStringLiteral("%1 px in %2 px").arg(needed).arg(room.height())));
            if (name == longName && cut) {
                QCOMPARE(lines.size(), 2);
                QVERIFY(lines.last().endsWith(QStringLiteral("…")));
            } else if (name == longName) {
                // Joining the lines with a space must give back the whole name, so a break may
                // only replace a space and no letter is lost.
                QCOMPARE(lines.join(QLatin1Char(' ')), name);
            } else {
                QCOMPARE(label->text(), name);
            }
            // The tooltip holds the full name in every case, "Pan" included.
            QCOMPARE(label->toolTip(), name);
            // No part of the card lies over another, and all lie inside it.
            QList<QRect> parts;
            // Direct children only: a deeper widget lies inside its parent and would count as an
            // overlap. Their geometry is in the card's coordinates, as is card->rect().
            for (QWidget *child : card->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (child->isVisible())
                    parts << child->geometry();
            for (int i = 0; i < parts.size(); ++i) {
                QVERIFY(card->rect().contains(parts[i]));
                // Starting after i tests each pair once and no part against itself: three parts
                // give 0-1, 0-2 and 1-2. Parts that merely touch do not intersect.
                for (int j = i + 1; j < parts.size(); ++j)
                    QVERIFY2(!parts[i].intersects(parts[j]),
                             qPrintable(QStringLiteral("part %1 over %2").arg(i).arg(j)));
            }
        }
    }
};

QUENFOLD_TEST_MAIN(TestLanguages)
#include "tst_languages.moc"
