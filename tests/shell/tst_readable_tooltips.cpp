// The full text of a cut name shows in a tooltip that can be read: the
// tooltip is shown as the pointer resting on the name shows it, and its
// picture is measured in each theme.
#include "support/applied_theme.h"
#include "support/measured_contrast.h"
#include "support/test_environment.h"

#include "shared/widgets/app_bar.h"
#include "shared/widgets/eliding_label.h"
#include "views/Home/order/held/held_ticket_cards.h"
#include "views/Home/product/product_list_page.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

namespace {

// Puts one long name into a product card, a held ticket or return, or the screen's title bar,
// sends the tooltip event by hand and measures the contrast of the tooltip that appears. Each row
// leaves either a label or a card list set, and the later steps take the widget and the point to
// rest on from whichever it is. The tooltip is a window of its own, so it is looked for among the
// application's top-level widgets and hidden after each row.
const QString kLongName = QStringLiteral("Detergente líquido concentrado para ropa blanca y de color, aroma lavanda, "
                                         "presentación familiar de 4 litros con dosificador");

// The tooltip on show, if any.
QLabel *shownTooltip()
{
    // Qt keeps this class private, so it is matched by name and handed on as the QLabel it derives
    // from.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            return qobject_cast<QLabel *>(w);
    return nullptr;
}

} // namespace

class TestReadableTooltips : public QObject
{
    Q_OBJECT

private slots:
    // Every row shows the same text, so a tooltip left over could not be told from the next one by
    // its words.
    void cleanup() { QToolTip::hideText(); }

    void cutNamesShowAReadableTooltip_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("dark");
        // Four owners in two themes make eight rows. The test picks its branch by these words, and
        // both held titles share the last one.
        for (const char *owner : {"product name", "held ticket title", "held return title", "screen title"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, light").arg(QLatin1String(owner))))
                << QString::fromLatin1(owner) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, dark").arg(QLatin1String(owner))))
                << QString::fromLatin1(owner) << true;
        }
    }
    void cutNamesShowAReadableTooltip()
    {
        QFETCH(QString, owner);
        QFETCH(bool, dark);
        const AppliedTheme theme(dark);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        QLabel *name = nullptr;
        HeldTicketCardList *cards = nullptr;
        if (owner == QLatin1String("product name")) {
            auto *card = new ProductCard(Json{{"name", kLongName.toStdString()}, {"price", 2.5}}, false);
            column->addWidget(card);
            name = card->nameLabel();
        } else if (owner == QLatin1String("screen title")) {
            auto *bar = new AppBar;
            bar->setTitle(kLongName);
            column->addWidget(bar);
            name = bar->titleLabel();
        } else {
            const bool isReturn = owner == QLatin1String("held return title");
            // The two held rows differ only in isRefund.
            const HeldTicket ticket(QStringLiteral("t"), heldTimeNow(), heldTimeNow(),
                                    Json{{"orderName", kLongName.toStdString()},
                                         {"isRefund", isReturn},
                                         {"invoiceLines", Json::array()},
                                         {"total", 3}});
            cards = new HeldTicketCardList;
            cards->setTickets({ticket}, {});
            column->addWidget(cards);
        }
        column->addStretch();
        window.resize(360, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The pointer rests on the name, cut to its place.
        QWidget *restOn = name;
        QPoint at;
        if (cards) {
            // The list may lay out its cards a little after the window shows, so this waits for a
            // card with a size.
            QTRY_VERIFY(!cards->cardRect(0).isEmpty());
            QVERIFY2(!cards->parts(0).first().toolTip.isEmpty(), "the title should be cut for its tooltip to matter");
            // The list itself receives the event, since the title is a part of it found by
            // position.
            restOn = cards;
            at = cards->partRect(0, HeldTicketCardList::TitlePart).center();
        } else {
            QVERIFY(name);
            // Guards the setup: a name that fitted whole would not exercise the cut.
            QVERIFY2(name->text() != kLongName, "the name should be cut for its tooltip to matter");
            at = name->rect().center();
        }
        // Carries the point in both widget and screen coordinates, and needs neither a real
        // pointer nor the usual delay.
        QHelpEvent rest(QEvent::ToolTip, at, restOn->mapToGlobal(at));
        QApplication::sendEvent(restOn, &rest);
        QTRY_VERIFY(shownTooltip());
        QLabel *tip = shownTooltip();
        QCOMPARE(tip->text(), kLongName);
        // Measured on the painted picture, so the colours are those actually drawn, not those a
        // palette or style names.
        const double contrast = measuredContrast(tip->grab().toImage());
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("contrast %1").arg(contrast, 0, 'f', 2)));
    }
};

QUENFOLD_TEST_MAIN(TestReadableTooltips)
#include "tst_readable_tooltips.moc"
