// A dialog drawn inside the window takes the keys where it asked for them
// (else on its first field) and gives them back where they were. A
// scanner's Return answers no card, nor the save dialog a card opened, and
// its notice leaves their buttons free.
#include "platform/async.h"
#include "shared/app/keyboard_behaviour.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/print_dialogs.h"
#include "shared/widgets/question_dialog.h"
#include "support/keyboard_steps.h"
#include "support/test_environment.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>
#include <optional>

namespace {

// A product's code, as a scanner sends it.
const QString kCardScanCode = QStringLiteral("7413000000017");

// The notices of refused scans shown over `window`.
QList<ToastWidget *> noticesOn(QWidget *window)
{
    return ToastHost::forWindow(window, ToastHost::Edge::top)->toasts();
}

QStringList noticesShownOn(QWidget *window)
{
    QStringList out;
    for (ToastWidget *toast : noticesOn(window))
        out << toast->message();
    return out;
}

QString scanRefusedNotice(const QString &code, const QString &asks)
{
    return code + QStringLiteral(" no se tomó: ") + asks + QStringLiteral(" y escanee de nuevo");
}

// The notice over `window` covers no button of `card`, and a click at any
// of them, or at the notice itself, reaches what lies beneath it.
void verifyNoticeLeavesButtonsFree(QWidget *window, QWidget *card)
{
    const QList<ToastWidget *> notices = noticesOn(window);
    QCOMPARE(notices.size(), 1);
    ToastWidget *notice = notices.first();
    const QRect noticeArea(notice->mapTo(window, QPoint(0, 0)), notice->size());
    QWidget *atNotice = window->childAt(noticeArea.center());
    QVERIFY(atNotice && atNotice != notice && !notice->isAncestorOf(atNotice));
    const QList<QAbstractButton *> buttons = card->findChildren<QAbstractButton *>();
    QVERIFY(!buttons.isEmpty());
    for (QAbstractButton *button : buttons) {
        if (!button->isVisible())
            continue;
        const QRect area(button->mapTo(window, QPoint(0, 0)), button->size());
        QVERIFY2(!area.intersects(noticeArea), qPrintable(button->text()));
        QCOMPARE(window->childAt(area.center()), button);
    }
}

// `digits` typed by a person into whatever has the keyboard (or `into`),
// then Return at a person's pace.
void personTypesAndReturns(const QString &digits, QWidget *into = nullptr)
{
    steps::typeAsPerson(digits, 150, into);
    QTest::qWait(150);
    if (into)
        steps::stampedKey(into, Qt::Key_Return, QStringLiteral("\r"), steps::keyClockNow());
    else
        steps::stampedKey(Qt::Key_Return, QStringLiteral("\r"), steps::keyClockNow());
}

bool anyButtonDown(QWidget *card)
{
    for (QAbstractButton *button : card->findChildren<QAbstractButton *>())
        if (button->isDown())
            return true;
    return false;
}

// A screen with a slot of its own on a card's dismissal, as the sale screen
// has. A call that comes while the screen is being destroyed (its own part
// gone) is counted where the screen's own members are no longer read.
class ScreenWithCardSlot : public QWidget
{
public:
    using QWidget::QWidget;
    void cardClosed() { ++callsOfTheScreen; }
    static inline int callsOfTheScreen = 0;
};

} // namespace

class TestModalOverlay : public QObject
{
    Q_OBJECT

