#include "platform/async.h"
#include "platform/clock.h"
#include "shared/widgets/custom_search_field.h"
#include "shared/widgets/search_submissions.h"
#include "support/test_environment.h"

#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

std::vector<Json> sampleItems()
{
    return {Json{{"id", 1}, {"name", "Cabo Verde"}, {"TaxID", "x-1"}},
            Json{{"id", 2}, {"name", "Norte"}, {"TaxID", "ABC-9"}}, Json{{"id", 3}, {"name", "Sur"}, {"TaxID", "77"}}};
}

QStringList names(const std::vector<Json> &records)
{
    QStringList out;
    for (const Json &r : records)
        out << QString::fromStdString(r.value("name", std::string()));
    return out;
}

// A window holding one search field, shown and focused.
struct Fixture
{
    QWidget window;
    CustomSearchField *field;
    Fixture(std::vector<Json> items, CustomSearchFieldOptions options)
    {
        window.resize(500, 400);
        field = new CustomSearchField(std::move(items), "Cliente", options, &window);
        field->setGeometry(10, 10, 400, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->lineEdit()->setFocus();
        QTRY_VERIFY(field->lineEdit()->hasFocus());
    }
};

} // namespace

class TestSearchField : public QObject
{
    Q_OBJECT
private slots:
    void init() { Clock::setTimeScale(0.01); }
    void cleanup() { Clock::reset(); }

    void burstOfKeystrokesSendsOneRemoteRequest()
    {
        QStringList calls;
        CustomSearchFieldOptions o;
        o.secondKey = "TaxID";
        o.remoteSearch = [&calls](const QString &q) -> QCoro::Task<std::vector<Json>> {
            calls << q;
            co_return std::vector<Json>{Json{{"name", "Remote " + q.toStdString()}}};
        };
        Fixture f(sampleItems(), o);

        // One character filters the local items at once, without the server.
        QTest::keyClicks(f.field->lineEdit(), "s");
        QCOMPARE(names(f.field->suggestionRecords()), QStringList({"Sur"}));
        QVERIFY(f.field->isListOpen());

        QTest::keyClicks(f.field->lineEdit(), "anto ");
        QTRY_COMPARE(names(f.field->suggestionRecords()), QStringList({"Remote santo "}));
        // Sent as typed: not trimmed, not lower-cased.
        QCOMPARE(calls, QStringList({"santo "}));
    }

    void overtakenReplyIsDropped()
    {
        // The first request answers late, after the second one has answered.
        auto release = std::make_shared<bool>(false);
        int calls = 0;
        CustomSearchFieldOptions o;
        o.remoteSearch = [&calls, release](const QString &q) -> QCoro::Task<std::vector<Json>> {
            ++calls;
            if (q == "ab") {
                while (!*release)
                    co_await async::delay(1ms);
                co_return std::vector<Json>{Json{{"name", "stale"}}};
            }
            co_return std::vector<Json>{Json{{"name", "fresh"}}};
        };
        Fixture f({}, o);
        QTest::keyClicks(f.field->lineEdit(), "ab");
        QTRY_COMPARE(calls, 1); // "ab" is now waiting for the server
        QTest::keyClicks(f.field->lineEdit(), "c");
        QTRY_COMPARE(names(f.field->suggestionRecords()), QStringList({"fresh"}));
        *release = true;
        QTest::qWait(30);
        QCOMPARE(names(f.field->suggestionRecords()), QStringList({"fresh"}));
        QCOMPARE(calls, 2);
    }

    void failedOrLateSearchIsHarmless()
    {
        CustomSearchFieldOptions o;
        o.offerCreate = true;
        o.remoteSearch = [](const QString &) -> QCoro::Task<std::vector<Json>> {
            co_await async::delay(5ms);
            throw std::runtime_error("server down");
        };
        {
            Fixture f({}, o);
            QTest::keyClicks(f.field->lineEdit(), "xyz");
            // A failure finds nothing, so the create entry is offered.
            QTRY_VERIFY(f.field->hasCreateEntry());
            QCOMPARE(f.field->suggestionCount(), 0);
        }
        {
            // The field goes away while its search waits for the server.
            auto *f = new Fixture({}, o);
            QTest::keyClicks(f->field->lineEdit(), "xyz");
            delete f;
            QTest::qWait(40);
        }
    }

