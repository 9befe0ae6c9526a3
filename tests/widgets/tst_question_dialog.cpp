// The question card: every way it closes gives the asking coroutine an
// answer, and the keyboard works it like the mouse.
#include "platform/async.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/question_dialog.h"
#include "support/test_environment.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QtTest>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace {

// Starts a question over `context` and records its answer when it arrives.
std::shared_ptr<std::optional<bool>> ask(QWidget *context)
{
    // An empty optional means no answer yet, which keeps "still open" apart from an answer of no.
    // It is shared because the coroutine may write it after this function has returned.
    auto answer = std::make_shared<std::optional<bool>>();
    // The lambda takes its values as parameters, not captures: parameters are copied into the
    // coroutine frame, whereas captures would die with the temporary lambda while the question is
    // still waiting.
    async::spawn(
        [](QWidget *context, std::shared_ptr<std::optional<bool>> answer) -> QCoro::Task<> {
            const Question question{"Guardar", "¿Seguro?", "No", "Sí", {}};
            *answer = co_await askQuestion(context, question);
        }(context, answer),
        QStringLiteral("test"));
    // Returns while the card is still open; callers must wait for has_value() before reading the
    // answer.
    return answer;
}

// The last entry is the newest card; with none open the result is null, so callers check it before
// use.
QuestionCard *openCard(QWidget *window)
{
    const QList<QuestionCard *> open = openQuestions(window);
    return open.isEmpty() ? nullptr : open.last();
}

} // namespace

class TestQuestionDialog : public QObject
{
    Q_OBJECT
private slots:
    void everyWayOfClosingAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("yes clicked") << "yes" << true;
        QTest::newRow("no clicked") << "no" << false;
        QTest::newRow("Enter takes the default yes") << "enter" << true;
        QTest::newRow("Enter on a focused no") << "enter-on-no" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("the screen that asked goes away") << "screen-gone" << false;
    }

    void everyWayOfClosingAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        QWidget window;
        window.resize(800, 600);
        // The question is asked over this child, not the window, so one row can delete it and
        // still look for leftover cards on the window.
        auto *screen = new QWidget(&window);
        screen->resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const auto answer = ask(screen);
        QuestionCard *card = openCard(&window);
        QVERIFY(card && card->isVisible());
        // The Enter and Escape rows send their key to the yes button, relying on it having the
        // focus from the start.
        QVERIFY(card->yesButton()->hasFocus());
        if (how == "yes")
            QTest::mouseClick(card->yesButton(), Qt::LeftButton);
        else if (how == "no")
            QTest::mouseClick(card->noButton(), Qt::LeftButton);
        else if (how == "enter")
            QTest::keyClick(card->yesButton(), Qt::Key_Return);
        else if (how == "enter-on-no") {
            // Moving the focus shows that the focused button wins over the default yes. The
            // keypad's Key_Enter is used here, Key_Return in the other row, so both keys are
            // covered.
            card->noButton()->setFocus();
            QTest::keyClick(card->noButton(), Qt::Key_Enter);
        } else if (how == "escape")
            QTest::keyClick(card->yesButton(), Qt::Key_Escape);
        else
            delete screen;
        // The answer arrives through the event loop, so wait for it; dereferencing the optional
        // before it holds a value would be undefined.
        QTRY_VERIFY(answer->has_value());
        QCOMPARE(**answer, expected);
        QTRY_VERIFY(openQuestions(&window).isEmpty());
    }

    // A text of several lines shows whole: the card is as tall as its text
    // wraps at the card's width, with an icon above it or not.
    void aLongTextShowsWhole_data()
    {
        QTest::addColumn<bool>("withIcon");
        QTest::newRow("without an icon") << false;
        QTest::newRow("with an icon") << true;
    }
    void aLongTextShowsWhole()
    {
        QFETCH(bool, withIcon);
        QWidget window;
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Question question{"Eliminar ticket en espera",
                          "El servidor registró esta venta, pero su orden no se encontró. Puede estar en el servidor "
                          "con otro número: revise el historial antes de cobrarla de nuevo. ¿Eliminar este ticket en "
                          "espera? Esta línea sobra para que el texto ocupe aún más renglones.",
                          "No",
                          "Sí",
                          {}};
        if (withIcon)
            question.icon = window.style()->standardIcon(QStyle::SP_MessageBoxWarning);
        async::spawn(askQuestion(&window, question), QStringLiteral("test"));
        QuestionCard *card = openCard(&window);
        QVERIFY(card);
        auto *text = card->findChild<QLabel *>(QStringLiteral("questionText"));
        QVERIFY(text);
        // Until the layout has given the label a width, heightForWidth() would be asked about a
        // meaningless one.
        QTRY_VERIFY(text->isVisible() && text->width() > 0);
        // heightForWidth() gives the height the wrapped text needs at its actual width; a smaller
        // label would cut off lines. On failure the message prints both heights.
        QTRY_VERIFY2(
            text->height() >= text->heightForWidth(text->width()),
            qPrintable(QStringLiteral("%1 < %2").arg(text->height()).arg(text->heightForWidth(text->width()))));
        QVERIFY(card->yesButton()->geometry().top() >= text->geometry().bottom());
        // Answering the question lets the waiting coroutine finish before the window is destroyed.
        QTest::mouseClick(card->noButton(), Qt::LeftButton);
        QTRY_VERIFY(openQuestions(&window).isEmpty());
    }

    void aSecondCardStaysAboveTheFirst()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        const auto first = ask(&window);
        const auto second = ask(&window);
        const QList<QuestionCard *> open = openQuestions(&window);
        QCOMPARE(open.size(), 2);
        // A widget added to the window later does not bury the newest card.
        auto *late = new QWidget(&window);
        // A new child normally goes on top of its siblings, so this one would cover both cards
        // unless the newest is raised again; processing events gives that a chance to happen.
        late->show();
        QCoreApplication::processEvents();
        // Qt keeps child widgets in stacking order, the last being topmost, so a higher index
        // means nearer the front.
        const QObjectList order = window.children();
        // Only direct children of the window can be compared in that list, so this climbs from the
        // card to the overlay holding it.
        const auto overlayOf = [](QuestionCard *c) {
            QWidget *w = c;
            while (w && !qobject_cast<ModalOverlay *>(w))
                w = w->parentWidget();
            return w;
        };
        QVERIFY(order.indexOf(overlayOf(open[1])) > order.indexOf(overlayOf(open[0])));
        QVERIFY(order.indexOf(overlayOf(open[1])) > order.indexOf(late));
        // The two cards get opposite answers, so a mix-up between the waiting coroutines would
        // show: no to the newer must reach `second`, yes to the older must reach `first`.
        QTest::mouseClick(open[1]->noButton(), Qt::LeftButton);
        QTest::mouseClick(open[0]->yesButton(), Qt::LeftButton);
        QTRY_VERIFY(first->has_value() && second->has_value());
        QCOMPARE(**first, true);
        QCOMPARE(**second, false);
    }
};

QUENFOLD_TEST_MAIN(TestQuestionDialog)
#include "tst_question_dialog.moc"
