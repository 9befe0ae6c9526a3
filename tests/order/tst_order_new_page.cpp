#include "completion_fixture.h"
#include "sale_state_fixture.h"
#include "printing/pdf_inspect.h"
#include "support/drawn_boxes.h"
#include "support/keyboard_steps.h"
#include "support/recording_print_service.h"
#include "support/test_environment.h"
#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "platform/async.h"
#include "views/Auth/pos_loader.h"
#include "platform/clock.h"
#include "shared/app/app_wiring.h"
#include "shared/app/navigator.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/category_filter_sheet.h"
#include "shared/widgets/custom_search_field.h"
#include "shared/widgets/eliding_label.h"
#include "shared/widgets/question_dialog.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/textfield_theme.h"
#include "theme/app_themes.h"
#include "support/applied_theme.h"
#include "views/Home/bpartner/bpartner_create_page.h"
#include "views/Home/bpartner/bpartner_form_view.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/sale/line_editor_dialog.h"
#include "views/Home/order/sale/product_picker_grid.h"
#include "views/Home/order/sale/product_selection_popup.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/page_frame.h"
#include "views/Home/order/sale/order_new_page.h"
#include "views/Home/order/sale/sale_completion_dialogs.h"
#include "views/Home/order/sale/sale_card_flow.h"
#include "views/Home/order/sale/sale_line_list.h"
#include "views/Home/order/sale/sale_main_card.h"
#include "views/Home/order/sale/sale_money.h"
#include "views/Home/order/sale/sale_payments_card.h"
#include "views/Home/order/sale/sale_summary_card.h"
#include "views/Home/product/product_create_page.h"

#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWindow>
#include <QtTest>

using namespace salefx;

// The first frame the window draws once the sale holds `lines` lines: what it
// shows of the last one's card and of the totals, read as the frame starts.
class FirstFrameWithLine : public QObject
{
public:
    struct Seen
    {
        bool cardLaidOut = false;
        bool cardInView = false;
        bool totalShown = false;
    };
    FirstFrameWithLine(QWidget *window, OrderNewPage *sale)
        : m_window(window)
        , m_sale(sale)
    {
        window->installEventFilter(this);
    }
    void expect(int lines)
    {
        m_lines = lines;
        m_seen.reset();
    }
    std::optional<Seen> seen() const { return m_seen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const OrderNewPageState &s = m_sale->state();
        if (watched != m_window || event->type() != QEvent::UpdateRequest || m_seen || s.invoiceLines().size() < m_lines)
            return false;
        SaleLineList *list = m_sale->mainCard()->lineList();
        QScrollArea *area = m_sale->findChild<PageFrame *>()->scrollArea();
        Seen seen;
        const QRect card = list->cardRect(m_lines - 1);
        seen.cardLaidOut = list->count() == m_lines && list->height() > card.bottom();
        seen.cardInView = area->viewport()->rect().contains(QRect(list->mapTo(area->viewport(), card.topLeft()), card.size()));
        const QString total = tx("netSubtotal") + "|$" + sale::moneyText(s.total());
        for (QWidget *row : m_sale->summaryBox()->findChildren<QWidget *>("summaryRow"))
            seen.totalShown = seen.totalShown || (row->isVisible() && row->property("rowText").toString() == total);
        m_seen = seen;
        return false;
    }

private:
    QWidget *m_window;
    OrderNewPage *m_sale;
    int m_lines = 0;
    std::optional<Seen> m_seen;
};

// The sale screen drawn over a state fed by the test (no server: the
// reference reads fail at once and leave the lists as the test sets them).
class TestOrderNewPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<OrderNewPage> page;
    // The creation screens need the demo shop and the application's navigator.
    OrderFixture fx;
    std::unique_ptr<QWidget> window;
    QPointer<Navigator> nav;

    // The application's navigator in a shown window, over the demo shop (of
    // `products` products).
    void showNavigator(int products)
    {
        Clock::reset();
        fx.setUp(products);
        registerApplicationRoutes();
        window = std::make_unique<QWidget>();
        window->resize(1366, 768);
        nav = new Navigator(window.get());
        nav->setGeometry(window->rect());
        navigatorKey().attach(nav);
        nav->push(new QWidget); // the first screen is never popped
        window->show();
    }
    // The sale screen on the navigator, loaded from the demo shop (of
    // `products` products), with one line in the cart.
    OrderNewPage *openOnNavigator(int products = 20)
    {
        showNavigator(products);
        auto *sale = new OrderNewPage(OrderNewPageArgs{});
        nav->push(sale);
        const bool loaded = completionfx::waitUntil([sale] {
            const OrderNewPageState &s = sale->state();
            return !s.isLoadingTaxes() && !s.isLoadingSalesReps() && !s.isLoadingPaymentMethods()
                && !s.isLoadingCustomers() && !s.isLoadingInitialProducts() && !s.isLoadingCategories()
                && !s.isRefreshingProducts() && s.customerId() && sale->mainCard()->showsProductsSection();
        });
        if (!loaded)
            return nullptr;
        OrderNewPageState &s = sale->state();
        s.setLines({cartLine(fx.anyProduct(), 5, 1, fx.taxId("ITBMS 7%"))});
        return sale;
    }
    // The sale screen at a terminal (a scan adds its product at once) or in
    // the back office without one, with `count` lines and two sellers.
    OrderNewPage *openWithLines(bool terminal, int count)
    {
        OrderNewPage *sale = openOnNavigator();
        if (!sale)
            return nullptr;
        POS::cPosID = terminal ? std::optional<qint64>(1) : std::nullopt;
        POS::isPOSMode = terminal;
        const std::vector<Json> catalogue = fx.fake->records("M_Product");
        QList<Json> lines;
        for (int i = 0; i < count; ++i)
            lines << cartLine(json::integer(catalogue[6 + i], "id").value_or(0), 1 + i, 1, fx.taxId("ITBMS 7%"));
        sale->state().setLines(lines);
        sale->state().applySalesReps({Json{{"id", 11}, {"name", "Ana"}}, Json{{"id", 12}, {"name", "Luis"}}});
        return sale;
    }
    // The creation entry is listed, open and whole: the list is as high as it.
    static bool createEntryWhole(CustomSearchField *field)
    {
        QListWidget *list = field->suggestionList();
        if (!field->hasCreateEntry() || !field->isListOpen())
            return false;
        QWidget *row = list->itemWidget(list->item(list->count() - 1));
        auto *box = row ? row->findChild<QWidget *>("createEntry") : nullptr;
        return box && list->viewport()->rect().contains(QRect(box->mapTo(list->viewport(), QPoint(0, 0)), box->size()));
    }
    // Types a text no record has into a search field at a scanner's speed.
    // The customer field offers its creation entry while the text is typed;
    // the product field lists nothing (no empty sliver either) until Enter
    // has asked the server, which finds nothing.
    static void typeUnknown(CustomSearchField *field, const QString &text, bool offeredWhileTyping)
    {
        QLineEdit *edit = field->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTRY_VERIFY(field->listAnswersText()); // longer texts are searched after a pause
        QCOMPARE(field->suggestionCount(), 0);
        QCOMPARE(field->hasCreateEntry(), offeredWhileTyping);
        QCOMPARE(field->isListOpen(), offeredWhileTyping);
        if (offeredWhileTyping)
            QVERIFY(createEntryWhole(field));
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(createEntryWhole(field));
    }
    // A bar code as a scanner sends it: its keys 0-2 ms apart on the keys'
    // clock, each to whatever has the keyboard then, and Enter. `paced`: the
    // event loop runs between the keys, as it does between a real scanner's
    // keys (what the last key started runs while the next ones come). The
    // first `inFlight` keys were typed before the screen had taken the last
    // code: they come at once, before the loop runs again, and to `sentTo`,
    // the window that had the keyboard then (the display server sends a key
    // where the keyboard is when it is typed: an open list's window keeps them).
    static void scan(const QString &code, bool paced = false, QWindow *sentTo = nullptr, int inFlight = 0)
    {
        steps::ScanPace pace;
        pace.paced = paced;
        pace.sentTo = sentTo;
        pace.inFlight = inFlight;
        steps::scanCode(code, pace);
    }
    QStringList toastTexts() const
    {
        QStringList out;
        for (ToastWidget *t : ToastHost::forWindow(window.get())->toasts())
            out << t->message();
        return out;
    }

    OrderNewPage *open(OrderNewPageArgs args = {}, int width = 1366)
    {
        page = std::make_unique<OrderNewPage>(std::move(args));
        page->resize(width, 768);
        page->show();
        QTest::qWaitForWindowExposed(page.get());
        QCoreApplication::processEvents();
        return page.get();
    }
    // The sale fixture's lists and tender types on the screen's state.
    void feed(const QList<Json> &lines, bool withYappy = false)
    {
        const bool pos = POS::isPOSMode;
        auto fixture = state(lines, withYappy);
        POS::isPOSMode = pos;
        OrderNewPageState &s = page->state();
        s.applyTaxes(fixture->taxes());
        s.applyPaymentMethods(fixture->paymentMethods());
        s.setLines(lines);
        s.setCustomer(77, s.customerNameText(), true, s.bpartnerPriceListID());
        s.applyProducts(s.products(), false);
        s.applyCategories(s.productCategories());
        s.applyDocumentActions();
    }
    static QRect at(QWidget *w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }
    static void answer(bool yes)
    {
        QTimer::singleShot(30, [yes] {
            for (QWidget *w : QApplication::topLevelWidgets())
                for (QuestionCard *card : openQuestions(w))
                    QTest::mouseClick(yes ? card->yesButton() : card->noButton(), Qt::LeftButton);
        });
    }

    // The picker over `products` on its products tab, shown, its cards laid out.
    std::unique_ptr<ProductSelectionPopup> showPicker(const QList<Json> &products)
    {
        auto picker = std::make_unique<ProductSelectionPopup>(std::nullopt, QString(), QSet<qint64>{},
                                                              QList<CartLine>{}, page.get());
        picker->state().products = products;
        picker->state().isLoading = false;
        picker->tabs()->setCurrentIndex(ProductPickerState::Products);
        static_cast<QWidget &>(*picker).show();
        emit picker->state().changed();
        ProductPickerGrid *grid = picker->productGrid();
        if (!QTest::qWaitFor([&] { return grid->isVisible() && grid->count() == products.size(); }))
            return nullptr;
        return picker;
    }
    // Where the grid's picture holds the main colour inside `area`.
    static QRect mainColourIn(ProductPickerGrid *grid, const QRect &area)
    {
        const QColor primary = appThemeNotifier().value().scheme.primary;
        const QImage shot = grid->grab().toImage();
        QRect found;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green())
                        + std::abs(c.blue() - primary.blue())
                    < 24)
                    found |= QRect(x, y, 1, 1);
            }
        return found;
    }
    // While it lives, the sale offers the terminal's two document actions,
    // "Completar" and "Preparar", set once the sale's own read of them has
    // ended (`ready`); then the terminal has none.
    struct TwoDocumentActions
    {
        explicit TwoDocumentActions(OrderNewPageState &s)
        {
            ready = QTest::qWaitFor([&] { return !s.isLoadingDocumentActions(); }, 5000);
            POS::documentActions = {{{"code", "CO"}, {"name", "Completar"}}, {{"code", "PR"}, {"name", "Preparar"}}};
            s.applyDocumentActions();
        }
        ~TwoDocumentActions() { POS::documentActions.clear(); }
        bool ready = false;
    };

