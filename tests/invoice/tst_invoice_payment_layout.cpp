// The invoice screens as the cashier sees them, under the application's
// style sheet in both themes and both languages: the entries of the invoice
// list keep their texts apart and whole or cut with an ellipsis, and the
// invoice dialog's lines table is as wide as the value box above it (and
// scrolls sideways, whole, when the dialog is narrower than the table).
#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "shared/app/main_app.h"
#include "shared/localization/localization.h"
#include "shared/widgets/eliding_label.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/textfield_theme.h"
#include "support/test_environment.h"
#include "theme/app_themes.h"
#include "views/Home/invoice/invoice_payment_dialog.h"
#include "views/Home/invoice/invoice_payment_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>
#include <memory>

namespace {

constexpr qint64 kLayoutOrg = 1000000;

Json listedInvoice(qint64 id, const std::string &number, const std::string &description, double owed)
{
    return Json{{"id", id},
                {"organizationId", kLayoutOrg},
                {"documentNo", number},
                {"description", description},
                {"grandTotal", owed},
                {"totalPaid", 0.0},
                {"outstandingDebt", owed},
                {"paymentProgress", 0.0},
                {"lines",
                 Json::array({Json{{"productName", "Agua mineral 600 ml"}, {"quantity", 24}, {"price", 0.85}},
                              Json{{"productName", "Café molido de altura, bolsa de 500 g para prensa francesa"},
                                   {"quantity", 6},
                                   {"price", 7.25}},
                              Json{{"quantity", 1}, {"price", 12.4}}})}};
}

// Three invoices: a short description, one longer than two lines of any
// entry, and none with a document number wider than the list.
QList<Json> longTextInvoices()
{
    return {listedInvoice(801, "FAC-00012", "Venta a crédito", 100.0),
            listedInvoice(802, "FAC-00019",
                          "Venta a crédito con entrega a domicilio los martes y jueves por la tarde, "
                          "según lo acordado con el encargado de compras de la sucursal",
                          1234567.89),
            listedInvoice(803, "FAC-2026-000000000000000000000000000000000000000000000000000023", "", 240.0)};
}

// `count` small credit sales, every other one without a description.
QList<Json> creditInvoices(int count)
{
    QList<Json> invoices;
    for (int i = 1; i <= count; ++i)
        invoices << listedInvoice(900 + i, QStringLiteral("FAC-%1").arg(i, 5, 10, QChar('0')).toStdString(),
                                  i % 2 ? "Venta a crédito" : "", 15.0);
    return invoices;
}

// A customer whose open invoices are `invoices`.
InvoicePaymentSource layoutSource(QList<Json> invoices)
{
    InvoicePaymentSource s;
    s.searchCustomers = [](ScreenContext, QString) -> QCoro::Task<QList<Json>> {
        QList<Json> none;
        co_return none;
    };
    s.paymentMethods = []() -> QCoro::Task<QList<Json>> {
        QList<Json> methods{Json{{"id", 1}, {"name", "Efectivo"}, {"tenderTypeID", "X"}}};
        co_return methods;
    };
    s.salesReps = []() -> QCoro::Task<QList<Json>> {
        QList<Json> reps{Json{{"id", 100}, {"name", "Yamileth Cajera"}}};
        co_return reps;
    };
    s.openInvoices = [invoices](qint64, ScreenContext) -> QCoro::Task<invoicepay::OpenInvoicesRead> {
        invoicepay::OpenInvoicesRead read;
        read.invoices = invoices;
        co_return read;
    };
    return s;
}

void applyAppTheme(bool dark)
{
    appThemeNotifier().setValue(dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
    MainApp::applyTheme();
}

// Where `label`'s text is drawn, in `ancestor`'s coordinates.
QRect textRect(const QLabel *label, const QWidget *ancestor)
{
    return QRect(label->mapTo(ancestor, QPoint(0, 0)), label->size());
}

} // namespace

class TestInvoicePaymentLayout : public QObject
{
    Q_OBJECT

    static void addThemesAndLanguages()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        for (const bool dark : {false, true})
            for (const char *language : {"es", "en"})
                for (const int width : {1280, 600})
                    QTest::addRow("%s %s %d", dark ? "dark" : "light", language, width) << dark << language << width;
    }