    // The save dialog of a ticket with no printer, over the window that
    // asked: a scan saves nothing and leaves the proposed name, its notice on
    // that window, clear of the dialog; a person's name and Return save.
    void scanIntoTheSaveDialog(const QString &keys)
    {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QDir(documents).removeRecursively();
        QVERIFY(QDir().mkpath(documents));
        QWidget window;
        window.resize(800, 600);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTimer::singleShot(0, this, [keys, &window] {
            // A failed step must not leave the dialog waiting for ever.
            auto closeLeftOpen = qScopeGuard([] {
                if (auto *open = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                    open->reject();
            });
            QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
            QPointer<QFileDialog> dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
            auto *name = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            const QString proposed = name->text();
            QVERIFY2(proposed.contains(QStringLiteral("Order_1")), qPrintable(proposed));
            if (keys == QLatin1String("person")) {
                // Into the field: once Return has saved, nothing has the keyboard.
                personTypesAndReturns(QStringLiteral("12"), name);
                closeLeftOpen.dismiss();
                return;
            }
            steps::scanCode(kCardScanCode);
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(QApplication::activeModalWidget(), dialog.data());
            QCOMPARE(name->text(), proposed);
            QCOMPARE(noticesShownOn(&window),
                     QStringList{scanRefusedNotice(kCardScanCode, QStringLiteral("cierre el diálogo"))});
            QVERIFY(noticesShownOn(dialog).isEmpty());
        });
        DesktopShareService share;
        const ShareOutcome outcome = async::waitFor(share.shareFile("%PDF-1.4 ticket", QStringLiteral("Order_1.pdf")));
        const QStringList saved = QDir(documents).entryList(QDir::Files);
        if (keys == QLatin1String("person")) {
            QVERIFY(outcome.shared);
            QCOMPARE(saved.size(), 1);
        } else {
            QVERIFY(!outcome.shared);
            QVERIFY2(saved.isEmpty(), qPrintable(saved.join(',')));
        }
    }

private slots:
    void initTestCase()
    {
        Localization::instance().setLanguage("es");
        // As the application does at its start: Enter presses a focused button.
        installKeyboardBehaviour();
    }

    void keysGoWhereTheDialogAsked_data()
    {
        QTest::addColumn<bool>("chooses");
        QTest::newRow("the dialog focuses its field") << true;
        QTest::newRow("the dialog chooses nothing") << false;
    }

    void keysGoWhereTheDialogAsked()
    {
        QFETCH(bool, chooses);
        QWidget window;
        window.resize(800, 600);
        auto *beneath = new QLineEdit(&window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        beneath->setFocus();

        // A button stands before the field, as a stepper's minus does.
        auto *dialog = new QDialog(&window);
        auto *layout = new QVBoxLayout(dialog);
        auto *minus = new QToolButton(dialog);
        auto *field = new QLineEdit(QStringLiteral("1"), dialog);
        layout->addWidget(minus);
        layout->addWidget(field);
        if (chooses)
            field->setFocus();
        ModalOverlay::embed(dialog, &window, 300);
        QCOMPARE(QApplication::focusWidget(), chooses ? static_cast<QWidget *>(field) : minus);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(ModalOverlay::openOn(&window).isEmpty());
        QCOMPARE(QApplication::focusWidget(), beneath);
        delete dialog;
    }

    // A scanner's code and Return on a card (keys with no delay, wherever
    // they went: into the card, into the screen before the card opened,
    // after a click on the card): nothing is pressed or submitted, the card
    // stays, each field has its text back and the notice names the code,
    // covering none of the card's buttons nor taking a click meant for one;
    // a person's Return then presses. A person's digits and Return press the
    // focused button (a question's yes, a dialog's default) or submit the
    // focused field.
    void aScannersReturnAnswersNoCard_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("keys");
        for (const char *card : {"question", "dialog", "amount field"})
            for (const char *keys : {"scan", "scan begun beneath", "scan after a click", "person"})
                QTest::addRow("%s, %s", card, keys) << card << keys;
        QTest::newRow("save dialog, scan") << "save dialog" << "scan";
        QTest::newRow("save dialog, person") << "save dialog" << "person";
    }

    void aScannersReturnAnswersNoCard()
    {
        QFETCH(QString, card);
        QFETCH(QString, keys);
        if (card == QLatin1String("save dialog")) {
            scanIntoTheSaveDialog(keys);
            return;
        }
        QWidget window;
        window.resize(800, 600);
        auto *beneath = new QLineEdit(QStringLiteral("ab"), &window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        beneath->setFocus();
        beneath->end(false);
        QSignalSpy beneathEdits(beneath, &QLineEdit::textEdited);

        // The code's first keys reach the screen before the card opens.
        const qsizetype early = keys == QLatin1String("scan begun beneath") ? 5 : 0;
        unsigned long next = steps::keyClockNow();
        for (const QChar c : kCardScanCode.left(early))
            steps::stampedKey(c, next++);
        QCOMPARE(beneath->text(), QStringLiteral("ab") + kCardScanCode.left(early));

        // The card, and what its answer was.
        auto pressed = std::make_shared<QString>();
        QPointer<ModalOverlay> overlay;
        QPointer<QLineEdit> amount;
        std::unique_ptr<QSignalSpy> amountEdits;
        if (card == QLatin1String("question")) {
            async::spawn(
                [](QWidget *context, std::shared_ptr<QString> pressed) -> QCoro::Task<> {
                    const Question question{"Procesar", "¿Está seguro?", "Cancelar", "Confirmar", {}};
                    const bool yes = co_await askQuestion(context, question);
                    *pressed = yes ? QStringLiteral("yes") : QStringLiteral("no");
                }(&window, pressed),
                QStringLiteral("test"));
            overlay = ModalOverlay::openOn(&window).value(0);
        } else if (card == QLatin1String("dialog")) {
            // As the cash close asks: its own buttons, yes the default.
            auto *dialog = new QDialog(&window);
            auto *layout = new QVBoxLayout(dialog);
            auto *no = new QPushButton(QStringLiteral("No"), dialog);
            auto *yes = new QPushButton(QStringLiteral("Sí"), dialog);
            yes->setDefault(true);
            layout->addWidget(no);
            layout->addWidget(yes);
            connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
            connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
            connect(dialog, &QDialog::finished, dialog,
                    [pressed](int result) { *pressed = result == QDialog::Accepted ? "yes" : "no"; });
            yes->setFocus();
            overlay = ModalOverlay::embed(dialog, &window, 300);
        } else {
            // As a payment asks its amount: Return in the field submits it.
            auto *content = new QWidget;
            auto *layout = new QVBoxLayout(content);
            amount = new QLineEdit(QStringLiteral("5.00"), content);
            auto *pay = new QPushButton(QStringLiteral("Pagar"), content);
            pay->setDefault(true);
            layout->addWidget(amount);
            layout->addWidget(pay);
            amountEdits = std::make_unique<QSignalSpy>(amount.data(), &QLineEdit::textEdited);
            overlay = new ModalOverlay(&window, content, 320);
            const auto submit = [pressed, amount, overlay] {
                *pressed = amount->text();
                overlay->dismiss();
            };
            connect(amount, &QLineEdit::returnPressed, content, submit);
            connect(pay, &QPushButton::clicked, content, submit);
            amount->setFocus();
            overlay->open();
            amount->end(false);
        }
        QVERIFY(overlay && overlay->isVisible());
        QVERIFY(overlay->card()->isAncestorOf(QApplication::focusWidget()));

        if (keys == QLatin1String("person")) {
            personTypesAndReturns(QStringLiteral("12"));
            QTRY_COMPARE(*pressed, amount ? QStringLiteral("5.0012") : QStringLiteral("yes"));
            QTRY_VERIFY(!overlay || !overlay->isVisible());
            QVERIFY(noticesShownOn(&window).isEmpty());
            return;
        }
        if (keys == QLatin1String("scan after a click")) {
            // On the backdrop, which takes the keyboard; a tap there would
            // cancel the embedded dialog, so that one is clicked on its card.
            if (card == QLatin1String("dialog"))
                QTest::mouseClick(overlay->card(), Qt::LeftButton, {}, QPoint(4, 4));
            else
                QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(4, 4));
        }
        steps::ScanPace pace;
        pace.from = next;
        steps::scanCode(kCardScanCode.mid(early), pace);

        QVERIFY(overlay && overlay->isVisible() && !overlay->isDismissed());
        QCOMPARE(*pressed, QString());
        QVERIFY(!anyButtonDown(overlay->card()));
        QCOMPARE(noticesShownOn(&window),
                 QStringList{scanRefusedNotice(kCardScanCode, QStringLiteral("responda la pregunta"))});
        verifyNoticeLeavesButtonsFree(&window, overlay->card());
        // What the code typed is taken back, as an edit the field's owner hears.
        QCOMPARE(beneath->text(), QStringLiteral("ab"));
        if (early)
            QCOMPARE(beneathEdits.last().first().toString(), QStringLiteral("ab"));
        if (amount) {
            QCOMPARE(amount->text(), QStringLiteral("5.00"));
            if (!amountEdits->isEmpty())
                QCOMPARE(amountEdits->last().first().toString(), QStringLiteral("5.00"));
        }

        // The card still answers a person.
        if (!overlay->card()->isAncestorOf(QApplication::focusWidget()) && overlay != QApplication::focusWidget())
            QFAIL("the keyboard left the card");
        personTypesAndReturns(QString());
        QTRY_COMPARE(*pressed, amount ? QStringLiteral("5.00") : QStringLiteral("yes"));
    }

    // A card whose screen is destroyed goes with it and calls nothing of that
    // screen on its way: the screen's own part is gone while its slots are
    // still connected. The card is gone from the window at once; whoever
    // else listens hears its dismissal once the screen has gone, and an
    // awaited question answers no. The card stood over the screen, over a
    // field of it, or was the screen's own dialog, embedded.
    void aCardGoingWithItsScreenCallsNothingOfIt_data()
    {
        QTest::addColumn<QString>("context");
        QTest::newRow("question of the screen") << "screen";
        QTest::newRow("question of a field of the screen") << "field";
        QTest::newRow("dialog of the screen, embedded") << "embedded dialog";
    }
    void aCardGoingWithItsScreenCallsNothingOfIt()
    {
        QFETCH(QString, context);
        QWidget window;
        window.resize(800, 600);
        auto *screen = new ScreenWithCardSlot(&window);
        screen->resize(window.size());
        auto *field = new QLineEdit(screen);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setFocus();

        auto answer = std::make_shared<std::optional<bool>>();
        QPointer<ModalOverlay> overlay;
        if (context == QLatin1String("embedded dialog")) {
            auto *dialog = new QDialog(screen);
            auto *layout = new QVBoxLayout(dialog);
            layout->addWidget(new QPushButton(QStringLiteral("Sí"), dialog));
            overlay = ModalOverlay::embed(dialog, screen, 300);
        } else {
            QWidget *on = context == QLatin1String("screen") ? static_cast<QWidget *>(screen) : field;
            async::spawn(
                [](QWidget *on, std::shared_ptr<std::optional<bool>> answer) -> QCoro::Task<> {
                    const Question question{"Procesar", "¿Está seguro?", "Cancelar", "Confirmar", {}};
                    const bool yes = co_await askQuestion(on, question);
                    *answer = yes;
                }(on, answer),
                QStringLiteral("test"));
            overlay = ModalOverlay::openOn(&window).value(0);
        }
        QVERIFY(overlay && overlay->isVisible());
        ScreenWithCardSlot::callsOfTheScreen = 0;
        connect(overlay, &ModalOverlay::dismissed, screen, &ScreenWithCardSlot::cardClosed);
        QPointer<QWidget> screenAlive(screen);
        auto heard = std::make_shared<QList<bool>>(); // the screen gone, each time
        connect(overlay, &ModalOverlay::dismissed, &window, [heard, screenAlive] { *heard << screenAlive.isNull(); });

        delete screen;
        QVERIFY(ModalOverlay::openOn(&window).isEmpty());
        QVERIFY(!overlay || !overlay->isVisible());
        QTRY_VERIFY(overlay.isNull());
        QCOMPARE(ScreenWithCardSlot::callsOfTheScreen, 0);
        QCOMPARE(*heard, QList<bool>{true});
        if (context != QLatin1String("embedded dialog"))
            QTRY_COMPARE(*answer, std::optional<bool>(false));
    }
};

QUENFOLD_TEST_MAIN(TestModalOverlay)
#include "tst_modal_overlay.moc"