private slots:
    void initTestCase()
    {
        Localization::instance().setLanguage("en");
        EndPoints::baseURL.reset();
        Clock::setTimeScale(0.01);
    }
    void init()
    {
        POS::isPOSMode = true;
        POS::multiplePayments = true;
        POS::cPosID = 1;
        POS::priceListID = 1000;
        discountTerminal(false);
        UserData::name = "Ana";
    }
    void cleanup()
    {
        page.reset();
        if (fx.fake) {
            window.reset();
            fx.tearDown();
            EndPoints::baseURL.reset();
            Clock::setTimeScale(0.01);
        }
    }

    void titleFontsAndCredit()
    {
        OrderNewPageArgs named;
        named.orderName = "Ticket";
        open(named, 699);
        QCOMPARE(page->userLine()->font().pointSize(), 12);
        QCOMPARE(page->saleTitle()->font().pointSize(), 16);
        QCOMPARE(page->saleTitle()->fullText(), QString("Ticket: "));
        QCOMPARE(page->userLine()->fullText(), QString("User: Ana"));
        page->resize(700, 768);
        QCoreApplication::processEvents();
        QCOMPARE(page->userLine()->font().pointSize(), 14);
        QCOMPARE(page->saleTitle()->font().pointSize(), 20);
        page->state().setExpectedDocumentNo(QStringLiteral("1005"));
        QCOMPARE(page->saleTitle()->fullText(), QString("Ticket: 1005"));

        OrderNewPageArgs credit;
        credit.isRefund = true;
        open(credit);
        QCOMPARE(page->saleTitle()->fullText(), QString("Credit Note"));
        QVERIFY(page->appBar()->styleSheet().contains(appThemeNotifier().value().scheme.error.name()));
    }

    void cardsFlowWithTheWidth_data()
    {
        QTest::addColumn<bool>("pos");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("rows");
        QTest::newRow("three from 992") << true << 992 << 1;
        QTest::newRow("summary under payments at 991") << true << 991 << 2;
        QTest::newRow("back office pair from 656") << false << 656 << 1;
        QTest::newRow("back office single below") << false << 655 << 2;
    }
    void cardsFlowWithTheWidth()
    {
        QFETCH(bool, pos);
        QFETCH(int, width);
        QFETCH(int, rows);
        POS::isPOSMode = pos;
        open({}, width);
        feed({});
        QCoreApplication::processEvents();
        QCOMPARE(page->width(), width);
        QCOMPARE(page->paymentsBox()->isVisible(), pos);
        const QRect main = at(page->mainBox());
        const QRect summary = at(page->summaryBox());
        QVERIFY(main.width() > 300 && main.width() <= SaleCardFlow::kCardWidth);
        QCOMPARE(summary.top() > main.top(), rows == 2);
        if (pos && rows == 2)
            QCOMPARE(summary.right(), at(page->paymentsBox()).right());
        if (rows == 1) {
            // The block is centred.
            const int left = main.left();
            const int right = page->width() - summary.right() - 1;
            QVERIFY(qAbs(left - right) <= 16);
        }
    }

    // A line whose tax the taxes read do not hold says so after its amount,
    // whole on the cashier's screen at the sizes tills have, in both
    // languages: on the amount's row where it fits, else on a row of its own.
    void theUnknownTaxLineShowsWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("language");
        for (const QSize size : {QSize(1024, 600), QSize(1366, 768)})
            for (const char *language : {"es", "en"})
                QTest::addRow("%dx%d %s", size.width(), size.height(), language)
                    << size << QString::fromLatin1(language);
    }
    void theUnknownTaxLineShowsWhole()
    {
        QFETCH(QSize, size);
        QFETCH(QString, language);
        Localization::instance().setLanguage(language);
        struct LanguageBack
        {
            ~LanguageBack() { Localization::instance().setLanguage("en"); }
        } languageBack;
        open({}, size.width());
        page->resize(size);
        constexpr qint64 kTaxNotRead = 404;
        const QString unknown = tx(QStringLiteral("lineTaxUnknown"));
        // A small amount, and one as wide as a till's amounts get.
        for (const Json &line : {cartLine(1, 0.38, 1, kTaxNotRead), cartLine(2, 1234.56, 12, kTaxNotRead)}) {
            feed({line});
            QCoreApplication::processEvents();
            SaleLineList *list = page->mainCard()->lineList();
            QTRY_VERIFY(list->isVisible() && list->count() == 1);
            const QString amount = list->line(0).amount;
            QVERIFY2(amount.endsWith(QStringLiteral(" + ") + unknown), qPrintable(amount));
            const QRect card(list->mapTo(page.get(), list->cardRect(0).topLeft()), list->cardRect(0).size());
            // The list gets the height its lines take at its width, and it
            // lies whole in its card; the card is in view.
            QCOMPARE(list->height(), list->heightForWidth(list->width()));
            for (QWidget *w = list; w != page->mainCard(); w = w->parentWidget())
                QVERIFY2(w->parentWidget()->rect().contains(w->geometry()), w->metaObject()->className());
            for (QWidget *w = list->parentWidget(); w; w = w->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(w)) {
                    const QRect inView(list->mapTo(area->viewport(), list->cardRect(0).topLeft()),
                                       list->cardRect(0).size());
                    QVERIFY(area->viewport()->rect().contains(inView));
                }
            QStringList shown;
            for (const DrawnBox &box : drawnBoxes(page.get())) {
                if (box.kind != DrawnBox::Text || !card.contains(box.box) || box.text == list->line(0).name)
                    continue;
                const QString at = QStringLiteral("\"%1\" shown %2 of %3 wide")
                                       .arg(box.text)
                                       .arg(box.box.width())
                                       .arg(box.drawnSize.width());
                QVERIFY2(box.box.width() >= box.drawnSize.width() - 1, qPrintable(at));
                QVERIFY2(!box.text.contains(QChar(0x2026)), qPrintable(at));
                shown << box.text;
            }
            const QString rows = shown.join(QLatin1Char(' '));
            QVERIFY2(rows.simplified() == amount.simplified(), qPrintable(rows + " | " + amount));
        }
    }

    void customerBoxStates()
    {
        open();
        feed({});
        OrderNewPageState &s = page->state();
        SaleMainCard *card = page->mainCard();
        s.clearCustomer();
        QVERIFY(card->customerBox()->isMissing());
        QCOMPARE(card->customerWarning()->text(), QString("Please select a customer"));
        QVERIFY(!card->showsProductsSection());
        async::waitFor(page->_onCustomerPicked(Json{{"id", 5}, {"name", "No address"}}));
        QVERIFY(!card->customerBox()->isMissing());
        QVERIFY(card->customerWarning()->text().contains("does not have a valid address"));
        QVERIFY(!card->showsProductsSection());
        QCOMPARE(card->customerButton()->toolTip(), QString("Quitar cliente"));
        async::waitFor(page->_onCustomerPicked(Json{{"id", 6}, {"name", "Ok"}, {"C_BPartner_Location_ID", 3}}));
        QVERIFY(card->customerWarning()->isHidden());
        QVERIFY(card->showsProductsSection());

        // At the point of sale removing the customer keeps the lines, hidden.
        s.setLines({cartLine(1, 1, 1, kTax7), cartLine(2, 1, 1, kTax7), cartLine(3, 1, 1, kTax7)});
        async::waitFor(page->_removeCustomer());
        QCOMPARE(s.invoiceLines().size(), 3);
        QVERIFY(!card->showsProductsSection());
    }

    void backOfficeCustomerChangeAsks()
    {
        POS::isPOSMode = false;
        open();
        feed({cartLine(1, 2, 1, kTax7), cartLine(2, 2, 1, kTax7)});
        OrderNewPageState &s = page->state();
        s.applyCustomerSearch(QString(), {Json{{"id", 77}, {"name", "First"}}, Json{{"id", 78}, {"name", "Second"}}});
        answer(false);
        async::waitFor(page->_onCustomerPicked(s.customers()[1]));
        QCOMPARE(s.customerId(), std::optional<qint64>(77));
        QCOMPARE(s.customerNameText(), QString("First"));
        QCOMPARE(page->mainCard()->customerField()->text(), QString("First"));
        QCOMPARE(s.invoiceLines().size(), 2);
        answer(true);
        async::waitFor(page->_onCustomerPicked(s.customers()[1]));
        QCOMPARE(s.customerId(), std::optional<qint64>(78));
        QVERIFY(s.invoiceLines().isEmpty());
    }

    void backOfficePriceListDecidesTheReread()
    {
        POS::isPOSMode = false;
        open();
        feed({});
        int reads = 0;
        page->state().setProductPageReader([&reads](ProductPageOptions) -> QCoro::Task<ProductPage> {
            ++reads;
            co_return ProductPage{};
        });
        OrderNewPageState &s = page->state();
        s.setCustomer(s.customerId(), s.customerNameText(), s.hasLocationBPartner(), 1000);
        async::waitFor(page->_onCustomerPicked(Json{{"id", 8}, {"name", "Same"}, {"M_PriceList_ID", 1000}}));
        QCOMPARE(reads, 0);
        async::waitFor(page->_onCustomerPicked(Json{{"id", 9}, {"name", "Other"}, {"M_PriceList_ID", {{"id", 2000}}}}));
        QCOMPARE(reads, 1);
        QCOMPARE(page->state().bpartnerPriceListID(), std::optional<qint64>(2000));
    }

    void productsFromTheSuggestions()
    {
        open();
        feed({});
        const Json p{{"id", 9}, {"name", "Tea"}, {"price", 15}, {"PriceList", 20}, {"fromCache", true}};
        async::waitFor(page->_onProductPicked(p));
        async::waitFor(page->_onProductPicked(p));
        OrderNewPageState &s = page->state();
        QCOMPARE(s.invoiceLines().size(), 2);
        QCOMPARE(s.invoiceLines()[1]["quantity"], Json(1));
        QCOMPARE(s.invoiceLines()[1]["Discount"], Json(25.0));
        QTRY_VERIFY(page->mainCard()->productField()->text().isEmpty());
        QTRY_VERIFY(page->mainCard()->productField()->lineEdit()->hasFocus());

        // Texts of a suggestion and of a line.
        std::unique_ptr<QWidget> view(SaleMainCard::productSuggestionView(Json{{"name", "A"}, {"price", 10}}));
        QCOMPARE(view->findChild<QLabel *>("suggestionPrice")->text(), QString("$10.00"));
        view.reset(SaleMainCard::productSuggestionView(Json{{"name", "B"}}));
        QCOMPARE(view->findChild<QLabel *>("suggestionPrice")->text(), QString("$0.00"));
        QCOMPARE(view->findChild<QLabel *>("stockLine")->text(), QString("Updating stock…"));
        Json two = cartLine(1, 5, 2, kTax7);
        two["quantity"] = 2;
        QCOMPARE(SaleMainCard::amountLine(two, s.taxes()), QString("2 x $5.00 = $10.00 + 7%"));
        // A tax id not among the taxes read is booked at the server's rate: not "no tax".
        two["C_Tax_ID"] = 404;
        QCOMPARE(SaleMainCard::amountLine(two, s.taxes()), QString("2 x $5.00 = $10.00 + tax unknown"));
        two["C_Tax_ID"] = nullptr;
        QCOMPARE(SaleMainCard::amountLine(two, s.taxes()), QString("2 x $5.00 = $10.00 + No tax"));
    }

    void lineEditorThroughItsDialog()
    {
        POS::isPOSMode = false;
        open();
        feed({cartLine(1, 1, 1, kTax7), cartLine(2, 1, 1, kTax7), cartLine(3, 1, 1, kTax7)});
        page->mainCard()->setProductText("tea");
        async::spawn(page->_showQuantityDialog(Json{{"id", 9}, {"name", "Tea"}, {"price", 15}, {"priceList", 20}}));
        LineEditorDialog *d = nullptr;
        QTRY_VERIFY((d = page->window()->findChild<LineEditorDialog *>()) && d->isVisible());
        QCOMPARE(d->priceText(), QString("15.00"));
        QCOMPARE(d->discountText(), QString("25.00"));
        QCOMPARE(d->listPriceLabel()->text(), QString("$20.00"));
        d->priceField()->lineEdit()->selectAll();
        QTest::keyClicks(d->priceField()->lineEdit(), "18");
        QCOMPARE(d->discountText(), QString("10.00"));
        d->discountField()->lineEdit()->selectAll();
        QTest::keyClicks(d->discountField()->lineEdit(), "50");
        QCOMPARE(d->priceText(), QString("10.00"));
        d->discountField()->lineEdit()->selectAll();
        QTest::keyClicks(d->discountField()->lineEdit(), "-");
        QCOMPARE(d->priceText(), QString("10.00"));
        QTest::mouseClick(d->minusButton(), Qt::LeftButton);
        QCOMPARE(d->quantityText(), QString("1"));
        d->quantityField()->clear();
        QTest::mouseClick(d->plusButton(), Qt::LeftButton);
        QCOMPARE(d->quantityText(), QString("2"));
        // Zero is refused with its reason under the field, and the dialog stays.
        QVERIFY(d->quantityReason()->isHidden());
        d->quantityField()->setText("0");
        QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
        QVERIFY(d->isVisible());
        QVERIFY(d->quantityField()->property("refused").toBool());
        QVERIFY(d->quantityReason()->isVisible());
        QCOMPARE(d->quantityReason()->text(), tx("quantityAtLeastOne"));
        QTest::keyClick(d->quantityField(), Qt::Key_Backspace);
        QVERIFY(d->quantityReason()->isHidden());
        d->quantityField()->setText("3");
        QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(page->state().invoiceLines().size(), 4);
        QCOMPARE(page->state().invoiceLines()[3]["quantity"], Json(3));
        QCOMPARE(page->state().invoiceLines()[3]["price"], Json(10.0));
        QVERIFY(page->state().invoiceLines()[3]["manualPriceOverride"].get<bool>());

        // Cancel clears the product text and changes nothing.
        page->mainCard()->setProductText("x");
        async::spawn(page->_showQuantityDialog(page->state().invoiceLines()[1], 1));
        QTRY_VERIFY((d = page->window()->findChild<LineEditorDialog *>()) && d->isVisible());
        QTest::keyClick(d, Qt::Key_Escape);
        QTRY_VERIFY(page->mainCard()->productField()->text().isEmpty());
        QCOMPARE(page->state().invoiceLines().size(), 4);

        // It opens inside the window, and a tap outside it cancels it too.
        page->mainCard()->setProductText("y");
        async::spawn(page->_showQuantityDialog(page->state().invoiceLines()[1], 1));
        QTRY_VERIFY((d = page->window()->findChild<LineEditorDialog *>()) && d->isVisible());
        QVERIFY(!d->isWindow());
        ModalOverlay *backdrop = ModalOverlay::openOn(page->window()).last();
        QVERIFY(backdrop->isAncestorOf(d));
        QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(2, 2));
        QTRY_VERIFY(page->mainCard()->productField()->text().isEmpty());
        QVERIFY(ModalOverlay::openOn(page->window()).isEmpty());
        QCOMPARE(page->state().invoiceLines().size(), 4);
    }

    // The seller picked in its list is the one the sale carries.
    void thePickedSellerIsTheSalesRepresentative()
    {
        open();
        feed({cartLine(1, 5, 1, kTax7)});
        OrderNewPageState &s = page->state();
        s.applySalesReps({Json{{"id", 11}, {"name", "Ana"}}, Json{{"id", 12}, {"name", "Luis"}}});
        s.setSalesRep(11);
        SearchableDropdown *seller = page->mainCard()->sellerDropdown();
        QTest::mouseClick(seller, Qt::LeftButton);
        QTRY_VERIFY(seller->isMenuOpen());
        QListWidget *menu = seller->menuList();
        const int row = seller->menuTexts().indexOf("Luis");
        QVERIFY(row >= 0);
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->visualItemRect(menu->item(row)).center());
        QTRY_VERIFY(!seller->isMenuOpen());
        QCOMPARE(s.salesRepID(), std::optional<qint64>(12));
        QCOMPARE(seller->shownText(), QString("Luis"));
    }

    // A terminal that keeps its prices shows the price and the discount as
    // locked (read-only, out of the Tab order, with a note), and typing
    // there changes nothing; the back office edits them.
    void lockedPricesLookLocked()
    {
        POS::isModifyPrice = false;
        open();
        feed({cartLine(1, 5, 1, kTax7)});
        for (const bool pos : {true, false}) {
            POS::isPOSMode = pos;
            async::spawn(page->_showQuantityDialog(page->state().invoiceLines()[0], 0));
            LineEditorDialog *d = nullptr;
            QTRY_VERIFY((d = page->window()->findChild<LineEditorDialog *>()) && d->isVisible());
            QCOMPARE(d->priceLockedNote()->isVisible(), pos);
            for (TextfieldTheme *field : {d->priceField(), d->discountField()}) {
                QCOMPARE(field->lineEdit()->isReadOnly(), pos);
                QCOMPARE(field->editor()->focusPolicy() == Qt::NoFocus, pos);
            }
            const QString price = d->priceText();
            QTest::keyClick(d->priceField()->lineEdit(), Qt::Key_End);
            QTest::keyClicks(d->priceField()->lineEdit(), "9");
            QCOMPARE(d->priceText() == price, pos);
            QTest::keyClick(d, Qt::Key_Escape);
            QTRY_VERIFY(!page->window()->findChild<LineEditorDialog *>());
        }
        POS::isPOSMode = true;
    }

    // A product read that fails (the search button, Enter in the field) ends
    // its progress bar and says so; the suggestions, the text and the cart
    // stay as they were.
    void aFailedProductReadEndsAndSaysSo()
    {
        OrderNewPage *sale = openOnNavigator();
        QVERIFY(sale);
        OrderNewPageState &s = sale->state();
        const QList<Json> products = s.products();
        QVERIFY(!products.isEmpty());
        fx.fake->server().stop(); // the server is down
        QSignalSpy toasts(&s, &OrderNewPageState::toastRequested);
        CustomSearchField *field = sale->mainCard()->productField();
        field->lineEdit()->setFocus();
        QTest::keyClicks(field->lineEdit(), "ric");
        QTest::mouseClick(sale->mainCard()->productRefreshButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(toasts.size(), 1, 20000);
        // Enter once the list answers the text: an Enter before that takes
        // the text as a scanned code.
        QTRY_VERIFY(field->listAnswersText());
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(toasts.size(), 2, 20000);
        for (const QList<QVariant> &toast : toasts)
            QCOMPARE(toast.first().toString(), tx("productLoadError"));
        QVERIFY(!s.isRefreshingProducts());
        for (QProgressBar *bar : sale->findChildren<QProgressBar *>())
            QVERIFY(!bar->isVisible());
        QCOMPARE(s.products(), products);
        QCOMPARE(s.productQueryText(), QString("ric"));
        QCOMPARE(s.invoiceLines().size(), 1);
        QVERIFY(!s.isLoadingInitialProducts());
    }

    void thePickerOpensOverABackdropThatClosesIt()
    {
        open();
        feed({cartLine(1, 1, 2, kTax7)});
        async::spawn(page->_showProductSelectionPopup());
        ProductSelectionPopup *picker = nullptr;
        QTRY_VERIFY((picker = ProductSelectionPopup::openOn(page->window())));
        QVERIFY(!picker->isWindow());
        ModalOverlay *backdrop = ModalOverlay::openOn(page->window()).last();
        QVERIFY(backdrop->isAncestorOf(picker));
        QCOMPARE(backdrop->barrierOpacity(), 0.6);
        // It enters with a fade and a slight growth, then stands still.
        QVERIFY(backdrop->entranceRunning());
        QTRY_VERIFY(!backdrop->entranceRunning());
        const QSize window = page->window()->size();
        QCOMPARE(backdrop->card()->size(),
                 QSize(std::min(1100, int(window.width() * 0.9)), std::min(850, int(window.height() * 0.88))));
        // A tap on the backdrop closes it without a result.
        QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(2, 2));
        QTRY_VERIFY(!ProductSelectionPopup::openOn(page->window()));
        QCOMPARE(page->state().invoiceLines().size(), 1);
        QCOMPARE(page->state().invoiceLines()[0]["quantity"], Json(2));
    }

    void paymentsCard()
    {
        open();
        feed({cartLine(1, 47.30, 1, kTax0)}, true);
        SalePaymentsCard *card = page->paymentsCard();
        QCOMPARE(card->methodsHeading()->text(), QString("Payment methods"));
        QVERIFY(!card->discountsHeading());
        QCOMPARE(card->rows().size(), 3); // cash, card, Yappy in their order
        QCOMPARE(card->rows()[0].id, kCash);
        QCOMPARE(card->rows()[2].id, kYappy);

        // Typing: no comma, no third decimal, the change line under cash.
        QLineEdit *cash = card->row(kCash)->field->lineEdit();
        cash->setFocus();
        QTest::keyClicks(cash, "5,0");
        QCOMPARE(cash->text(), QString("50"));
        cash->clear();
        QTest::keyClicks(cash, "50.005");
        QCOMPARE(cash->text(), QString("50.00"));
        QVERIFY(card->row(kCash)->change->isVisible());
        QCOMPARE(card->row(kCash)->change->text(), QString("Vuelto: $2.70"));

        // The money button fills what is missing.
        cash->clear();
        QTest::keyClicks(card->row(kCard)->field->lineEdit(), "20");
        QTest::mouseClick(card->row(kCash)->fill, Qt::LeftButton);
        QCOMPARE(page->state().paymentText(kCash), QString("27.30"));

        // A zero left by a product change is replaced by what is typed after a click.
        QLineEdit *cardField = card->row(kCard)->field->lineEdit();
        page->state().setPaymentText(kCard, "0.00");
        cash->setFocus();
        QTest::mouseClick(cardField, Qt::LeftButton);
        QTRY_VERIFY(cardField->hasSelectedText());
        QTest::keyClicks(cardField, "7.5");
        QCOMPARE(cardField->text(), QString("7.5"));

        // The QR button once an amount is typed and while no transaction exists.
        page->state().setYappyEnabled(true);
        QVERIFY(card->row(kYappy)->qr->isHidden());
        QTest::keyClicks(card->row(kYappy)->field->lineEdit(), "1");
        QVERIFY(card->row(kYappy)->qr->isVisible());
        page->state().setYappyTransactionId(QStringLiteral("TX"));
        page->state().lockPayment(kYappy);
        QVERIFY(card->row(kYappy)->qr->isHidden());
        QVERIFY(card->row(kYappy)->qrCancel->isVisible());
        QVERIFY(card->row(kYappy)->field->lineEdit()->isReadOnly());
    }

    void discountRowsNeedTheWholeSetUp()
    {
        discountTerminal(true);
        OrderNewPageArgs credit;
        credit.isRefund = true;
        open(credit);
        feed({cartLine(1, 10, 1, kTax7)});
        SalePaymentsCard *card = page->paymentsCard();
        QVERIFY(card->discountsHeading());
        QCOMPARE(card->rows()[0].id, kRetire);
        QCOMPARE(card->rows()[1].id, kGlobal);
        QCOMPARE(card->methodsHeading()->text(), QString("Refund methods"));
        POS::discountTaxRate.reset();
        emit page->state().changed();
        QVERIFY(!card->discountsHeading());
        QCOMPARE(card->rows().size(), 2);
    }

    void summaryHoldAndProcess()
    {
        open();
        feed({});
        SaleSummaryCard *summary = page->summaryCard();
        QVERIFY(!summary->holdButton()->isEnabled());
        QTest::keyClicks(page->paymentsCard()->row(kCard)->field->lineEdit(), "5.00");
        QVERIFY(summary->holdButton()->isEnabled());
        QTest::mouseClick(summary->holdButton(), Qt::LeftButton);
        QTRY_COMPARE(HeldTicketStore::instance().count(), 1);
        QVERIFY(!summary->holdButton()->isEnabled());

        // The hold started a new sale; this one has a customer and a discounted line.
        page->state().setCustomerFromOrder(77, page->state().customerNameText(), page->state().hasLocationBPartner());
        page->state().setLines({Json{{"id", 1},
                                     {"price", 8.0},
                                     {"PriceList", 10.0},
                                     {"quantity", 1},
                                     {"C_Tax_ID", kTax7},
                                     {"priceSyncState", "valid"}}});
        const QStringList rows = summary->rowTexts();
        QVERIFY(rows.contains("Price List|$10.00"));
        QVERIFY(rows.contains("Line discounts|-$2.00"));
        QVERIFY(rows.contains("Subtotal|$8.00"));
        QVERIFY(rows.contains("Total taxes|$0.56"));

        // Process runs the completion; while it runs the back action is refused.
        int completions = 0;
        page->state().setInvoiceCreator([&completions]() -> QCoro::Task<> {
            ++completions;
            co_return;
        });
        page->state().setPaymentText(kCash, "8.56");
        page->state()._validateForm();
        QVERIFY(summary->processButton()->isActive());
        QTest::mouseClick(summary->processButton(), Qt::LeftButton);
        QTRY_COMPARE(completions, 1);
        page->setSubmitting(true);
        QVERIFY(summary->processButton()->isHidden());
        QVERIFY(!async::waitFor(page->_onBack()));
        QCOMPARE(page->state().invoiceLines().size(), 1);
    }

    // Each line carries a revision that moves when the line changes; the
    // painted list lays out again from the first moved line only. A line
    // whose price moved on the server shows its bar and update button (a
    // taller row), and the lines below follow when the bar goes.
    void onlyLinesWhoseRevisionMovedAreLaidOutAgain()
    {
        open();
        const auto named = [](Json line, const char *name) {
            line["name"] = name;
            return line;
        };
        Json moved = named(cartLine(2, 5, 1, kTax7), "Two");
        moved["priceSyncState"] = "changed";
        moved["serverPrice"] = 6;
        moved["Description"] = "Cold";
        feed({named(cartLine(1, 10, 1, kTax7), "One"), moved, named(cartLine(3, 4, 1, kTax7), "Three")});
        OrderNewPageState &s = page->state();
        SaleLineList *list = page->mainCard()->lineList();
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->line(1).description, QString("Cold"));
        QCOMPARE(list->line(1).priceChanged, tx("serverPriceChanged") + ": $6.00");
        QCOMPARE(list->line(0).amount, SaleMainCard::amountLine(s.invoiceLines()[0], s.taxes()));
        QVERIFY(list->line(0).priceChanged.isEmpty());
        QVERIFY(list->cardRect(1).height() > list->cardRect(0).height());
        QVERIFY(list->partRect(1, SaleLineList::UpdatePricePart).isValid());
        QVERIFY(!list->partRect(0, SaleLineList::UpdatePricePart).isValid());
        QCOMPARE(list->height(), list->cardRect(2).bottom() + 1);
        // A screen reader names the delete button, which shows no text.
        QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(list);
        QCOMPARE(rows->child(0)->child(0)->text(QAccessible::Name), tx("remove"));

        s._addCartLine(named(cartLine(4, 2, 1, kTax7), "Four"));
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->laidOutFrom(), 3);
        QCOMPARE(list->line(3).name, QString("Four"));

        // The update button, reached by the keyboard, takes the server's price.
        const int thirdTop = list->cardRect(2).top();
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Tab);
        QCOMPARE(list->currentIndex(), 1);
        QCOMPARE(list->parts(1).at(list->currentPart()).id, int(SaleLineList::UpdatePricePart));
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(s.invoiceLines()[1]["price"], Json(6));
        QCOMPARE(list->laidOutFrom(), 1);
        QVERIFY(list->line(1).priceChanged.isEmpty());
        QVERIFY(list->cardRect(2).top() < thirdTop);

        QVERIFY(s.removeLine(0));
        QCOMPARE(list->laidOutFrom(), 0);
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->line(1).name, QString("Three"));
        // Only the indexes are looked at here, not what the screen does with them.
        SaleMainCard *main = page->mainCard();
        QObject::disconnect(main, &SaleMainCard::lineDeleteRequested, nullptr, nullptr);
        QObject::disconnect(main, &SaleMainCard::lineTapped, nullptr, nullptr);
        QSignalSpy deletes(main, &SaleMainCard::lineDeleteRequested);
        QSignalSpy taps(main, &SaleMainCard::lineTapped);
        QTest::mouseClick(list, Qt::LeftButton, {}, list->partRect(1, SaleLineList::DeletePart).center());
        QTest::mouseClick(list, Qt::LeftButton, {}, list->cardRect(1).bottomLeft() + QPoint(30, -8));
        QCOMPARE(deletes.value(0).value(0).toInt(), 1);
        QCOMPARE(taps.value(0).value(0).toInt(), 1);
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(taps.size(), 1);
        // The amount lines follow the taxes: every line is written again.
        s.applyTaxes({Json{{"id", kTax7}, {"name", "ITBMS 8%"}, {"rate", 8}}});
        QCOMPARE(list->laidOutFrom(), 0);
        QVERIFY(list->line(1).amount.endsWith("8%"));
    }

    // The picker's painted cards as the keyboard and a screen reader meet
    // them: each card is named by its product and holds its heart and, once
    // counted, its minus button and units; Enter on a card counts a unit and
    // the keyboard stays on it, Tab stops on its buttons.
    void thePickerCardsWalkByKeyboardAndNameThemselves()
    {
        open();
        ProductSelectionPopup picker(std::nullopt, QString(), {}, {cartLine(2, 3, 2, kTax7)}, page.get());
        for (int i = 1; i <= 3; ++i)
            picker.state().products.append(
                Json{{"id", i}, {"name", "Product " + std::to_string(i)}, {"price", 1.5 * i}, {"QtyAvailable", i}});
        picker.state().isLoading = false;
        picker.tabs()->setCurrentIndex(ProductPickerState::Products);
        static_cast<QWidget &>(picker).show();
        picker.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&picker));
        emit picker.state().changed();
        ProductPickerGrid *grid = picker.productGrid();
        QTRY_VERIFY(grid->isVisible() && grid->count() == 3);

        QAccessibleInterface *cards = QAccessible::queryAccessibleInterface(grid);
        QCOMPARE(cards->childCount(), 3);
        QCOMPARE(cards->child(0)->text(QAccessible::Name), QString("Product 1"));
        const QString favorites = tx("favorites");
        const QString decrease = tx("decreaseQuantity");
        QCOMPARE(cards->child(0)->childCount(), 1);
        QCOMPARE(cards->child(0)->child(0)->text(QAccessible::Name), favorites);
        // The line of product 2 is counted: selected, with its minus and units.
        QVERIFY(cards->child(1)->state().selected);
        QCOMPARE(cards->child(1)->text(QAccessible::Description), QString("selected"));
        QCOMPARE(cards->child(1)->childCount(), 3);
        QCOMPARE(cards->child(1)->child(1)->text(QAccessible::Name), decrease);
        QCOMPARE(cards->child(1)->child(2)->text(QAccessible::Name), QString("2"));

        grid->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(grid->hasFocus());
        QCOMPARE(grid->currentIndex(), 0);
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(picker.state().selection.units(1), 1);
        QCOMPARE(grid->currentIndex(), 0);
        QVERIFY(cards->child(0)->state().focused);
        // Tab: the heart, then card 1 (counted now: minus), then card 2.
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(grid->currentPart(), 0);
        QCOMPARE(cards->focusChild(), cards->child(0)->child(0));
        QTest::keyClick(grid, Qt::Key_Space);
        QVERIFY(picker.state().favoriteIds.contains(1));
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(grid->currentPart(), 1);
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(picker.state().selection.units(1), 0);
        QCOMPARE(grid->currentIndex(), 0);
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(grid->currentIndex(), 1);
        QCOMPARE(grid->currentPart(), -1);
        // A screen reader's press and a tap count as Enter does; a tap on the heart toggles it.
        cards->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(picker.state().selection.units(3), 1);
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cardRect(1).bottomLeft() + QPoint(20, -8));
        QCOMPARE(picker.state().selection.units(2), 3);
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->partRect(1, ProductPickerGrid::FavoritePart).center());
        QVERIFY(picker.state().favoriteIds.contains(2));
        QCOMPARE(picker.state().selection.units(2), 3);
    }

    // A stock above 0 is written in the main colour, whatever form the
    // record holds it in; none other is.
    void thePickerHighlightsAPositiveStock()
    {
        open();
        const QList<Json> stocks{5, "3.5", 0, -2, "n/a"};
        QList<Json> products;
        for (int i = 0; i < stocks.size(); ++i)
            products.append(
                Json{{"id", i + 1}, {"name", "Product " + std::to_string(i + 1)}, {"price", 2}, {"QtyAvailable", stocks[i]}});
        products.append(Json{{"id", 9}, {"name", "No stock read"}, {"price", 2}});
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            appThemeNotifier().setValue(theme == "dark" ? AppThemes::darkTheme() : AppThemes::lightTheme());
            auto picker = showPicker(products);
            QVERIFY(picker);
            ProductPickerGrid *grid = picker->productGrid();
            for (int i = 0; i < products.size(); ++i) {
                const bool positive = i < 2;
                // Inside the border; nothing else on an uncounted card takes the main colour.
                const QRect inside = grid->cardRect(i).adjusted(4, 4, -4, -4);
                QVERIFY2(mainColourIn(grid, inside).isEmpty() != positive,
                         qPrintable(theme + " " + QString::fromUtf8(json::dump(products[i]))));
            }
        }
        appThemeNotifier().setValue(AppThemes::lightTheme());
    }

    // A badge pops when its number changes: it grows about its centre and
    // comes back to its size, by the grid's own animation.
    void thePickerBadgePopsWhenItsNumberChanges()
    {
        open();
        Clock::setTimeScale(1.0);
        auto picker = showPicker({Json{{"id", 1}, {"name", "Arroz"}, {"price", 2}, {"QtyAvailable", 0}},
                                  Json{{"id", 2}, {"name", "Azúcar"}, {"price", 3}, {"QtyAvailable", 0}}});
        QVERIFY(picker);
        ProductPickerGrid *grid = picker->productGrid();
        auto *pop = const_cast<QVariantAnimation *>(grid->badgePop());
        QCOMPARE(pop->state(), QAbstractAnimation::Stopped);

        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cardRect(0).center());
        QCOMPARE(picker->state().selection.units(1), 1);
        QCOMPARE(pop->state(), QAbstractAnimation::Running);
        QCOMPARE(pop->duration(), ProductPickerGrid::kBadgePopMs);
        QCOMPARE(grid->badgeScale(1), 1.0); // only the badge whose number changed
        QTRY_COMPARE(pop->state(), QAbstractAnimation::Stopped);
        QCOMPARE(grid->badgeScale(0), 1.0);
        const QRect badge = grid->partRect(0, ProductPickerGrid::UnitsPart);
        // Room for the pop, inside the counted card's border.
        const QRect around = badge.adjusted(-5, -5, 5, 5) & grid->cardRect(0).adjusted(5, 5, -5, -5);
        const QRect atRest = mainColourIn(grid, around);
        QVERIFY2(std::abs(atRest.width() - badge.width()) <= 2,
                 qPrintable(QStringLiteral("%1 drawn, %2 placed").arg(atRest.width()).arg(badge.width())));

        // A second unit: at its peak the badge is drawn larger, then at rest again.
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cardRect(0).center());
        QCOMPARE(picker->state().selection.units(1), 2);
        QCOMPARE(pop->state(), QAbstractAnimation::Running);
        pop->pause();
        pop->setCurrentTime(qRound(pop->duration() * 0.4));
        QVERIFY(qAbs(grid->badgeScale(0) - ProductPickerGrid::kBadgePopPeak) < 0.01);
        const QRect peak = mainColourIn(grid, around);
        QVERIFY2(peak.width() >= atRest.width() + 5 && peak.height() >= atRest.height() + 5,
                 qPrintable(QStringLiteral("%1x%2 at rest, %3x%4 at the peak")
                                .arg(atRest.width()).arg(atRest.height()).arg(peak.width()).arg(peak.height())));
        QVERIFY((peak.center() - atRest.center()).manhattanLength() <= 1); // about its centre
        pop->resume();
        QTRY_COMPARE(pop->state(), QAbstractAnimation::Stopped);
        QCOMPARE(mainColourIn(grid, around), atRest);
    }

    // Tab walks the controls in reading order, card after card.
    void tabWalksTheScreenInReadingOrder()
    {
        open();
        feed({cartLine(1, 10, 1, kTax7), cartLine(2, 5, 1, kTax7)});
        OrderNewPageState &s = page->state();
        s.setPaymentText(kCash, QString::number(s.netTotalAmount(), 'f', 2));
        s._validateForm();
        s.setSelectedCategories({7});
        SaleMainCard *main = page->mainCard();
        SalePaymentsCard *payments = page->paymentsCard();
        SaleSummaryCard *summary = page->summaryCard();
        QVERIFY(summary->processButton()->isEnabled());
        QList<QWidget *> expected{main->sellerDropdown(), main->customerField()->lineEdit(), main->customerButton(),
                                  main->categoriesButton(), main->multiSelectButton()};
        // A chip is reached with Tab, though a click on it leaves the keys where they are.
        QCOMPARE(main->categoryChips().size(), 1);
        expected << main->categoryChips().first() << main->productField()->lineEdit() << main->productRefreshButton();
        // The lines are one widget; Tab stops on each line and its delete button.
        for (int stop = 0; stop < 4; ++stop)
            expected << main->lineList();
        for (const qint64 id : {kCash, kCard})
            expected << payments->row(id)->field->lineEdit() << payments->row(id)->fill;
        expected << summary->documentAction() << summary->holdButton() << summary->processButton();

        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        QTRY_VERIFY(main->lineList()->count() == 2 && main->lineList()->isVisible());
        main->sellerDropdown()->setFocus(Qt::TabFocusReason);
        QList<QWidget *> walked{QApplication::focusWidget()};
        QList<QPair<int, int>> lineStops;
        while (walked.size() < expected.size() + 3 && walked.last() && walked.last() != summary->processButton()) {
            QTest::keyClick(walked.last(), Qt::Key_Tab);
            walked << QApplication::focusWidget();
            if (walked.last() == main->lineList())
                lineStops.append({main->lineList()->currentIndex(), main->lineList()->currentPart()});
        }
        const auto names = [](const QList<QWidget *> &widgets) {
            QStringList out;
            for (QWidget *w : widgets)
                out << (w ? QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName()
                                + QLatin1Char(' ') + w->accessibleName()
                          : QStringLiteral("none"));
            return out;
        };
        QCOMPARE(names(walked), names(expected));
        QVERIFY(walked == expected);
        const QList<QPair<int, int>> stops{{0, -1}, {0, 0}, {1, -1}, {1, 0}};
        QCOMPARE(lineStops, stops);
        // Back from the payments: the last line's delete button first.
        payments->row(kCash)->field->lineEdit()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(payments->row(kCash)->field->lineEdit()->hasFocus());
        QTest::keyClick(payments->row(kCash)->field->lineEdit(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), main->lineList());
        QCOMPARE(main->lineList()->currentIndex(), 1);
        QCOMPARE(main->lineList()->currentPart(), 0);
    }

    // Leaving the customer field with a text that picked nobody shows again
    // the customer the order carries (nobody, after a removal); the creation
    // entry is offered while the text is there; a hold names the chosen one.
    void customerFieldShowsTheSaleCustomer()
    {
        OrderNewPage *sale = openOnNavigator();
        QVERIFY(sale);
        OrderNewPageState &s = sale->state();
        SaleMainCard *card = sale->mainCard();
        CustomSearchField *field = card->customerField();
        QTRY_VERIFY(!s.isLoadingCustomers());
        // A customer of the shop (not the cash one), picked by typing and Enter.
        Json chosen;
        for (const Json &c : s.customers())
            if (json::integer(c, "id") != DemoShop::kCashCustomerId && c.contains("C_BPartner_Location_ID"))
                chosen = c;
        QVERIFY(chosen.is_object());
        const QString name = json::text(chosen, "name");
        field->lineEdit()->setFocus();
        field->lineEdit()->selectAll();
        field->lineEdit()->insert(name); // names carry accents, which keyClicks cannot type
        QTRY_VERIFY(field->suggestionCount() >= 1 && field->isListOpen());
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(s.customerId(), json::integer(chosen, "id"));
        // The pick hands the keys to the product field.
        QTRY_COMPARE(window->focusWidget(), static_cast<QWidget *>(card->productField()->lineEdit()));

        typeUnknown(field, "Zuleika Prueba", true);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(field->createEntryText(), QString("Crear Customer \"Zuleika Prueba\""));
        QTest::keyClick(field->lineEdit(), Qt::Key_Tab);
        QCOMPARE(field->text(), name);
        QCOMPARE(s.customerNameText(), name);
        QCOMPARE(s.customerId(), json::integer(chosen, "id"));

        // Typed again (the search already found nobody: the entry is there at once).
        const auto typeNobody = [field] {
            field->lineEdit()->setFocus();
            field->lineEdit()->selectAll();
            QTest::keyClicks(field->lineEdit(), "Zuleika Prueba");
            QTest::keyClick(field->lineEdit(), Qt::Key_Return);
            return QTest::qWaitFor([field] { return field->hasCreateEntry() && field->isListOpen(); });
        };
        // The held ticket names the customer the field shows.
        std::optional<Json> held;
        s.setHeldTicketWriter([&held](Json ticket) -> QCoro::Task<> {
            held = ticket;
            co_return;
        });
        QVERIFY(typeNobody());
        QTest::mouseClick(sale->summaryCard()->holdButton(), Qt::LeftButton);
        QTRY_VERIFY(held.has_value());
        const Json data = held->value("data", Json());
        QCOMPARE(json::text(data, "customerName"), name);
        QCOMPARE(json::integer(data, "customerId"), json::integer(chosen, "id"));

        // Without a chosen customer the field empties.
        QTRY_VERIFY(s.customerId() == DemoShop::kCashCustomerId);
        QTest::mouseClick(card->customerButton(), Qt::LeftButton);
        QTRY_VERIFY(!s.customerId());
        QVERIFY(typeNobody());
        QTest::keyClick(field->lineEdit(), Qt::Key_Backtab);
        QCOMPARE(field->text(), QString());
        QCOMPARE(s.customerNameText(), QString());
    }

    // Escape closes the open list or dialog and nothing else; the keyboard
    // is then back in the product field, where a scanner's code and Enter
    // add a line and leave the suggestions closed over the cart.
    void escapeAndScannerKeepToTheSale()
    {
        OrderNewPage *sale = openOnNavigator();
        QVERIFY(sale);
        OrderNewPageState &s = sale->state();
        SaleMainCard *card = sale->mainCard();
        QLineEdit *product = card->productField()->lineEdit();
        int holds = 0;
        s.setHeldTicketWriter([&holds](Json) -> QCoro::Task<> {
            ++holds;
            co_return;
        });
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The screen opens with the keyboard in the product field.
        QTRY_VERIFY(product->hasFocus());
        QVERIFY(!card->productField()->isListOpen());

        // The seller list: Escape closes it, a second Escape changes nothing.
        SearchableDropdown *seller = card->sellerDropdown();
        seller->setFocus(Qt::TabFocusReason);
        QTest::keyClick(seller, Qt::Key_Space);
        QTRY_VERIFY(seller->isMenuOpen());
        QTest::keyClick(seller->menuList(), Qt::Key_Escape);
        QTRY_VERIFY(!seller->isMenuOpen());
        // The window manager gives the window back its activation after a popup.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY(product->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(sale, Qt::Key_Escape);
        QTest::qWait(50);
        QCOMPARE(nav->current(), static_cast<QWidget *>(sale));
        QCOMPARE(s.invoiceLines().size(), 1);
        QCOMPARE(holds, 0);

        // The line editor of a cart line: Escape closes it, the product field takes the keys.
        SaleLineList *lines = card->lineList();
        QTest::mouseClick(lines, Qt::LeftButton, {}, lines->cardRect(0).bottomLeft() + QPoint(30, -8));
        LineEditorDialog *editor = nullptr;
        QTRY_VERIFY((editor = window->findChild<LineEditorDialog *>()) && editor->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(ModalOverlay::openOn(window.get()).isEmpty());
        QTRY_VERIFY(product->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::qWait(50);
        QCOMPARE(nav->current(), static_cast<QWidget *>(sale));
        QCOMPARE(holds, 0);

        // Two scans at a terminal: each adds its product and leaves the list closed.
        POS::cPosID = 1;
        for (int round = 0; round < 2; ++round) {
            const Json p = fx.fake->records("M_Product")[2 + round];
            const int before = int(s.invoiceLines().size());
            scan(json::text(p, "UPC"));
            QTRY_COMPARE(int(s.invoiceLines().size()), before + 1);
            QCOMPARE(sale::lineProductId(s.invoiceLines().back()), json::integer(p, "id"));
            QTRY_VERIFY(product->hasFocus() && product->text().isEmpty());
            QTest::qWait(50);
            QVERIFY(!card->productField()->isListOpen());
        }
        // Typing brings the list back.
        QTest::keyClicks(product, "a");
        QTRY_VERIFY(card->productField()->isListOpen());
    }

    // The line editor opens with the keys in its quantity, selected: typed
    // digits replace it, Enter applies as the button does, Escape leaves the
    // line as it was.
    void lineEditorTakesTheQuantityFromTheKeys()
    {
        open();
        feed({cartLine(1, 5, 1, kTax7)});
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        SaleLineList *lines = page->mainCard()->lineList();
        QTRY_VERIFY(lines->count() == 1 && lines->isVisible());
        const struct
        {
            const char *typed;
            Qt::Key closing;
            int quantity;
        } cases[] = {{"4", Qt::Key_Return, 4}, {"7", Qt::Key_Escape, 4}};
        for (const auto &c : cases) {
            QTest::mouseClick(lines, Qt::LeftButton, {}, lines->cardRect(0).bottomLeft() + QPoint(30, -8));
            LineEditorDialog *d = nullptr;
            QTRY_VERIFY((d = page->window()->findChild<LineEditorDialog *>()) && d->isVisible());
            QTest::keyClicks(QApplication::focusWidget(), c.typed);
            QTest::keyClick(QApplication::focusWidget(), c.closing);
            QTRY_VERIFY(!page->window()->findChild<LineEditorDialog *>());
            QCOMPARE(page->state().invoiceLines().size(), 1);
            QCOMPARE(page->state().invoiceLines()[0]["quantity"], Json(c.quantity));
        }
    }

    // Every control of the sale that closes gives the keys back to the
    // product field: a scan right after it (the code at once, then Enter)
    // adds its line.
    void aScanRightAfterEachClosingControl_data()
    {
        QTest::addColumn<QString>("control");
        for (const char *control : {"document action", "seller", "category", "line editor"})
            QTest::newRow(control) << QString::fromLatin1(control);
    }

    void aScanRightAfterEachClosingControl()
    {
        QFETCH(QString, control);
        OrderNewPage *sale = openOnNavigator();
        QVERIFY(sale);
        POS::cPosID = 1; // a terminal: a scan adds its product at once
        OrderNewPageState &s = sale->state();
        SaleMainCard *card = sale->mainCard();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY(card->productField()->lineEdit()->hasFocus());
        // Two actions and two sellers to choose between.
        const TwoDocumentActions actions(s);
        QVERIFY(actions.ready);
        s.applySalesReps({Json{{"id", 11}, {"name", "Ana"}}, Json{{"id", 12}, {"name", "Luis"}}});
        QCoreApplication::processEvents(); // the screen settles before the cashier acts
        const Json scanned = fx.fake->records("M_Product")[4];

        const auto pickSecond = [this](SearchableDropdown *list) {
            QTest::mouseClick(list, Qt::LeftButton);
            QTRY_VERIFY(list->isMenuOpen());
            QListWidget *menu = list->menuList();
            QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->visualItemRect(menu->item(1)).center());
            QTRY_VERIFY(!list->isMenuOpen());
            // The window manager gives the window back its activation after a popup.
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
        };
        if (control == "document action") {
            pickSecond(sale->summaryCard()->documentAction());
            QCOMPARE(s.docActionCode(), std::optional<QString>("PR"));
        } else if (control == "seller") {
            pickSecond(card->sellerDropdown());
            QCOMPARE(s.salesRepID(), std::optional<qint64>(12));
        } else if (control == "category") {
            // The scanned product's category, so the scan still finds it.
            const auto category = json::referenceId(scanned.value("M_Product_Category_ID", Json()));
            int row = -1;
            for (int i = 0; i < s.productCategories().size(); ++i)
                if (json::integer(s.productCategories()[i], "id") == category)
                    row = i;
            QVERIFY(category && row >= 0);
            QTest::mouseClick(card->categoriesButton(), Qt::LeftButton);
            CategoryFilterSheet *sheet = nullptr;
            QTRY_VERIFY((sheet = window->findChild<CategoryFilterSheet *>()) && sheet->isVisible());
            sheet->toggleRow(row);
            QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
            QTRY_VERIFY(s.selectedCategories().contains(*category) && !s.isRefreshingProducts());
        } else {
            SaleLineList *lines = card->lineList();
            QTest::mouseClick(lines, Qt::LeftButton, {}, lines->cardRect(0).bottomLeft() + QPoint(30, -8));
            LineEditorDialog *editor = nullptr;
            QTRY_VERIFY((editor = window->findChild<LineEditorDialog *>()) && editor->isVisible());
            QTest::keyClicks(QApplication::focusWidget(), "3");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(s.invoiceLines()[0]["quantity"], Json(3));
            QTRY_VERIFY(ModalOverlay::openOn(window.get()).isEmpty());
        }

        QTRY_VERIFY(card->productField()->lineEdit()->hasFocus());
        const int before = int(s.invoiceLines().size());
        scan(json::text(scanned, "UPC"));
        QTRY_COMPARE(int(s.invoiceLines().size()), before + 1);
        QCOMPARE(sale::lineProductId(s.invoiceLines().back()), json::integer(scanned, "id"));
    }

    // A key the cashier typed into the product field before a scan, however
    // long before, gives way to the code: the code's product is added, no
    // search asks for a text holding the key, nothing is said. So does a
    // code left over in the field, and so does either when the scan comes
    // while the seller's or the document action's list is open (the list
    // hands the code over). The same code typed by a person after the key is
    // the person's text, whole.
    void aScanAfterAKeyInTheProductFieldIsLookedUpAlone_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<bool>("scanned");
        QTest::addColumn<QString>("through");
        const QString key = QStringLiteral("5");
        const QString leftover = QStringLiteral("741300009999");
        QTest::newRow("scanned 300 ms after") << key << 300 << true << QString();
        QTest::newRow("scanned 1.5 s after") << key << 1500 << true << QString();
        QTest::newRow("typed by a person 300 ms after") << key << 300 << false << QString();
        QTest::newRow("scanned into the seller's list") << key << 300 << true << QStringLiteral("seller's list");
        QTest::newRow("scanned into the document action's list")
            << key << 300 << true << QStringLiteral("document action's list");
        QTest::newRow("a code left over, scanned into the seller's list")
            << leftover << 300 << true << QStringLiteral("seller's list");
        QTest::newRow("a code left over, scanned into the document action's list")
            << leftover << 300 << true << QStringLiteral("document action's list");
    }
    void aScanAfterAKeyInTheProductFieldIsLookedUpAlone()
    {
        QFETCH(QString, before);
        QFETCH(int, afterMs);
        QFETCH(bool, scanned);
        QFETCH(QString, through);
        OrderNewPage *sale = openOnNavigator();
        QVERIFY(sale);
        POS::cPosID = 1; // a terminal: a scan adds its product at once
        OrderNewPageState &s = sale->state();
        s.applySalesReps({Json{{"id", 11}, {"name", "Ana"}}, Json{{"id", 12}, {"name", "Luis"}}});
        const TwoDocumentActions actions(s);
        QVERIFY(actions.ready);
        CustomSearchField *field = sale->mainCard()->productField();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY(field->lineEdit()->hasFocus() && !s.isRefreshingProducts());
        const Json product = fx.fake->records("M_Product")[4];
        const QString code = json::text(product, "UPC");
        const QString mixed = before + code;
        const int linesBefore = int(s.invoiceLines().size());
        fx.fake->server().clearRequests();

        // At a person's pace: a key, or a code typed without its Return.
        const unsigned long first = steps::keyClockNow();
        unsigned long typed = first;
        for (qsizetype i = 0; i < before.size(); ++i) {
            typed = first + 150 * static_cast<unsigned long>(i);
            steps::stampedKey(before.at(i), typed);
        }
        QCOMPARE(field->text(), before);
        if (!through.isEmpty()) {
            SearchableDropdown *box = through == "seller's list" ? sale->mainCard()->sellerDropdown()
                                                                 : sale->summaryCard()->documentAction();
            QTest::mouseClick(box, Qt::LeftButton);
            QTRY_VERIFY(box->isMenuOpen());
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(box->menuList()));
        }
        if (scanned) {
            steps::ScanPace pace;
            pace.from = typed + static_cast<unsigned long>(afterMs);
            steps::scanCode(code, pace);
            QTRY_COMPARE(int(s.invoiceLines().size()), linesBefore + 1);
            QCOMPARE(sale::lineProductId(s.invoiceLines().back()), json::integer(product, "id"));
            QTRY_COMPARE(field->text(), QString());
            QTest::qWait(500); // past the pause after which the typed texts' searches would ask
            QCOMPARE(toastTexts(), QStringList());
            QCOMPARE(int(s.invoiceLines().size()), linesBefore + 1);
        } else {
            QTest::qWait(afterMs);
            steps::typeAsPerson(code);
            QTest::qWait(150);
            steps::stampedKey(Qt::Key_Return, QStringLiteral("\r"), steps::keyClockNow());
            QTRY_COMPARE(toastTexts(), QStringList{tx(QStringLiteral("productNoMatch")).arg(mixed)});
            QCOMPARE(int(s.invoiceLines().size()), linesBefore);
        }
        bool askedMixed = false;
        for (const FakeRequest &r : fx.fake->server().requests())
            for (const auto &item : r.queryItems)
                askedMixed = askedMixed || item.second.contains(mixed);
        QCOMPARE(askedMixed, !scanned);
    }

    // A click on the sale screen and, at once, a scan (its keys with no
    // pause, then Return): the scanned product is added and nothing else
    // changes; the keys are in the product field. A line's delete button,
    // a chip's, "%" and "$" press what they show and leave nothing current
    // for the scan's Return; the seller's list (which gave the keys back
    // already) stands guard. A tap on a line opens its editor, a click on
    // the seller's or the document action's box opens its list: the scan
    // closes it unchanged and is added all the same, and a second code
    // right behind it (the loop running between the keys, so its first keys
    // come while the editor or list closes) is added whole after it. In the
    // back office, without a terminal, the scan opens the line editor,
    // which Return confirms.
    void aScanRightAfterAClick_data()
    {
        QTest::addColumn<QString>("click");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<int>("codes");
        for (const char *click : {"X of a middle line", "X of the bottom line", "X of the last line", "chip", "%", "$",
                                  "seller", "line", "seller's list", "document action's list"})
            QTest::newRow(click) << QString::fromLatin1(click) << true << 1;
        for (const char *click : {"line", "seller's list"})
            QTest::newRow(qPrintable(QString::fromLatin1(click) + QStringLiteral(", two codes 0-2 ms apart")))
                << QString::fromLatin1(click) << true << 2;
        for (const char *click : {"X of a middle line", "line", "seller's list", "document action's list"})
            QTest::newRow(qPrintable(QString::fromLatin1(click) + QStringLiteral(", back office")))
                << QString::fromLatin1(click) << false << 1;
    }
    void aScanRightAfterAClick()
    {
        QFETCH(QString, click);
        QFETCH(bool, terminal);
        QFETCH(int, codes);
        // Five lines, or one when it is the one deleted.
        OrderNewPage *sale = openWithLines(terminal, click == "X of the last line" ? 1 : 5);
        QVERIFY(sale);
        OrderNewPageState &s = sale->state();
        SaleMainCard *card = sale->mainCard();
        QLineEdit *product = card->productField()->lineEdit();
        const Json scanned = fx.fake->records("M_Product")[4];
        const auto scannedCategory = json::referenceId(scanned.value("M_Product_Category_ID", Json()));
        QVERIFY(scannedCategory);
        const QList<Json> lines = s.invoiceLines();
        if (click == "chip")
            s.setSelectedCategories({*scannedCategory});
        const TwoDocumentActions actions(s);
        QVERIFY(actions.ready);
        const std::optional<qint64> seller = s.salesRepID();
        const std::optional<QString> action = s.docActionCode();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        SaleLineList *list = card->lineList();
        QTRY_VERIFY(list->count() == lines.size() && list->isVisible() && !s.isRefreshingProducts());
        QTRY_VERIFY(product->hasFocus());
        // The cashier's keys are in the product field after the last scan;
        // an amount typed in the cash field keeps them before "$".
        const qint64 cash = fx.tenderId("Efectivo");
        if (click == "$")
            sale->paymentsCard()->row(cash)->field->lineEdit()->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();

        QList<std::optional<qint64>> expected;
        for (const Json &l : lines)
            expected << json::integer(l, "id");
        const auto clickDelete = [&](int index) {
            QTest::mouseClick(list, Qt::LeftButton, {}, list->partRect(index, SaleLineList::DeletePart).center());
            expected.removeAt(index);
        };
        if (click == "X of a middle line") {
            clickDelete(2);
        } else if (click == "X of the bottom line" || click == "X of the last line") {
            clickDelete(int(lines.size()) - 1);
        } else if (click == "chip") {
            QCOMPARE(card->categoryChips().size(), 1);
            QTest::mouseClick(card->categoryChips().first(), Qt::LeftButton);
        } else if (click == "%") {
            const SalePaymentsCard::Row *retire = sale->paymentsCard()->row(fx.tenderId("Descuento jubilado"));
            QVERIFY(retire && retire->percent);
            QTest::mouseClick(retire->percent, Qt::LeftButton);
        } else if (click == "$") {
            QTest::mouseClick(sale->paymentsCard()->row(cash)->fill, Qt::LeftButton);
        } else if (click == "line") {
            // The editor has the keys, its quantity selected.
            QTest::mouseClick(list, Qt::LeftButton, {}, list->cardRect(1).bottomLeft() + QPoint(30, -8));
            LineEditorDialog *editor = nullptr;
            QTRY_VERIFY((editor = window->findChild<LineEditorDialog *>()) && editor->isVisible());
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(editor->quantityField()));
        } else if (click == "seller's list" || click == "document action's list") {
            SearchableDropdown *box
                = click == "seller's list" ? card->sellerDropdown() : sale->summaryCard()->documentAction();
            QTest::mouseClick(box, Qt::LeftButton);
            QTRY_VERIFY(box->isMenuOpen());
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(box->menuList()));
        } else {
            SearchableDropdown *seller = card->sellerDropdown();
            QTest::mouseClick(seller, Qt::LeftButton);
            QTRY_VERIFY(seller->isMenuOpen());
            QListWidget *menu = seller->menuList();
            QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->visualItemRect(menu->item(1)).center());
            QTRY_VERIFY(!seller->isMenuOpen());
            // The window manager gives the window back its activation after a popup.
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
        }
        // No list's current line or button is left for the scan's Return.
        QCOMPARE(list->currentIndex(), -1);
        const Json second = fx.fake->records("M_Product")[5];
        if (codes == 2) {
            // The window with the keyboard now (the open list's own): the
            // second code's first keys are on their way to it.
            const QPointer<QWindow> keys = QApplication::focusWidget()->window()->windowHandle();
            scan(json::text(scanned, "UPC"), true);
            scan(json::text(second, "UPC"), true, keys, 2);
        } else {
            scan(json::text(scanned, "UPC"));
        }
        if (QTest::currentTestFailed())
            return;
        if (click.endsWith(QStringLiteral("list"))) {
            QVERIFY(!card->sellerDropdown()->isMenuOpen() && !sale->summaryCard()->documentAction()->isMenuOpen());
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
        }
        if (!terminal) {
            LineEditorDialog *editor = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((editor = window->findChild<LineEditorDialog *>()) && editor->isVisible(), 20000);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(editor->quantityField()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }

        expected << json::integer(scanned, "id");
        if (codes == 2)
            expected << json::integer(second, "id");
        QList<std::optional<qint64>> added;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                added.clear();
                for (const Json &l : s.invoiceLines())
                    added << sale::lineProductId(l);
                return added == expected;
            }(),
            20000);
        QTest::qWait(100); // a second deletion or an editor would come now
        added.clear();
        for (const Json &l : s.invoiceLines())
            added << sale::lineProductId(l);
        QCOMPARE(added, expected);
        QVERIFY(ModalOverlay::openOn(window.get()).isEmpty());
        QVERIFY(!window->findChild<QWidget *>(QStringLiteral("menuDrawerOverlay")));
        QCOMPARE(nav->current(), static_cast<QWidget *>(sale));
        QCOMPARE(toastTexts(), QStringList());
        QVERIFY(product->hasFocus());
        QCOMPARE(product->text(), QString());
        QCOMPARE(list->currentIndex(), -1);
        if (click == "chip")
            QVERIFY(s.selectedCategories().isEmpty());
        if (click == "seller")
            QCOMPARE(s.salesRepID(), std::optional<qint64>(12));
        else
            QCOMPARE(s.salesRepID(), seller);
        QCOMPARE(s.docActionCode(), action);
        // Every line as it was: the scan's digits made no quantity.
        for (int i = 0; i < lines.size() && i < s.invoiceLines().size(); ++i)
            if (json::integer(s.invoiceLines()[i], "id") == json::integer(lines[i], "id"))
                QCOMPARE(s.invoiceLines()[i]["quantity"], lines[i]["quantity"]);
    }

    // The customer removed, its field has the keys: a bar code scanned then
    // is a product's, not a customer's search. Without a customer no product
    // can be added, and the scan says so; the code stays out of the field.
    void aScanAfterTheCustomerIsRemovedIsSaid()
    {
        OrderNewPage *sale = openWithLines(true, 2);
        QVERIFY(sale);
        OrderNewPageState &s = sale->state();
        SaleMainCard *card = sale->mainCard();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        const QList<Json> lines = s.invoiceLines();
        QVERIFY(s.customerId());
        // At once after the press on its X, and once its field has the keys.
        QTest::mouseClick(card->customerButton(), Qt::LeftButton);
        const QString code = json::text(fx.fake->records("M_Product")[4], "UPC");
        scan(code);
        QTRY_VERIFY(!s.customerId());
        QLineEdit *customer = card->customerField()->lineEdit();
        customer->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(customer->hasFocus());
        const QString second = json::text(fx.fake->records("M_Product")[5], "UPC");
        scan(second);
        const QString toast = tx(QStringLiteral("scanNeedsCustomer"));
        QTRY_COMPARE(toastTexts(), (QStringList{toast.arg(code), toast.arg(second)}));
        QVERIFY(!card->customerField()->text().contains(second));
        QCOMPARE(s.invoiceLines().size(), lines.size());
        QVERIFY(!s.customerId());
    }

    // A person's keys in the line editor or in an open list, 100 ms or more
    // apart, are no scan, however many: the quantity typed applies and the
    // seller typed is picked. A key held down in the quantity repeats at a
    // desktop's rate (500 ms, then every 30 ms): no scan either.
    void aPersonTypingInTheEditorOrAListKeepsIt_data()
    {
        QTest::addColumn<QString>("into");
        QTest::addColumn<bool>("terminal");
        for (const bool terminal : {true, false})
            for (const char *into : {"quantity", "seller's list", "held key"}) {
                QString name = QString::fromLatin1(into);
                if (!terminal)
                    name += QStringLiteral(", back office");
                QTest::newRow(qPrintable(name)) << QString::fromLatin1(into) << terminal;
            }
    }
    void aPersonTypingInTheEditorOrAListKeepsIt()
    {
        QFETCH(QString, into);
        QFETCH(bool, terminal);
        OrderNewPage *sale = openWithLines(terminal, 3);
        QVERIFY(sale);
        OrderNewPageState &s = sale->state();
        SaleMainCard *card = sale->mainCard();
        const QList<Json> lines = s.invoiceLines();
        QVERIFY(s.salesRepID() != std::optional<qint64>(12));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        SaleLineList *list = card->lineList();
        QTRY_VERIFY(list->count() == lines.size() && list->isVisible() && !s.isRefreshingProducts());
        constexpr int kPersonMs = 120;
        if (into == "held key") {
            QTest::mouseClick(list, Qt::LeftButton, {}, list->cardRect(1).bottomLeft() + QPoint(30, -8));
            LineEditorDialog *editor = nullptr;
            QTRY_VERIFY((editor = window->findChild<LineEditorDialog *>()) && editor->isVisible());
            QLineEdit *quantity = editor->quantityField();
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(quantity));
            // The press, the desktop's repeat delay, its repeats, the key let
            // go and Return, on the display server's clock the keys carry.
            const auto key = [quantity](QEvent::Type type, int code, const QString &text, bool repeat, ulong at) {
                QKeyEvent event(type, code, Qt::NoModifier, text, repeat);
                event.setTimestamp(at);
                QSpontaneKeyEvent::setSpontaneous(&event);
                QApplication::instance()->notify(quantity, &event);
            };
            ulong at = steps::keyClockNow();
            key(QEvent::KeyPress, Qt::Key_1, QStringLiteral("1"), false, at);
            at += 500;
            for (int repeat = 0; repeat < 4; ++repeat, at += 30) {
                key(QEvent::KeyRelease, Qt::Key_1, QStringLiteral("1"), true, at);
                key(QEvent::KeyPress, Qt::Key_1, QStringLiteral("1"), true, at);
            }
            key(QEvent::KeyRelease, Qt::Key_1, QStringLiteral("1"), false, at);
            key(QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"), false, at);
            key(QEvent::KeyRelease, Qt::Key_Return, QStringLiteral("\r"), false, at);
            QTRY_COMPARE(s.invoiceLines()[1]["quantity"], Json(11111));
            QTRY_VERIFY(ModalOverlay::openOn(window.get()).isEmpty());
            QCOMPARE(card->productField()->text(), QString());
        } else if (into == "quantity") {
            QTest::mouseClick(list, Qt::LeftButton, {}, list->cardRect(1).bottomLeft() + QPoint(30, -8));
            LineEditorDialog *editor = nullptr;
            QTRY_VERIFY((editor = window->findChild<LineEditorDialog *>()) && editor->isVisible());
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(editor->quantityField()));
            steps::typeAsPerson(QStringLiteral("1250"), kPersonMs, editor->quantityField());
            QTest::qWait(kPersonMs);
            steps::stampedKey(editor->quantityField(), Qt::Key_Return, QStringLiteral("\r"), steps::keyClockNow());
            QTRY_COMPARE(s.invoiceLines()[1]["quantity"], Json(1250));
            QTRY_VERIFY(ModalOverlay::openOn(window.get()).isEmpty());
        } else {
            SearchableDropdown *seller = card->sellerDropdown();
            QTest::mouseClick(seller, Qt::LeftButton);
            QTRY_VERIFY(seller->isMenuOpen());
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(seller->menuList()));
            steps::typeAsPerson(QStringLiteral("Luis"), kPersonMs, seller->menuList());
            QTest::qWait(kPersonMs);
            steps::stampedKey(seller->menuList(), Qt::Key_Return, QStringLiteral("\r"), steps::keyClockNow());
            QTRY_VERIFY(!seller->isMenuOpen());
            QCOMPARE(s.salesRepID(), std::optional<qint64>(12));
        }
        QTest::qWait(100); // a product the keys found would come now
        QCOMPARE(int(s.invoiceLines().size()), lines.size());
        QCOMPARE(toastTexts(), QStringList());
    }

    // A scan with a page of 100 products loaded: the field is empty after
    // it, with the keys and its list closed. Taking the focus again (a click,
    // or Tab back) it lists the loaded products, the rows in view made.
    void afterAScanTheEmptyFieldListsTheLoadedProducts()
    {
        OrderNewPage *sale = openOnNavigator(100);
        QVERIFY(sale);
        POS::cPosID = 1;
        OrderNewPageState &s = sale->state();
        QCOMPARE(s.products().size(), 100);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        CustomSearchField *field = sale->mainCard()->productField();
        QLineEdit *edit = field->lineEdit();
        QTRY_VERIFY(edit->hasFocus() && !s.isRefreshingProducts());
        const int before = int(s.invoiceLines().size());
        scan(json::text(fx.fake->records("M_Product")[40], "UPC"));
        QTRY_COMPARE_WITH_TIMEOUT(int(s.invoiceLines().size()), before + 1, 20000);
        QTRY_VERIFY(!s.isRefreshingProducts());
        QVERIFY(edit->hasFocus());
        QCOMPARE(edit->text(), QString());
        QVERIFY(!field->isListOpen());

        QStringList loaded;
        for (const Json &p : s.products())
            loaded << json::text(p, "name");
        const auto listsTheLoadedProducts = [&] {
            QStringList listed;
            for (const Json &r : field->suggestionRecords())
                listed << json::text(r, "name");
            QCOMPARE(listed, loaded);
            QListWidget *rows = field->suggestionList();
            QCOMPARE(rows->count(), 100);
            int made = 0;
            for (int i = 0; i < rows->count(); ++i)
                made += rows->itemWidget(rows->item(i)) ? 1 : 0;
            QVERIFY2(made >= 5 && made < 30, qPrintable(QString::number(made)));
            QVERIFY(rows->itemWidget(rows->item(0)));
        };
        QTest::mouseClick(edit, Qt::LeftButton);
        QTRY_VERIFY(field->isListOpen() && field->listAnswersText());
        listsTheLoadedProducts();
        if (QTest::currentTestFailed())
            return;

        // Away with Shift+Tab and back with Tab: the same list.
        QTest::keyClick(edit, Qt::Key_Escape);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(!edit->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(edit->hasFocus() && field->isListOpen());
        listsTheLoadedProducts();
    }

    // Twelve codes scanned at a terminal on a window 768 high: the line
    // just added is in view, below the fold as it is, and the first frame
    // drawn once it is in the sale shows it with the new total (no step of
    // the layout waits for a later frame: the scroll area growing to hold
    // it, the summary's new rows).
    void theLineJustScannedIsInViewInTheNextFrame()
    {
        OrderNewPage *sale = openOnNavigator();
        QVERIFY(sale);
        POS::cPosID = 1;
        OrderNewPageState &s = sale->state();
        s.setLines({});
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QLineEdit *product = sale->mainCard()->productField()->lineEdit();
        QTRY_VERIFY(product->hasFocus());
        QScrollArea *area = sale->findChild<PageFrame *>()->scrollArea();
        SaleLineList *list = sale->mainCard()->lineList();
        FirstFrameWithLine frame(window.get(), sale);
        const std::vector<Json> catalogue = fx.fake->records("M_Product");
        for (int i = 0; i < 12; ++i) {
            frame.expect(i + 1);
            scan(json::text(catalogue[i], "UPC"));
            QTRY_COMPARE_WITH_TIMEOUT(int(s.invoiceLines().size()), i + 1, 20000);
            QTRY_COMPARE(list->count(), i + 1);
            QTRY_VERIFY(frame.seen());
            const QString line = QStringLiteral("line %1").arg(i + 1);
            QVERIFY2(frame.seen()->cardLaidOut, qPrintable(line));
            QVERIFY2(frame.seen()->cardInView, qPrintable(line));
            QVERIFY2(frame.seen()->totalShown, qPrintable(line));
            const auto inView = [&] {
                const QRect card = list->cardRect(i);
                return area->viewport()->rect().contains(
                    QRect(list->mapTo(area->viewport(), card.topLeft()), card.size()));
            };
            QTRY_VERIFY2(inView(), qPrintable(QStringLiteral("line %1").arg(i + 1)));
        }
        QVERIFY(area->verticalScrollBar()->value() > 0); // the last ones were below the fold
    }

    // Two category chips, one with a long name, in the application's look:
    // each label whole and each chip inside the main card, on a common
    // screen's width and on a small one's.
    void categoryChipsShowTheirWholeNames_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1366") << 1366;
        QTest::newRow("1024") << 1024;
    }
    void categoryChipsShowTheirWholeNames()
    {
        QFETCH(int, width);
        const AppliedTheme look(false);
        open({}, width);
        feed({});
        OrderNewPageState &s = page->state();
        s.applyCategories({Json{{"id", 41}, {"name", "Bebidas"}}, Json{{"id", 42}, {"name", "Cuidado personal"}}});
        s.setSelectedCategories({41, 42});
        SaleMainCard *card = page->mainCard();
        QTRY_COMPARE(card->categoryChips().size(), 2);
        QTRY_VERIFY(card->categoryChips().last()->isVisible());
        QCoreApplication::processEvents();
        const QRect inside = at(card);
        for (QPushButton *chip : card->categoryChips()) {
            const QString name = chip->text();
            QVERIFY2(chip->width() >= chip->sizeHint().width(),
                     qPrintable(QStringLiteral("%1: %2 of %3").arg(name).arg(chip->width()).arg(chip->sizeHint().width())));
            QVERIFY2(chip->height() >= chip->sizeHint().height(), qPrintable(name));
            QVERIFY2(inside.contains(at(chip)), qPrintable(name));
        }
        QCOMPARE(card->categoryChips().last()->text(), QStringLiteral("Cuidado personal"));
    }

    // With a category filter on, a code of another category names the filter.
    void aCodeOutsideTheCategoryFilterNamesIt()
    {
        OrderNewPage *sale = openOnNavigator();
        QVERIFY(sale);
        POS::cPosID = 1;
        OrderNewPageState &s = sale->state();
        const Json scanned = fx.fake->records("M_Product")[4];
        const auto scannedCategory = json::referenceId(scanned.value("M_Product_Category_ID", Json()));
        std::optional<qint64> other;
        for (const Json &c : s.productCategories())
            if (json::integer(c, "id") != scannedCategory)
                other = json::integer(c, "id");
        QVERIFY(other);
        s.setSelectedCategories({*other});
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY(sale->mainCard()->productField()->lineEdit()->hasFocus() && !s.isRefreshingProducts());
        const QString code = json::text(scanned, "UPC");
        scan(code);
        QTRY_COMPARE_WITH_TIMEOUT(
            toastTexts(), QStringList({tx("productNoMatchInCategories").arg(code, s.categoryName(*other))}), 20000);
        QVERIFY(toastTexts().first().contains(s.categoryName(*other)));
        QCOMPARE(s.invoiceLines().size(), 1);
    }

    // A cart locked while its order may have been sent refuses each change
    // with the same warning: three refusals in a row show it once.
    void refusalsOnALockedCartShowOneToast()
    {
        OrderNewPage *sale = openOnNavigator();
        QVERIFY(sale);
        POS::cPosID = 1;
        OrderNewPageState &s = sale->state();
        s.markPossiblySent(completionfx::lostNow(s.orderInput()));
        QVERIFY(s.isCartLocked());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        SaleLineList *list = sale->mainCard()->lineList();
        QTRY_VERIFY(list->count() == 1 && list->isVisible());
        QTest::mouseClick(list, Qt::LeftButton, {}, list->partRect(0, SaleLineList::DeletePart).center());
        QTest::mouseClick(sale->paymentsCard()->row(fx.tenderId("Efectivo"))->fill, Qt::LeftButton);
        scan(json::text(fx.fake->records("M_Product")[4], "UPC"));
        const QStringList one{tx("saleLockedWhileSent")};
        QTRY_COMPARE(toastTexts(), one);
        QTest::qWait(200); // a late refusal would stand over it now
        QCOMPARE(toastTexts(), one);
        QCOMPARE(s.invoiceLines().size(), 1);
    }

    // The line editor's tax is the one the sale books: a line at 7 %
    // edited to 10 %, and a new line at 10 % (no terminal, so the editor
    // opens for the scanned product), carry 10 % on the screen, in the
    // order the server received and on the printed ticket.
    void theLineEditorsTaxIsBookedAndPrinted_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("edited line") << true;
        QTest::newRow("new line without a terminal") << false;
    }
    void theLineEditorsTaxIsBookedAndPrinted()
    {
        QFETCH(bool, edit);
        auto recording = std::make_unique<RecordingPrintService>();
        RecordingPrintService *printer = recording.get();
        PrintService::setInstance(std::move(recording));
        OrderNewPage *sale = openOnNavigator();
        QVERIFY(sale);
        POS::cPosID = edit ? std::optional<qint64>(1) : std::nullopt;
        OrderNewPageState &s = sale->state();
        s.setLines({});
        const qint64 tax7 = fx.taxId("ITBMS 7%");
        const qint64 tax10 = fx.taxId("ITBMS 10%");
        // A product taxed at 7 %.
        const qint64 category7 = fx.idByName("C_TaxCategory", "ITBMS 7%");
        Json product;
        for (const Json &p : fx.fake->records("M_Product"))
            if (json::referenceId(p.value("C_TaxCategory_ID", Json())) == category7) {
                product = p;
                break;
            }
        QVERIFY(product.is_object());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        SaleMainCard *card = sale->mainCard();
        QTRY_VERIFY(card->productField()->lineEdit()->hasFocus());
        scan(json::text(product, "UPC"));
        SaleLineList *list = card->lineList();
        if (edit) {
            QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, 20000);
            QCOMPARE(json::integer(s.invoiceLines()[0], "C_Tax_ID"), tax7);
            QTest::mouseClick(list, Qt::LeftButton, {}, list->cardRect(0).bottomLeft() + QPoint(30, -8));
        }
        LineEditorDialog *editor = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((editor = window->findChild<LineEditorDialog *>()) && editor->isVisible(), 20000);
        QCOMPARE(editor->taxId(), Json(tax7));
        QString entry10;
        for (const Json &t : s.taxes())
            if (json::integer(t, "id") == tax10)
                entry10 = editor->taxDropdown()->textOf(t);
        steps::pickByKeyboard(editor->taxDropdown(), entry10);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(editor->taxDropdown()->shownText(), entry10);
        QTest::mouseClick(editor->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(ModalOverlay::openOn(window.get()).isEmpty());
        QCOMPARE(s.invoiceLines().size(), 1);
        const Json line = s.invoiceLines()[0];
        QCOMPARE(json::integer(line, "C_Tax_ID"), tax10);
        QTRY_COMPARE(list->count(), 1);
        QVERIFY2(list->line(0).amount.endsWith(QStringLiteral("+ 10.0%")), qPrintable(list->line(0).amount));

        // Paid to the cent with "$" on the card row, processed, printed.
        QTest::mouseClick(sale->paymentsCard()->row(fx.tenderId("Tarjeta"))->fill, Qt::LeftButton);
        QTRY_VERIFY(s.isFormValid());
        fx.fake->server().clearRequests();
        QTest::mouseClick(sale->summaryCard()->processButton(), Qt::LeftButton);
        const QPointer<QuestionCard> confirm = completionfx::nextQuestion(window.get());
        QVERIFY(confirm);
        QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
        QuestionCard *print = completionfx::nextQuestion(window.get(), confirm);
        QVERIFY(print);
        QTest::mouseClick(print->yesButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(printer->jobs.size(), 1, 20000);
        const QList<FakeRequest> posts = fx.requestsTo("POST", "/api/v1/windows/sales-order");
        QCOMPARE(posts.size(), 1);
        const Json orderLines = posts[0].json()["order-line"];
        QCOMPARE(orderLines.size(), size_t(1));
        QCOMPARE(orderLines[0]["C_Tax_ID"]["id"], Json(tax10));
        const double price = sale::numberOf(line["price"]).value_or(0);
        const QString ticket = pdfinspect::text(printer->jobs[0].pdf).simplified();
        const QString tax = QStringLiteral("ITBMS: B/.") + sale::moneyText(sale::r2(price * 0.10));
        QVERIFY2(ticket.contains(tax), qPrintable(tax + QStringLiteral(" in ") + ticket));
    }

    // The sale screen destroyed while a card of its completion stands over
    // it (the confirm question after Process, the change, the print
    // question), released on its own or with its window. The card goes with
    // it and calls nothing of the screen on its way (the sanitizer build
    // tells a call into its destroyed part), and the sale goes no further:
    // nothing is sent at the question, the order is booked once at the other
    // two, and nothing is printed.
    void aCompletionCardGoesWithItsScreen_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("road");
        for (const char *card : {"confirm question", "change", "print question"})
            for (const char *road : {"screen deleted", "window deleted"})
                QTest::addRow("%s, %s", card, road) << card << road;
    }
    void aCompletionCardGoesWithItsScreen()
    {
        QFETCH(QString, card);
        QFETCH(QString, road);
        const QString ordersPath = QStringLiteral("/api/v1/windows/sales-order");
        auto recording = std::make_unique<RecordingPrintService>();
        RecordingPrintService *printer = recording.get();
        PrintService::setInstance(std::move(recording));
        QPointer<OrderNewPage> sale = openOnNavigator();
        QVERIFY(sale);
        OrderNewPageState &s = sale->state();
        // 5.35 paid with 10.00 in cash: a change to give.
        s.onPaymentTyped(fx.tenderId("Efectivo"), QStringLiteral("10.00"));
        QVERIFY(s.isFormValid());
        QTest::mouseClick(sale->summaryCard()->processButton(), Qt::LeftButton);
        QPointer<QuestionCard> confirm = completionfx::nextQuestion(window.get());
        QVERIFY(confirm);
        if (card != QLatin1String("confirm question")) {
            QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
            ChangeCard *change = completionfx::nextDialog<ChangeCard>(window.get());
            QVERIFY(change);
            if (card == QLatin1String("print question")) {
                QTest::mouseClick(change->closeButton(), Qt::LeftButton);
                QVERIFY(completionfx::nextQuestion(window.get(), confirm));
            }
        }
        const int sent = card == QLatin1String("confirm question") ? 0 : 1;
        QCOMPARE(fx.countTo("POST", ordersPath), sent);

        if (road == QLatin1String("screen deleted")) {
            delete sale.data();
            QVERIFY(ModalOverlay::openOn(window.get()).isEmpty());
            QTRY_VERIFY(window->findChildren<ModalOverlay *>().isEmpty());
        } else {
            window.reset();
        }
        QCOMPARE(fx.countTo("POST", ordersPath), sent);
        QVERIFY(printer->jobs.isEmpty());
    }

    // The retiree's field is read-only and out of the keyboard's way: Tab
    // and clicks pass it by, and typed digits change nothing; its "%"
    // button applies the discount.
    void retireeFieldTakesNoKeys()
    {
        discountTerminal(true);
        open();
        feed({cartLine(1, 10, 1, kTax7)});
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        const SalePaymentsCard::Row *retire = page->paymentsCard()->row(kRetire);
        QVERIFY(retire && retire->percent);
        QLineEdit *field = retire->field->lineEdit();
        QVERIFY(field->isReadOnly());

        // Tab from the product field through the lines: the first stop on
        // the payments card is the button.
        QWidget *at = page->mainCard()->productField()->lineEdit();
        at->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(at->hasFocus());
        for (int step = 0; step < 12 && !page->paymentsCard()->isAncestorOf(at); ++step) {
            QTest::keyClick(at, Qt::Key_Tab);
            at = QApplication::focusWidget();
            QVERIFY(at);
        }
        QCOMPARE(at, static_cast<QWidget *>(retire->percent));

        QTest::mouseClick(field, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(retire->percent));
        QTest::keyClicks(QApplication::focusWidget(), "25");
        QCOMPARE(sale::parseAmount(page->state().paymentText(kRetire)), 0.0);

        QTest::mouseClick(retire->percent, Qt::LeftButton);
        QTRY_VERIFY(sale::parseAmount(page->state().paymentText(kRetire)) > 0);
        QCOMPARE(page->state().paymentText(kRetire), sale::moneyText(page->state().retireDiscountAmount()));
        QCOMPARE(field->text(), page->state().paymentText(kRetire));
    }

    // Five codes scanned at a terminal while the server takes 300 ms for each
    // product search: each code adds its own line, in the order scanned,
    // however short the pause between codes; none runs into the next, and a
    // code no product has (or whose search fails) says so without holding up
    // the others, also when its search ended before its Return came.
    void scannedCodesEachAddTheirLine_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("unknownAt"); // -1: every code is a product's
        QTest::addColumn<bool>("searchFails"); // the unknown code's search fails
        QTest::addColumn<bool>("answeredFirst"); // its search ends before its Return
        QTest::newRow("back to back") << 0 << -1 << false << false;
        QTest::newRow("50 ms apart") << 50 << -1 << false << false;
        QTest::newRow("200 ms apart") << 200 << -1 << false << false;
        QTest::newRow("an unknown code among them") << 50 << 2 << false << false;
        QTest::newRow("a failed search among them") << 50 << 2 << true << false;
        QTest::newRow("unknown, found nothing before its Return") << 0 << 0 << false << true;
        QTest::newRow("unknown, failed before its Return") << 0 << 0 << true << true;
    }
    void scannedCodesEachAddTheirLine()
    {
        QFETCH(int, gapMs);
        QFETCH(int, unknownAt);
        QFETCH(bool, searchFails);
        QFETCH(bool, answeredFirst);
        OrderNewPage *sale = openOnNavigator();
        QVERIFY(sale);
        OrderNewPageState &s = sale->state();
        CustomSearchField *field = sale->mainCard()->productField();
        POS::cPosID = 1; // a terminal: a scanned product is a line at once
        const QString unknown = QStringLiteral("999999999999");
        fx.fake->server().routeRegex("GET", "/api/v1/models/(RV_POS_Product_Search)",
                                     [this, unknown, searchFails](const FakeRequest &r) {
                                         if (searchFails && r.query("$filter").contains(unknown))
                                             return FakeResponse::error(500, "Internal Server Error", "down");
                                         return fx.fake->genericModelsGet(r).after(300);
                                     });
        fx.fake->server().clearRequests();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY(field->lineEdit()->hasFocus());
        const int before = int(s.invoiceLines().size());
        QStringList codes;
        QList<std::optional<qint64>> expected;
        for (int i = 0; i < 5; ++i) {
            const Json p = fx.fake->records("M_Product")[3 + i];
            codes << (i == unknownAt ? unknown : json::text(p, "UPC"));
            if (i != unknownAt)
                expected << json::integer(p, "id");
        }
        for (int i = 0; i < codes.size(); ++i) {
            if (answeredFirst && i == unknownAt) {
                // The loop ran between the code's last key and its Return
                // long enough for its search to end.
                steps::ScanPace pace;
                pace.beforeReturn = [field] {
                    QTRY_VERIFY_WITH_TIMEOUT(field->listAnswersText() && field->searchGeneration() > 0, 10000);
                };
                steps::scanCode(codes[i], pace);
            } else {
                scan(codes[i]);
            }
            if (QTest::currentTestFailed())
                return;
            if (gapMs > 0)
                QTest::qWait(gapMs);
        }
        QTRY_COMPARE_WITH_TIMEOUT(int(s.invoiceLines().size()), before + int(expected.size()), 20000);
        QList<std::optional<qint64>> added;
        for (int i = before; i < s.invoiceLines().size(); ++i)
            added << sale::lineProductId(s.invoiceLines()[i]);
        QCOMPARE(added, expected);
        const QString said = tx(searchFails ? "productSearchFailed" : "productNoMatch").arg(unknown);
        if (answeredFirst) // the product read that follows may say its own failure too
            QTRY_VERIFY2(toastTexts().contains(said), qPrintable(toastTexts().join(" | ")));
        else if (unknownAt >= 0)
            QTRY_COMPARE(toastTexts(), QStringList({said}));
        else
            QCOMPARE(toastTexts(), QStringList());
        // Every search asked for one whole code, never for codes run together.
        for (const FakeRequest &r : fx.requestsTo("GET", "/api/v1/models/RV_POS_Product_Search"))
            QVERIFY2(!r.query("$filter").contains(QRegularExpression("\\d{13,}")), qPrintable(r.query("$filter")));
        QVERIFY(!field->hasCreateEntry());
        QVERIFY(field->lineEdit()->hasFocus());
        QCOMPARE(field->text(), QString());
    }

    // A renewed sign-in (a 401, or a token past its reuse limit) loads the
    // terminal again while a scan's product read runs: the read that ends
    // before the terminal has answered still adds its line. Here the role's
    // first warehouse is not the terminal's, so a terminal blanked meanwhile
    // would look like another catalogue to the read.
    void aScanAddsItsLineWhileTheSignInIsRenewed()
    {
        OrderNewPage *sale = openOnNavigator();
        QVERIFY(sale);
        OrderNewPageState &s = sale->state();
        CustomSearchField *field = sale->mainCard()->productField();
        POS::cPosID = DemoShop::kPosId;
        Token::warehouseId = DemoShop::kOtherWarehouseId;
        const QString search = QStringLiteral("/api/v1/models/RV_POS_Product_Search");
        const QString terminal = QStringLiteral("/api/v1/models/C_POS");
        FakeServer &server = fx.fake->server();
        server.holdAnswers("GET", search);
        server.holdAnswers("GET", terminal);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY(field->lineEdit()->hasFocus());
        const int before = int(s.invoiceLines().size());
        const Json product = fx.fake->records("M_Product")[4];
        scan(json::text(product, "UPC"));
        QTRY_COMPARE_WITH_TIMEOUT(server.heldAnswerCount(), 1, 10000);
        QCOMPARE(server.oldestHeldPath(), search);

        bool reloaded = false;
        async::spawn([](bool *done) -> QCoro::Task<> {
            const ScreenContext context;
            QCoro::Task<> load = session::_loadPOSData(context);
            co_await std::move(load);
            *done = true;
        }(&reloaded));
        QTRY_COMPARE_WITH_TIMEOUT(server.heldAnswerCount(), 2, 10000);
        QVERIFY(server.releaseOldestAnswer()); // the product, while the terminal is read
        QTRY_VERIFY_WITH_TIMEOUT(int(s.invoiceLines().size()) > before || !toastTexts().isEmpty(), 10000);
        QCOMPARE(toastTexts(), QStringList());
        QCOMPARE(sale::lineProductId(s.invoiceLines().last()), json::integer(product, "id"));
        const auto releaseAll = [&server, &reloaded] {
            while (server.releaseOldestAnswer()) {
            }
            return reloaded;
        };
        QTRY_VERIFY_WITH_TIMEOUT(releaseAll(), 20000);
        QCOMPARE(POS::warehouseID, std::optional<qint64>(DemoShop::kWarehouseId));
        QVERIFY(POS::isPOSMode);
    }

    // A first product read that fails leaves the placeholder over the product
    // field; it said so, and it is read again until the server answers: then
    // the field is there and a scan adds its line.
    void aFirstProductReadThatFailedIsReadAgain()
    {
        showNavigator(20);
        POS::cPosID = DemoShop::kPosId;
        POS::isPOSMode = true;
        auto down = std::make_shared<bool>(true);
        FakeIdempiere *fake = fx.fake.get();
        fx.fake->server().routeRegex("GET", QStringLiteral("^/api/v1/models/(RV_POS_Product_Search)$"),
                                     [down, fake](const FakeRequest &request) {
                                         if (*down)
                                             return FakeResponse::error(503, QStringLiteral("Service Unavailable"),
                                                                        QStringLiteral("down"));
                                         return fake->genericModelsGet(request);
                                     });
        auto *sale = new OrderNewPage(OrderNewPageArgs{});
        OrderNewPageState &s = sale->state();
        s.setReadRetryInterval(std::chrono::milliseconds(200));
        nav->push(sale);
        QTRY_VERIFY_WITH_TIMEOUT(toastTexts().contains(tx("productLoadError")), 20000);
        QVERIFY(sale->mainCard()->showsProductsShimmer());

        *down = false;
        QTRY_VERIFY_WITH_TIMEOUT(!s.isLoadingInitialProducts() && !s.products().isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(sale->mainCard()->showsProductsSection() && !sale->mainCard()->showsProductsShimmer(),
                                 10000);
        CustomSearchField *field = sale->mainCard()->productField();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        field->lineEdit()->setFocus();
        const int before = int(s.invoiceLines().size());
        const Json product = fx.fake->records("M_Product")[3];
        scan(json::text(product, "UPC"));
        QTRY_VERIFY_WITH_TIMEOUT(int(s.invoiceLines().size()) > before, 10000);
        QCOMPARE(sale::lineProductId(s.invoiceLines().last()), json::integer(product, "id"));
    }

    // The customer field's creation entry opens the customer screen with the
    // typed name; the created customer becomes the sale's, the cart stays.
    void customerCreatedFromTheSearchField()
    {
        OrderNewPage *sale = openOnNavigator();
        QVERIFY(sale);
        OrderNewPageState &s = sale->state();
        const QList<Json> cart = s.invoiceLines();
        CustomSearchField *field = sale->mainCard()->customerField();
        typeUnknown(field, "Zulema Quiroz", true);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(s.customerNoResults());
        QCOMPARE(field->createEntryText(), QString("Crear Customer \"Zulema Quiroz\""));
        QTest::keyClick(field->lineEdit(), Qt::Key_Down);
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);

        BPartnerNewPage *created = nullptr;
        QTRY_VERIFY((created = qobject_cast<BPartnerNewPage *>(nav->current())));
        BPartnerFormView *form = created->form();
        QCOMPARE(form->nameField()->text(), QString("Zulema Quiroz"));
        QTRY_VERIFY(!form->groupsShimmering() && !form->taxTypesShimmering());
        // The sale takes the name the customer was created with.
        auto *nameEdit = qobject_cast<QLineEdit *>(form->nameField()->editor());
        QVERIFY(nameEdit);
        nameEdit->setFocus();
        nameEdit->end(false);
        QTest::keyClicks(nameEdit, " Ruiz");
        QTest::keyClicks(form->addressField()->editor(), "Calle 5, David");
        steps::pickByKeyboard(form->groupDropdown(), "Mayoristas");
        steps::pickByKeyboard(form->taxTypeDropdown(), "RUC");
        QTRY_VERIFY(created->saveButton()->isActive());
        QTest::mouseClick(created->saveButton(), Qt::LeftButton);
        QuestionCard *question = completionfx::nextQuestion(nav);
        QVERIFY(question);
        QTest::mouseClick(question->yesButton(), Qt::LeftButton);

        QTRY_COMPARE(nav->current(), static_cast<QWidget *>(sale));
        const qint64 newId = fx.idByName("C_BPartner", "Zulema Quiroz Ruiz");
        QVERIFY(newId > 0);
        // The screen takes the result after the creation screen has closed.
        QTRY_COMPARE(s.customerId(), std::optional<qint64>(newId));
        QCOMPARE(s.customerNameText(), QString("Zulema Quiroz Ruiz"));
        QCOMPARE(field->text(), QString("Zulema Quiroz Ruiz"));
        QVERIFY(s.hasLocationBPartner());
        // The customers are searched again with the new name.
        QCOMPARE(s.lastCustomerSearchTerm(), QString("Zulema Quiroz Ruiz"));
        QTRY_VERIFY(!s.isLoadingCustomers());
        QCOMPARE(s.invoiceLines(), cart);
    }

    // The product field's creation entry opens the product screen with the
    // typed name; after the creation the field shows the new product's name
    // and the products are read again for it; the cart stays.
    void productCreatedFromTheSearchField()
    {
        OrderNewPage *sale = openOnNavigator();
        QVERIFY(sale);
        OrderNewPageState &s = sale->state();
        const QList<Json> cart = s.invoiceLines();
        CustomSearchField *field = sale->mainCard()->productField();
        typeUnknown(field, "Helado de coco", false);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(s.productNoResults());
        QCOMPARE(field->createEntryText(), QString("Crear Product \"Helado de coco\""));
        QObject watcher;
        bool reread = false;
        connect(&s, &OrderNewPageState::changed, &watcher, [&] {
            reread = reread || (s.isRefreshingProducts() && s.productQueryText() == QLatin1String("Helado de coco 1L"));
        });
        QTest::keyClick(field->lineEdit(), Qt::Key_Down);
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);

        ProductNewPage *created = nullptr;
        QTRY_VERIFY((created = qobject_cast<ProductNewPage *>(nav->current())));
        QCOMPARE(created->nameField()->text(), QString("Helado de coco"));
        QTRY_VERIFY(created->taxDropdown()->isVisible());
        // The field takes the name the product was created with.
        QWidget *nameEdit = created->nameField()->editor();
        nameEdit->setFocus();
        QTest::keyClick(nameEdit, Qt::Key_End);
        QTest::keyClicks(nameEdit, " 1L");
        QCOMPARE(created->nameField()->text(), QString("Helado de coco 1L"));
        steps::pickByKeyboard(created->typeDropdown(), "Servicio");
        QLineEdit *categoryEdit = created->categoryField()->lineEdit();
        categoryEdit->setFocus();
        QTest::keyClicks(categoryEdit, "Bebidas");
        QTRY_VERIFY(created->categoryField()->suggestionCount() > 0);
        QTest::keyClick(categoryEdit, Qt::Key_Down);
        QTest::keyClick(categoryEdit, Qt::Key_Return);
        steps::pickByKeyboard(created->taxDropdown(), "ITBMS 7%");
        QTest::keyClicks(created->priceField()->editor(), "2.75");
        QTRY_VERIFY(created->saveButton()->isActive());
        QVERIFY(!reread);
        QTest::mouseClick(created->saveButton(), Qt::LeftButton);
        QuestionCard *question = completionfx::nextQuestion(nav);
        QVERIFY(question);
        QTest::mouseClick(question->yesButton(), Qt::LeftButton);

        QTRY_COMPARE(nav->current(), static_cast<QWidget *>(sale));
        QCOMPARE(fx.requestsTo("POST", "/api/v1/models/M_Product").last().json()["Name"], Json("Helado de coco 1L"));
        QTRY_COMPARE(field->text(), QString("Helado de coco 1L"));
        QTRY_VERIFY(reread);
        QTRY_VERIFY(!s.isRefreshingProducts());
        QCOMPARE(s.invoiceLines(), cart);
    }
};

QUENFOLD_TEST_MAIN(TestOrderNewPage)
#include "tst_order_new_page.moc"