    // The screen in the row's theme and language at `window`'s size (the
    // least the screen allows where it asks for less), with the customer's
    // `invoices` listed; none when they never showed.
    static std::unique_ptr<InvoicePaymentPage> showInvoices(QSize window, const QList<Json> &invoices)
    {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        applyAppTheme(dark);
        Localization::instance().setLanguage(language);
        auto page = std::make_unique<InvoicePaymentPage>(layoutSource(invoices));
        page->resize(window);
        page->show();
        if (!QTest::qWaitForWindowExposed(page.get()))
            return nullptr;
        async::waitFor(page->state()._selectCustomer(Json{{"id", 71}, {"name", "Abril Navarro"}}));
        if (!QTest::qWaitFor([&] { return page->invoiceEntries().size() == invoices.size(); }, 5000))
            return nullptr;
        return page;
    }
    // The same at the row's width, with the three invoices of long texts.
    static std::unique_ptr<InvoicePaymentPage> showCustomersInvoices(int height)
    {
        QFETCH(int, width);
        return showInvoices(QSize(width, height), longTextInvoices());
    }

private slots:
    void initTestCase()
    {
        UserData::id = 100;
        UserData::name = QStringLiteral("Yamileth Cajera");
        POS::bankAccountID = 7;
        POS::isPOSMode = true;
        Token::organizationId = kLayoutOrg;
    }

    void cleanupTestCase()
    {
        appThemeNotifier().setValue(AppThemes::lightTheme());
        qApp->setStyleSheet(QString());
        Localization::instance().setLanguage("es");
    }