    void localFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("trimmed, case ignored, second key") << " ab " << QStringList({"Cabo Verde", "Norte"});
        QTest::newRow("number in second key") << "77" << QStringList({"Sur"});
        QTest::newRow("blank matches all") << "   " << QStringList({"Cabo Verde", "Norte", "Sur"});
        QTest::newRow("nothing") << "zz" << QStringList();
    }
    void localFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        CustomSearchFieldOptions o;
        o.secondKey = "TaxID";
        Fixture f(sampleItems(), o);
        f.field->lineEdit()->setText(typed);
        QCOMPARE(names(f.field->suggestionRecords()), expected);
        QVERIFY(!f.field->hasCreateEntry());
        // Nothing to list closes the list: no empty sliver under the field.
        QCOMPARE(f.field->isListOpen(), !expected.isEmpty());
    }

    void createEntryOnlyForNonBlankTextWithoutMatches()
    {
        QString created;
        CustomSearchFieldOptions o;
        o.offerCreate = true;
        o.onCreate = [&created](const QString &t) { created = t; };
        Fixture f(sampleItems(), o);
        f.field->lineEdit()->setText("   ");
        QVERIFY(!f.field->hasCreateEntry());
        f.field->lineEdit()->setText("Zeta");
        QVERIFY(f.field->hasCreateEntry());
        QCOMPARE(f.field->suggestionCount(), 0);
        QListWidget *list = f.field->suggestionList();
        QCOMPARE(list->count(), 1);
        // The list is as high as the entry: shown whole.
        QVERIFY(f.field->isListOpen());
        QVERIFY(list->viewport()->rect().contains(list->visualItemRect(list->item(0))));
        QCOMPARE(f.field->createEntryText(), QString("Crear Cliente \"Zeta\""));
        f.field->chooseSuggestion(0);
        QCOMPARE(created, QString("Zeta"));
        QCOMPARE(f.field->text(), QString("Zeta"));
    }

    void choosingARecordWithoutNameClearsTheText()
    {
        std::vector<Json> picked;
        CustomSearchFieldOptions o;
        o.onSelected = [&picked](const Json &r) { picked.push_back(r); };
        // An empty record is still a record, not the create entry.
        Fixture f({Json{{"id", 9}}, Json::object()}, o);
        f.field->lineEdit()->setText("");
        QCOMPARE(f.field->suggestionCount(), 2);
        f.field->chooseSuggestion(0);
        QCOMPARE(picked.size(), std::size_t(1));
        QCOMPARE(picked[0]["id"].get<int>(), 9);
        QCOMPARE(f.field->text(), QString());
        QVERIFY(!f.field->isListOpen());
        QVERIFY(!f.field->lineEdit()->hasFocus());
        f.field->chooseSuggestion(1);
        QCOMPARE(picked.size(), std::size_t(2));
    }

    void enterSubmitsOrPicksTheHighlightedRow()
    {
        QString submitted;
        std::vector<Json> picked;
        CustomSearchFieldOptions o;
        o.onSubmit = [&submitted](const QString &t) { submitted = t; };
        o.onSelected = [&picked](const Json &r) { picked.push_back(r); };
        Fixture f(sampleItems(), o);
        QTest::keyClicks(f.field->lineEdit(), "zz");
        QTest::keyClick(f.field->lineEdit(), Qt::Key_Return);
        QCOMPARE(submitted, QString("zz"));
        f.field->lineEdit()->clear();
        QTest::keyClick(f.field->lineEdit(), Qt::Key_Down);
        QTest::keyClick(f.field->lineEdit(), Qt::Key_Down);
        QTest::keyClick(f.field->lineEdit(), Qt::Key_Return);
        QCOMPARE(picked.size(), std::size_t(1));
        QCOMPARE(f.field->text(), QString("Norte"));
    }

    // A scanner types the code and Enter at once: the Enter waits for the
    // code's own result instead of taking the row an earlier keystroke found.
    void enterDuringARunningSearchAnswersItsResult()
    {
        std::vector<Json> picked;
        QStringList submitted;
        CustomSearchFieldOptions o;
        o.secondKey = "TaxID";
        o.highlightFirst = true;
        o.onSelected = [&picked](const Json &r) { picked.push_back(r); };
        o.onSubmit = [&submitted](const QString &t) { submitted << t; };
        o.remoteSearch = [](const QString &q) -> QCoro::Task<std::vector<Json>> {
            co_await async::delay(5ms);
            if (q == "77")
                co_return std::vector<Json>{Json{{"id", 3}, {"name", "Sur"}}};
            co_return std::vector<Json>{};
        };
        Fixture f(sampleItems(), o);
        QTest::keyClicks(f.field->lineEdit(), "7"); // local rows, the first highlighted
        QVERIFY(!f.field->suggestionRecords().empty());
        QTest::keyClicks(f.field->lineEdit(), "7");
        QTest::keyClick(f.field->lineEdit(), Qt::Key_Return);
        QVERIFY(picked.empty());
        QTRY_COMPARE(picked.size(), std::size_t(1));
        QCOMPARE(picked[0]["id"], Json(3));

        // A code that finds nothing is submitted once its search has ended.
        f.field->lineEdit()->setFocus();
        f.field->lineEdit()->clear();
        QTest::keyClicks(f.field->lineEdit(), "999");
        QTest::keyClick(f.field->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(submitted, QStringList({"999"}));
        QCOMPARE(picked.size(), std::size_t(1));
    }

    // Texts taken with Enter are answered in the order taken, however their
    // searches overtake one another; one that finds nothing holds up none.
    void submissionsAnswerInTheOrderTaken()
    {
        SearchSubmissions taken;
        taken.awaitSearch("A", 1);
        taken.awaitSearch("B", 2);
        taken.awaitSearch("C", 3);
        taken.addAnswered("D", SubmissionOutcome::pick(Json{{"id", 4}}));
        taken.searchEnded(3, {Json{{"id", 3}}}, false);
        taken.searchEnded(2, {}, false);
        taken.searchEnded(9, {Json{{"id", 9}}}, false); // a search nobody waits for
        QVERIFY(!taken.takeNext()); // A still waits, and all behind it
        QVERIFY(taken.waitsFor(1) && !taken.waitsFor(2));
        taken.searchEnded(1, {Json("no record"), Json{{"id", 1}}}, false);
        QStringList answers;
        while (const std::optional<AnsweredSubmission> next = taken.takeNext()) {
            const bool picked = next->outcome.kind == SubmissionOutcome::Kind::Pick;
            answers << next->text + (picked ? QString::number(next->outcome.record["id"].get<int>()) : "-");
        }
        QCOMPARE(answers, QStringList({"A1", "B-", "C3", "D4"}));
        QVERIFY(taken.isEmpty());
        taken.awaitSearch("E", 5);
        taken.searchEnded(5, {}, true);
        QCOMPARE(taken.takeNext()->outcome.kind, SubmissionOutcome::Kind::SearchFailed);
    }

    // A scanner's codes come faster than their searches answer (here the
    // earlier codes answer later): each Enter takes its code, the field
    // empties for the next and keeps the keyboard, and the answers follow
    // the order scanned; a code that finds nothing or whose search fails is
    // told in its place.
    void scannedCodesAreAnsweredInOrder()
    {
        QStringList asked;
        QStringList answers;
        CustomSearchFieldOptions o;
        o.highlightFirst = true;
        o.queueSubmissions = true;
        o.onSelected = [&answers](const Json &r) { answers << "pick " + QString::fromStdString(r["name"].get<std::string>()); };
        o.onUnmatched = [&answers](const QString &t, bool failed) { answers << (failed ? "failed " : "none ") + t; };
        o.onSubmit = [&answers](const QString &t) { answers << "submit " + t; };
        o.remoteSearch = [&asked](const QString &q) -> QCoro::Task<std::vector<Json>> {
            asked << q;
            const int order = q.left(1).toInt();
            co_await async::delay(std::chrono::milliseconds(std::max(0, 3000 - 400 * order)));
            if (q == "4000")
                co_return std::vector<Json>{};
            if (q == "5000")
                throw std::runtime_error("server down");
            co_return std::vector<Json>{Json{{"name", "P" + q.toStdString()}}};
        };
        Fixture f({}, o);
        QLineEdit *edit = f.field->lineEdit();
        for (const char *code : {"1000", "2000", "3000", "4000", "5000", "6000"}) {
            QTest::keyClicks(edit, code);
            QTest::keyClick(edit, Qt::Key_Return);
            QCOMPARE(edit->text(), QString());
            QVERIFY(edit->hasFocus());
        }
        QVERIFY(answers.isEmpty());
        QTRY_COMPARE(answers.size(), 6);
        QCOMPARE(answers, QStringList({"pick P1000", "pick P2000", "pick P3000", "none 4000", "failed 5000",
                                       "pick P6000"}));
        // Each code was asked for whole, once.
        QCOMPARE(asked, QStringList({"1000", "2000", "3000", "4000", "5000", "6000"}));

        // Enter after the text's search has reached the server waits for that answer.
        answers.clear();
        asked.clear();
        QTest::keyClicks(edit, "7000");
        QTRY_COMPARE(asked, QStringList({"7000"}));
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_COMPARE(answers, QStringList({"pick P7000"}));
        QCOMPARE(asked, QStringList({"7000"}));

        // A text the list already answers: its highlighted record at once; with
        // nothing found the text stays and is submitted, as without a queue.
        answers.clear();
        QTest::keyClicks(edit, "8000");
        QTRY_VERIFY(f.field->listAnswersText());
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(answers, QStringList({"pick P8000"}));
        QCOMPARE(edit->text(), QString());
        QTest::keyClicks(edit, "4000");
        QTRY_VERIFY(f.field->listAnswersText());
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(answers, QStringList({"pick P8000", "submit 4000"}));
        QCOMPARE(edit->text(), QString("4000"));
        // The next code replaces it rather than running on from it.
        QTest::keyClicks(edit, "1000");
        QCOMPARE(edit->text(), QString("1000"));
    }

    void hintAndFocusController()
    {
        CustomSearchFieldController controller;
        CustomSearchFieldOptions o;
        o.secondKey = "UPC";
        o.focusController = &controller;
        auto *f = new Fixture(sampleItems(), o);
        QCOMPARE(f->field->hintText(), QString("Buscar por nombre o UPC..."));
        o.hintTerm = "Cédula";
        CustomSearchField other({}, "x", o);
        QCOMPARE(other.hintText(), QString("Buscar por nombre o Cédula..."));

        f->field->lineEdit()->clearFocus();
        f->field->setText("12345");
        f->field->lineEdit()->setCursorPosition(1);
        QVERIFY(controller.isAttached());
        controller.requestFocus();
        QTRY_VERIFY(f->field->lineEdit()->hasFocus());
        QCOMPARE(f->field->lineEdit()->cursorPosition(), 5);

        delete f;
        controller.requestFocus(); // the field is gone: nothing happens
        QTest::qWait(5);
    }

    void onChangedFollowsCursorMovesToo()
    {
        int changes = 0;
        CustomSearchFieldOptions o;
        o.onChanged = [&changes](const QString &) { ++changes; };
        Fixture f({}, o);
        f.field->setText("abc");
        const int afterText = changes;
        QVERIFY(afterText >= 1);
        f.field->lineEdit()->setCursorPosition(0);
        QVERIFY(changes > afterText);
    }
};

QUENFOLD_TEST_MAIN(TestSearchField)
#include "tst_search_field.moc"