    // Each entry's number, description and balance lie apart inside the
    // entry, each shown whole or cut with an ellipsis, none clipped in
    // height; the entries themselves do not overlap, and each is as tall as
    // its texts need, however many the list holds (more than it shows at
    // once included), at the least window the screen allows and a large one.
    void invoiceEntriesKeepTheirTextsApart_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("invoices"); // 3: the long texts; else that many small credit sales
        for (const bool dark : {false, true})
            for (const char *language : {"es", "en"})
                for (const QSize window : {QSize(1, 1), QSize(1920, 1080)})
                    for (const int invoices : {3, 2, 120})
                        QTest::addRow("%s %s %s, %d invoices", dark ? "dark" : "light", language,
                                      window.width() == 1 ? "least window" : "1920x1080", invoices)
                            << dark << language << window << invoices;
    }
    void invoiceEntriesKeepTheirTextsApart()
    {
        QFETCH(QSize, window);
        QFETCH(int, invoices);
        std::unique_ptr<InvoicePaymentPage> shown
            = showInvoices(window, invoices == 3 ? longTextInvoices() : creditInvoices(invoices));
        QVERIFY(shown);
        InvoicePaymentPage &page = *shown;
        QCoreApplication::processEvents();
        auto *list = page.findChild<QScrollArea *>(QStringLiteral("invoiceList"));
        QVERIFY(list && list->widget());
        // The long list runs past what the screen shows of it.
        QCOMPARE(list->widget()->height() > list->viewport()->height(), invoices > 100);

        QRect previousEntry;
        for (QWidget *entry : page.invoiceEntries()) {
            const QRect entryRect(entry->mapTo(&page, QPoint(0, 0)), entry->size());
            QVERIFY2(!entryRect.intersects(previousEntry), qPrintable(entry->objectName()));
            previousEntry = entryRect;
            QCOMPARE(entry->height(), entry->sizeHint().height());
            QList<QLabel *> texts;
            for (QLabel *label : entry->findChildren<QLabel *>())
                if (label->isVisible() && !label->text().isEmpty())
                    texts << label;
            QVERIFY(texts.size() >= 2);
            for (qsizetype i = 0; i < texts.size(); ++i) {
                const QLabel *label = texts[i];
                const QString shown = label->text();
                QVERIFY2(QRect(QPoint(0, 0), entry->size()).contains(textRect(label, entry)), qPrintable(shown));
                // Whole (broken between words where it takes two lines), or cut.
                if (const auto *eliding = qobject_cast<const ElidingLabel *>(label))
                    QVERIFY2(QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')) == eliding->fullText()
                                 || shown.endsWith(QChar(0x2026)),
                             qPrintable(shown));
                // What is shown fits the label: no line runs past its edges.
                const int flags = Qt::AlignLeft | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
                const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000), flags, shown);
                QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                         qPrintable(QStringLiteral("%1: %2x%3 in %4x%5")
                                        .arg(shown)
                                        .arg(needed.width())
                                        .arg(needed.height())
                                        .arg(label->width())
                                        .arg(label->height())));
                for (qsizetype j = i + 1; j < texts.size(); ++j)
                    QVERIFY2(!textRect(label, entry).intersects(textRect(texts[j], entry)),
                             qPrintable(shown + QStringLiteral(" / ") + texts[j]->text()));
            }
        }
    }

    // Opened from the list, the dialog's table is exactly as wide as the value
    // box above it; on a narrow window it keeps its least width and scrolls
    // sideways, with every row above the bar.
    void dialogTableIsAsWideAsItsCard_data() { addThemesAndLanguages(); }
    void dialogTableIsAsWideAsItsCard()
    {
        std::unique_ptr<InvoicePaymentPage> shown = showCustomersInvoices(900);
        QVERIFY(shown);
        InvoicePaymentPage &page = *shown;
        QTest::mouseClick(page.invoiceEntries()[0], Qt::LeftButton);
        InvoicePaymentDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = page.findChild<InvoicePaymentDialog *>()) != nullptr);
        QTRY_VERIFY(dialog->isVisible() && dialog->linesTable() && dialog->linesTable()->isVisible());
        QCoreApplication::processEvents();

        InvoiceLinesTable *table = dialog->linesTable();
        auto *card = dialog->findChild<QWidget *>(QStringLiteral("invoiceValueFrame"));
        auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("invoiceLinesScroll"));
        QVERIFY(card && scroll);
        const bool roomy = card->width() >= InvoiceLinesTable::kWidth;
        QCOMPARE(roomy, page.width() == 1280);
        if (roomy) {
            QCOMPARE(table->mapTo(dialog, QPoint(0, 0)).x(), card->mapTo(dialog, QPoint(0, 0)).x());
            QCOMPARE(table->width(), card->width());
            QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        } else {
            QCOMPARE(table->width(), InvoiceLinesTable::kWidth);
            QVERIFY(scroll->horizontalScrollBar()->isVisible());
        }
        // Every row is shown whole: the table is as tall as it needs and
        // the scroller shows all of it.
        QCOMPARE(table->height(), table->hasHeightForWidth() ? table->heightForWidth(table->width())
                                                             : table->sizeHint().height());
        QList<QWidget *> rows = table->findChildren<QWidget *>(QStringLiteral("linesRow"));
        rows << table->findChild<QWidget *>(QStringLiteral("linesHeader"));
        QCOMPARE(rows.size(), 4);
        for (const QWidget *row : rows) {
            // No column is cut at the table's right edge.
            QVERIFY2(table->rect().contains(row->geometry()), qPrintable(QDebug::toString(row->geometry())));
            QVERIFY(row->width() >= row->minimumSizeHint().width());
        }
        QVERIFY2(table->height() <= scroll->viewport()->height(),
                 qPrintable(QStringLiteral("%1 in %2").arg(table->height()).arg(scroll->viewport()->height())));
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!page.findChild<InvoicePaymentDialog *>());
    }

    // On a low window the dialog's body scrolls: it opens with the amount
    // field in view and holding the keys, and Add with the field empty
    // shows the error under the field, in view too. The screen may then go
    // with the dialog still open.
    void aLowWindowShowsTheAmountFieldAndItsError_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        for (const char *language : {"es", "en"})
            QTest::addRow("1024x600 %s", language) << false << language << 1024;
    }
    void aLowWindowShowsTheAmountFieldAndItsError()
    {
        std::unique_ptr<InvoicePaymentPage> shown = showCustomersInvoices(600);
        QVERIFY(shown);
        InvoicePaymentPage &page = *shown;
        QTest::mouseClick(page.invoiceEntries()[0], Qt::LeftButton);
        InvoicePaymentDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = page.findChild<InvoicePaymentDialog *>()) != nullptr);
        QTRY_VERIFY(dialog->isVisible());
        auto *help = dialog->findChild<QLabel *>(QStringLiteral("invoiceAmountHelp"));
        QScrollArea *body = nullptr;
        for (QScrollArea *area : dialog->findChildren<QScrollArea *>())
            if (area->widget() && area->widget()->isAncestorOf(dialog->amountField()))
                body = area;
        QVERIFY(help && body);
        const auto inView = [body](const QWidget *w) {
            const QRect r(w->mapTo(body->viewport(), QPoint(0, 0)), w->size());
            return body->viewport()->rect().contains(r);
        };
        // The window is low enough that the body scrolls.
        QTRY_VERIFY(body->verticalScrollBar()->maximum() > 0);
        QTRY_VERIFY(dialog->amountField()->lineEdit()->hasFocus());
        QTRY_VERIFY(inView(dialog->amountField()) && inView(help));

        body->verticalScrollBar()->setValue(0);
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        QCOMPARE(dialog->amountError(), std::optional<QString>(tx("invalidInvoicePaymentAmount")));
        QCOMPARE(help->text(), tx("invalidInvoicePaymentAmount"));
        QTRY_VERIFY(inView(dialog->amountField()) && inView(help));

        // The screen going away with the dialog open takes the dialog along,
        // and the answer it leaves is nothing.
        shown.reset();
        QCoreApplication::processEvents();
    }
};

QUENFOLD_TEST_MAIN(TestInvoicePaymentLayout)
#include "tst_invoice_payment_layout.moc"
