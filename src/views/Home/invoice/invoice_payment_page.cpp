/*
 * Draws the screen where a cashier picks a customer, chooses open invoices, spreads money over
 * payment methods and runs the payment. The data lives in one InvoicePaymentPageState; widgets
 * send clicks and typed text to it, and its changed signal leads to refresh, which redraws the
 * areas from it. Loads run as spawned coroutines and start only after the first show. Areas that
 * hold input are rebuilt only when needed, so typing keeps its focus. _processPayments drives the
 * end of the flow: question, batch, optional receipt, reset, toast.
 */
#include "views/Home/invoice/invoice_payment_page.h"

#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/json_read.h"
#include "shared/app/navigator.h"
#include "shared/app/frame_callbacks.h"
#include "shared/app/navigator.h"
#include "shared/current_log_message.h"
#include "shared/format/money_text.h"
#include "shared/localization/localization.h"
#include "shared/session_bound_outcome.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/printing_road.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/button_loading.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/custom_container.h"
#include "shared/widgets/custom_search_field.h"
#include "shared/widgets/logo_pill.h"
#include "shared/widgets/question_dialog.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/widget_theme.h"
#include "shared/icons/icon.h"
#include "shared/widgets/page_frame.h"
#include "views/Home/invoice/invoice_payment_batch.h"
#include "views/Home/invoice/invoice_payment_dialog.h"
#include "views/Home/invoice/invoice_payment_print_generator.h"
#include "views/Home/invoice/invoice_payment_widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Used for the body margins and the grid spacing alike, and placeBoxes counts on that same value
// when it works out how many boxes fit in a row.
constexpr int kGap = 16;

// A range of 0 to 0 puts QProgressBar in its indeterminate mode, so it shows activity without
// claiming any progress.
QProgressBar *busyBar(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    return bar;
}

// Puts `fresh` in place of the holder's present content; the old one goes
// later, since a button inside it may be the one whose press got us here.
void replaceContent(QWidget *holder, QWidget *fresh)
{
    // The cast is unchecked, so only widgets made by holder(), which carry a QVBoxLayout, may be
    // passed in.
    auto *layout = static_cast<QVBoxLayout *>(holder->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // deleteLater acts only once control is back in the event loop, so the old widget is
            // hidden at once to keep it from showing beside the new one.
            old->hide();
            old->deleteLater();
        }
        // takeAt hands the layout item over to the caller, and deleting the item does not delete
        // the widget it wraps; both need their own release.
        delete item;
    }
    fresh->setParent(holder);
    layout->addWidget(fresh);
    // setParent leaves a widget hidden, so it has to be shown explicitly when the page is already
    // on screen.
    fresh->show();
}

// Makes an empty, marginless slot whose position in its column stays fixed while replaceContent
// swaps what is inside.
QWidget *holder(QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    return w;
}

// Keeps the translation key on the label as a property, so the language callback in the
// constructor can find such labels and translate them again without a member for each.
QLabel *boxTitle(const QString &key, QWidget *parent)
{
    auto *title = invoiceText(tx(key), 12, QFont::Bold, parent);
    title->setProperty("textKey", key);
    return title;
}

// Never returns an empty text: _processPayments takes an empty failure string to mean that
// printing went well, so an error without a description must still yield words.
QString failureText(std::exception_ptr error)
{
    const QString text = async::describe(error);
    return text.isEmpty() ? QStringLiteral("error desconocido") : text;
}

} // namespace

// Delegates to the other constructor with the server source, so both ways of creating the page
// share one setup.
InvoicePaymentPage::InvoicePaymentPage(QWidget *parent)
    : InvoicePaymentPage(InvoicePaymentSource::server(), parent)
{}

// The order matters: the state gets its screen context and dialog callback before anything can use
// them, the frame exists before buildBoxes and refreshTitle touch it, and the boxes exist before
// the first refresh fills them.
InvoicePaymentPage::InvoicePaymentPage(InvoicePaymentSource source, QWidget *parent)
    : QWidget(parent)
    , m_state(new InvoicePaymentPageState(std::move(source), this))
{
    setObjectName(QStringLiteral("invoicePaymentPage"));
    MenuDrawer::markScreen(this, DrawerAction::invoicePayment);
    // It leads with the drawer's menu and has no back: what lies beneath it
    // can never be shown again.
    Navigator::declareNeverClosesOntoBeneath(this);
    m_state->setContext(ScreenContext(this));
    // The callback may run, or resume after an await, when the page is already gone. QPointer
    // turns null in that case, while a plain pointer would dangle.
    QPointer<InvoicePaymentPage> self(this);
    // The state decides when an amount is needed, while the dialog itself belongs to the view. An
    // empty result means no amount was given, which is also the answer once the page no longer
    // exists.
    m_state->setInvoiceDialog(
        [self](Json invoice, std::optional<double> initial) -> QCoro::Task<std::optional<double>> {
            if (!self)
                co_return std::nullopt;
            const std::optional<double> amount = co_await showInvoicePaymentDialog(self, invoice, initial);
            co_return amount;
        });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new PageFrame(this, PageFrame::Leading::menu, this);
    m_frame->setBarGap(-1);
    m_frame->addAction(new LogoPill(m_frame));
    layout->addWidget(m_frame);
    buildBoxes();
    refreshTitle();

    // Every state change takes the same full refresh; the rebuild methods decide for themselves
    // how much work that means.
    connect(m_state, &InvoicePaymentPageState::changed, this, &InvoicePaymentPage::refresh);
    connect(m_state, &InvoicePaymentPageState::customerFocusReleased, this, [this] {
        if (m_customerField)
            m_customerField->lineEdit()->clearFocus();
    });
    followThemeAndLanguage(this, [this] {
        refreshTitle();
        // Every text and colour is drawn again.
        m_sellerKey.clear();
        m_invoiceKey.clear();
        for (QLabel *title : findChildren<QLabel *>())
            if (title->property("textKey").isValid())
                title->setText(tx(title->property("textKey").toString()));
        m_customerField->setLabel(tx(QStringLiteral("customer")));
        // Raised here although nothing is loading: the flag is what gets rebuildPaymentArea past
        // its early return. Typed amounts survive, because the new fields are filled from the
        // state.
        m_paymentAreaBuiltLoading = true;
        refresh();
    });
    refresh();
}

// The title is rich text, so the user name and the translated words are HTML-escaped. Both go in
// through a single two-argument arg call, which replaces in one pass: a user name containing "%3"
// is therefore not taken for a placeholder. With no user name set, that part stays blank.
void InvoicePaymentPage::refreshTitle()
{
    const int size = width() >= kNarrowBelow ? 14 : 12;
    const QString user = tx(QStringLiteral("user")) + QStringLiteral(": ") + UserData::name.value_or(QString());
    m_frame->setTitle(QStringLiteral("<div style=\"font-size:%1px; font-weight:300;\">%2</div><div>%3</div>")
                          .arg(size)
                          .arg(user.toHtmlEscaped(), tx(QStringLiteral("invoicePayment")).toHtmlEscaped()));
}

// Qt sends a show event each time the page becomes visible again. m_started lets only the first
// one start the loads, so coming back does not fetch everything anew.
void InvoicePaymentPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // The three loads start together after the first frame; none waits.
    QPointer<InvoicePaymentPage> self(this);
    frames::afterNextFrame(this, [self] {
        if (!self)
            return;
        async::spawn(self->m_state->_loadCustomers(), QStringLiteral("InvoicePaymentPage::_loadCustomers"));
        // The page is tested again before each further load, in case starting the previous one has
        // led to its destruction.
        if (self)
            async::spawn(self->m_state->_loadPaymentMethods(),
                         QStringLiteral("InvoicePaymentPage::_loadPaymentMethods"));
        if (self)
            async::spawn(self->m_state->_loadSalesReps(), QStringLiteral("InvoicePaymentPage::_loadSalesReps"));
    });
}

// Runs once, from the constructor. It creates the parts that last as long as the page, plus empty
// holders for seller, invoices, payment methods and summary, which the rebuild methods fill later.
// It ends with placeBoxes, since until then the three boxes sit in no grid cell.
void InvoicePaymentPage::buildBoxes()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("invoicePaymentScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_body = new QWidget(scroll);
    auto *outer = new QVBoxLayout(m_body);
    outer->setContentsMargins(kGap, kGap, kGap, kGap);
    auto *centre = new QHBoxLayout;
    // Equal stretches on both sides keep the grid centred, and the stretch added below it keeps
    // the boxes at the top when the window is taller than they are.
    centre->addStretch(1);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(kGap);
    m_grid->setVerticalSpacing(kGap);
    centre->addLayout(m_grid);
    centre->addStretch(1);
    outer->addLayout(centre);
    outer->addStretch(1);
    scroll->setWidget(m_body);

    // Customer invoices: title, seller, loading bar, customer field, invoices.
    auto *customerColumn = new QWidget;
    auto *cc = new QVBoxLayout(customerColumn);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(10);
    cc->addWidget(boxTitle(QStringLiteral("customerInvoices"), customerColumn));
    m_sellerArea = holder(customerColumn);
    cc->addWidget(m_sellerArea);
    m_customerLoading = busyBar(customerColumn);
    cc->addWidget(m_customerLoading);

    m_customerFocus = new CustomSearchFieldController(this);
    // Created without a parent and handed to the search field as its end button. The page keeps
    // the pointer because syncFields changes its icon, tooltip and enabled state.
    m_customerTrailing = new QToolButton;
    m_customerTrailing->setObjectName(QStringLiteral("customerTrailingButton"));
    m_customerTrailing->setAutoRaise(true);
    m_customerTrailing->setFocusPolicy(Qt::StrongFocus);
    // One button with two jobs, told apart by the state: with a customer selected it clears the
    // selection, otherwise it loads the customers again. syncFields picks the matching icon by the
    // same test.
    connect(m_customerTrailing, &QToolButton::clicked, this, [this] {
        if (m_state->processing())
            return;
        if (m_state->selectedCustomerId())
            m_state->_clearCustomerSelection();
        else
            async::spawn(m_state->_loadCustomers(), QStringLiteral("InvoicePaymentPage::_loadCustomers"));
    });
    CustomSearchFieldOptions options;
    options.secondKey = QStringLiteral("TaxID");
    options.hintTerm = QStringLiteral("Cédula");
    options.focusController = m_customerFocus;
    options.endButton = m_customerTrailing;
    QPointer<InvoicePaymentPage> self(this);
    // These callbacks are stored in the field's options, so each goes through the QPointer and
    // does nothing once the page is gone.
    options.onSelected = [self](const Json &customer) {
        if (self)
            async::spawn(self->m_state->_selectCustomer(customer),
                         QStringLiteral("InvoicePaymentPage::_selectCustomer"));
    };
    options.remoteSearch = [self](const QString &text) -> QCoro::Task<std::vector<Json>> {
        std::vector<Json> none;
        if (!self)
            co_return none;
        std::vector<Json> found = co_await self->m_state->_searchCustomers(text);
        co_return found;
    };
    options.onSubmit = [self](const QString &) {
        if (self)
            async::spawn(self->m_state->_loadCustomers(), QStringLiteral("InvoicePaymentPage::_loadCustomers"));
    };
    // The state holds the text of record. Passing on each edit keeps it equal to the field, so
    // syncFields finds no difference and does not overwrite what is being typed.
    options.onChanged = [self](const QString &text) {
        if (self)
            self->m_state->setCustomerText(text);
    };
    m_customerField = new CustomSearchField({}, tx(QStringLiteral("customer")), options, customerColumn);
    m_customerField->setObjectName(QStringLiteral("customerField"));
    cc->addWidget(m_customerField);
    m_invoiceArea = holder(customerColumn);
    cc->addWidget(m_invoiceArea);
    m_customerBox = new CustomContainer(customerColumn, CustomContainer::Options{360, 16, 0});
    m_customerBox->setObjectName(QStringLiteral("customerInvoicesBox"));

    // Payment methods.
    auto *paymentColumn = new QWidget;
    auto *pc = new QVBoxLayout(paymentColumn);
    pc->setContentsMargins(0, 0, 0, 0);
    pc->setSpacing(10);
    pc->addWidget(boxTitle(QStringLiteral("paymentMethods"), paymentColumn));
    m_paymentArea = holder(paymentColumn);
    pc->addWidget(m_paymentArea);
    m_paymentBox = new CustomContainer(paymentColumn, CustomContainer::Options{320, 16, 0});
    m_paymentBox->setObjectName(QStringLiteral("paymentMethodsBox"));

    // Summary.
    auto *summaryColumn = new QWidget;
    auto *sc = new QVBoxLayout(summaryColumn);
    sc->setContentsMargins(0, 0, 0, 0);
    sc->setSpacing(10);
    auto *summaryTitle = boxTitle(QStringLiteral("summary"), summaryColumn);
    summaryTitle->setAlignment(Qt::AlignCenter);
    sc->addWidget(summaryTitle);
    m_summaryArea = holder(summaryColumn);
    sc->addWidget(m_summaryArea);
    m_summaryBox = new CustomContainer(summaryColumn, CustomContainer::Options{360, 16, 0});
    m_summaryBox->setObjectName(QStringLiteral("summaryBox"));

    // The grid belongs to m_body's layout, so the boxes are made children of m_body before
    // placeBoxes adds them to it.
    for (QWidget *box : {m_customerBox, m_paymentBox, m_summaryBox})
        box->setParent(m_body);
    m_frame->setBareBody(scroll);
    placeBoxes();
}

// Picks the largest number of columns, from three down to one, whose boxes and gaps fit. At width
// 1200, 1160 is available and three boxes need at most 360 + 360 + 360 + 32 = 1112, so they share
// a row. At width 900, 860 is available: three need at least 1072, two at most 736, so the summary
// box drops to row 1, column 0.
void InvoicePaymentPage::placeBoxes()
{
    // Takes off both side margins and a further 8 pixels. The floor of 200 keeps the box width
    // sensible while the window is tiny or has no real size yet.
    const int available = qMax(200, width() - 2 * kGap - 8);
    const int paymentWidth = width() >= kNarrowBelow ? 320 : 360;
    const int widths[] = {360, paymentWidth, 360};
    int columns = 3;
    // Stops at one column without checking that it fits; the qMin below then narrows the boxes to
    // the space there is.
    while (columns > 1) {
        int needed = (columns - 1) * kGap;
        for (int i = 0; i < columns; ++i)
            needed += widths[i];
        if (needed <= available)
            break;
        --columns;
    }
    QWidget *boxes[] = {m_customerBox, m_paymentBox, m_summaryBox};
    // All boxes leave the grid before any is added again, so no cell keeps an entry from the
    // former column count. On the first call none is in the grid yet, and removeWidget then does
    // nothing.
    for (int i = 0; i < 3; ++i) {
        boxes[i]->setFixedWidth(qMin(widths[i], available));
        m_grid->removeWidget(boxes[i]);
    }
    for (int i = 0; i < 3; ++i)
        m_grid->addWidget(boxes[i], i / columns, i % columns, Qt::AlignTop | Qt::AlignHCenter);
    m_columns = columns;
}

// Both calls depend on the width: the column count, and the title's font size, which switches at
// kNarrowBelow.
void InvoicePaymentPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBoxes();
    refreshTitle();
}

// The rebuilds come first, because they may replace widgets and the pointers to them. syncFields
// then writes into the fields that now exist, and fixTabOrder links those same widgets; running
// either earlier would reach widgets about to be deleted.
void InvoicePaymentPage::refresh()
{
    m_customerLoading->setVisible(m_state->loadingCustomers());
    rebuildSellerArea();
    rebuildInvoiceArea();
    rebuildPaymentArea();
    rebuildSummary();
    syncFields();
    fixTabOrder();
}

// Collects the focusable widgets present right now and links each to the one before it. Pointers
// the rebuild methods have set to null are left out, so those methods must reset them whenever
// they drop the widget.
void InvoicePaymentPage::fixTabOrder()
{
    // Areas are built again as they change, so creation order is no guide:
    // Tab follows the boxes from left to right, top to bottom.
    QList<QWidget *> chain;
    if (m_seller)
        chain << m_seller;
    if (m_salesRepRefresh)
        chain << m_salesRepRefresh;
    chain << m_customerField->lineEdit() << m_customerTrailing;
    chain << m_invoiceEntries;
    if (m_invoiceReload)
        chain << m_invoiceReload;
    for (const Json &method : m_state->paymentMethods()) {
        const qint64 id = json::integerIdOf(method).value_or(0);
        // QHash and QMap style lookups give null for a method that has no row, for instance while
        // the methods are loading, and such a method is skipped.
        if (TextfieldTheme *field = m_amountFields.value(id))
            chain << field->editor();
        if (QToolButton *fill = m_fillButtons.value(id))
            chain << fill;
    }
    for (SelectedInvoiceCard *card : m_cards)
        chain << card->editButton() << card->removeButton();
    if (m_process)
        chain << m_process;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// Brings lasting widgets in line with the state without rebuilding them. Text is written only
// where it differs, since setting it on every refresh would disturb the cursor of whoever is
// typing. While a batch is processing, the inputs are locked.
void InvoicePaymentPage::syncFields()
{
    const bool locked = m_state->processing();
    if (m_customerField->text() != m_state->customerText())
        m_customerField->setText(m_state->customerText());
    m_customerField->setEnabledInput(!locked);
    const bool selected = m_state->selectedCustomerId().has_value();
    const QColor iconColor = WidgetTheme::current().bodyText;
    m_customerTrailing->setIcon(selected ? icons::icon(QStringLiteral("close"), iconColor, 20)
                                         : icons::icon(QStringLiteral("search"), iconColor, 20));
    m_customerTrailing->setToolTip(tx(selected ? QStringLiteral("close") : QStringLiteral("refresh")));
    // Only clearing a selected customer is blocked here; without a selection the button stays
    // enabled during processing, and its click handler returns early instead.
    m_customerTrailing->setEnabled(!(selected && locked));
    for (auto it = m_amountFields.cbegin(); it != m_amountFields.cend(); ++it) {
        const QString text = m_state->amountText(it.key());
        if (it.value()->text() != text) {
            it.value()->setText(text);
            // The text differs when the state, not the keyboard, changed it, as fillWithRemaining
            // may do. The cursor is put at the end so that typing carries on after the new amount.
            if (QLineEdit *line = it.value()->lineEdit())
                line->setCursorPosition(int(text.size()));
        }
        it.value()->setReadOnly(locked);
    }
    for (QToolButton *fill : m_fillButtons)
        fill->setEnabled(!locked);
}

// Shows a busy bar, a warning with a refresh button, or the dropdown. The key joins the mode and
// the number of sellers, such as "list3"; while it stays the same the widgets are kept, and only
// the selected value and the enabled state are updated at the end.
void InvoicePaymentPage::rebuildSellerArea()
{
    const InvoicePaymentPageState &s = *m_state;
    // An empty list that is not loading counts as an error, so the cashier gets a refresh button
    // and not an empty dropdown.
    const QString mode = s.loadingSalesReps()
        ? QStringLiteral("loading")
        : (s.salesReps().isEmpty() ? QStringLiteral("error") : QStringLiteral("list"));
    const QString key = mode + QString::number(s.salesReps().size());
    if (key != m_sellerKey) {
        m_sellerKey = key;
        // Both pointers refer to content that is about to be replaced. They are reset first, and
        // only the branch that creates a widget sets its pointer again.
        m_seller = nullptr;
        m_salesRepRefresh = nullptr;
        if (mode == QStringLiteral("loading")) {
            replaceContent(m_sellerArea, busyBar(nullptr));
        } else if (mode == QStringLiteral("error")) {
            auto *w = new QWidget;
            auto *column = new QVBoxLayout(w);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(new InlineWarning(tx(QStringLiteral("salesRepLoadError")), w));
            auto *refresh = new QPushButton(tx(QStringLiteral("refresh")), w);
            refresh->setObjectName(QStringLiteral("salesRepRefresh"));
            refresh->setProperty("flat", true);
            connect(refresh, &QPushButton::clicked, this, [this] {
                if (!m_state->processing())
                    async::spawn(m_state->_loadSalesReps(), QStringLiteral("InvoicePaymentPage::_loadSalesReps"));
            });
            column->addWidget(refresh, 0, Qt::AlignRight);
            m_salesRepRefresh = refresh;
            replaceContent(m_sellerArea, w);
        } else {
            std::vector<Json> items(s.salesReps().begin(), s.salesReps().end());
            SearchableDropdown::Options options;
            options.showSearchBox = false;
            QPointer<InvoicePaymentPage> self(this);
            m_seller = new SearchableDropdown(
                items, Json(), tx(QStringLiteral("seller")),
                [self](const Json &value) {
                    if (!self)
                        return;
                    // The dropdown hands back a JSON value, which may be an integer or a numeric
                    // string. Any other kind leaves the id empty, which tells the state that no
                    // seller is chosen.
                    std::optional<qint64> id;
                    if (value.is_number_integer())
                        id = value.get<qint64>();
                    else if (value.is_string())
                        id = QString::fromStdString(value.get<std::string>()).toLongLong();
                    self->m_state->chooseSalesRep(id);
                },
                options);
            m_seller->setObjectName(QStringLiteral("sellerDropdown"));
            replaceContent(m_sellerArea, m_seller);
        }
    }
    if (m_salesRepRefresh)
        m_salesRepRefresh->setEnabled(!s.processing());
    if (m_seller) {
        // No chosen seller becomes a null JSON value, the same value the dropdown is created with.
        // Comparing first avoids setting a selection that is already in place.
        const Json selected = s.selectedSalesRepId() ? Json(*s.selectedSalesRepId()) : Json();
        if (m_seller->selectedValue() != selected)
            m_seller->setSelectedValue(selected);
        m_seller->setDropdownEnabled(!s.processing());
    }
}

// Joins everything that decides the look of this area into a key and stops if it matches the last
// one. Customer 7 with invoices 11 and 12, of which 12 is chosen, and no flag or error set gives
// "7|0||0|0|0|11,12,|12,". Whatever else the area is made to show has to enter the key too, or it
// will not be redrawn when it changes.
void InvoicePaymentPage::rebuildInvoiceArea()
{
    const InvoicePaymentPageState &s = *m_state;
    // The area is built again only when what it shows changed.
    QString key = QString::number(s.selectedCustomerId().value_or(-1)) + QLatin1Char('|')
        + QString::number(s.loadingInvoices()) + QLatin1Char('|') + s.invoiceLoadError().value_or(QString())
        + QLatin1Char('|') + QString::number(s.processing()) + QLatin1Char('|')
        + QString::number(s.hasInvoicesInOtherOrganizations()) + QLatin1Char('|')
        + QString::number(s.possiblySentSettlesAt().has_value()) + QLatin1Char('|');
    for (const Json &invoice : s.invoices())
        key += QString::number(json::integerIdOf(invoice).value_or(0)) + QLatin1Char(',');
    key += QLatin1Char('|');
    for (const Json &chosen : s.selectedInvoices())
        key += QString::number(json::integerIdOf(chosen).value_or(0)) + QLatin1Char(',');
    if (key == m_invoiceKey)
        return;
    m_invoiceKey = key;
    // Reset ahead of the early returns below, so that no branch leaves fixTabOrder with pointers
    // to entries that are being deleted.
    m_invoiceEntries.clear();
    m_invoiceReload = nullptr;
    m_otherOrganizationsNote = nullptr;
    const WidgetTheme &theme = WidgetTheme::current();
    const QColor muted = invoiceMutedColor();

    // The cases are tested in order of precedence: no customer, loading, load error, no invoices,
    // then the list. Each of the first four fills the area and returns.
    if (!s.selectedCustomerId()) {
        replaceContent(m_invoiceArea,
                       new EmptyState(icons::icon(QStringLiteral("person_search"), muted, 48),
                                      tx(QStringLiteral("selectCustomerForInvoices"))));
        return;
    }
    if (s.loadingInvoices()) {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        auto *bar = busyBar(w);
        bar->setObjectName(QStringLiteral("invoicesLoading"));
        column->addWidget(bar);
        replaceContent(m_invoiceArea, w);
        return;
    }
    if (s.invoiceLoadError()) {
        auto *reload
            = new QPushButton(icons::icon(QStringLiteral("refresh"), theme.primary, 18), tx(QStringLiteral("refresh")));
        reload->setObjectName(QStringLiteral("invoiceReload"));
        reload->setProperty("flat", true);
        connect(reload, &QPushButton::clicked, this, [this] {
            async::spawn(m_state->reloadInvoices(), QStringLiteral("InvoicePaymentPage::reloadInvoices"));
        });
        m_invoiceReload = reload;
        replaceContent(m_invoiceArea,
                       new EmptyState(icons::icon(QStringLiteral("error"), muted, 48), *s.invoiceLoadError(), reload));
        return;
    }
    if (s.invoices().isEmpty()) {
        replaceContent(m_invoiceArea,
                       withInvoiceNotes(new EmptyState(icons::icon(QStringLiteral("receipt"), muted, 48),
                                                       tx(QStringLiteral("noCompletedInvoices")))));
        return;
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("invoiceList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(430);
    auto *list = new QWidget(scroll);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(8);
    for (const Json &invoice : s.invoices()) {
        const std::optional<qint64> id = json::integerIdOf(invoice);
        // An invoice without a readable id can never be marked as chosen, because the selection is
        // looked up by id.
        const bool chosen = id && s.selectedInvoice(*id);
        auto *entry = new OpenInvoiceEntry(invoice, chosen, list);
        entry->setEnabled(!s.processing());
        // The click handler keeps its own copy of the invoice, since the state's list may have
        // been replaced by the time the entry is pressed.
        const Json record = invoice;
        connect(entry, &QPushButton::clicked, this, [this, record] {
            if (!m_state->processing())
                async::spawn(m_state->_showInvoiceDialog(record),
                             QStringLiteral("InvoicePaymentPage::_showInvoiceDialog"));
        });
        column->addWidget(entry);
        m_invoiceEntries.append(entry);
    }
    column->addStretch();
    scroll->setWidget(list);
    // Gives the list its natural height plus 4 pixels, up to the maximum of 430. Contents 200 high
    // get 204 and need no scrolling; contents 600 high get 430 and scroll.
    scroll->setMinimumHeight(qMin(430, list->sizeHint().height() + 4));
    replaceContent(m_invoiceArea, withInvoiceNotes(scroll));
}

// Returns the given widget untouched when there is nothing to add. Otherwise it wraps that widget
// in a new one, which takes it over as a child, so the caller must place the returned widget and
// not the one it passed in.
QWidget *InvoicePaymentPage::withInvoiceNotes(QWidget *invoices)
{
    const InvoicePaymentPageState &s = *m_state;
    const bool elsewhere = s.hasInvoicesInOtherOrganizations();
    const bool awaiting = s.possiblySentSettlesAt().has_value();
    if (!elsewhere && !awaiting)
        return invoices;
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(invoices);
    if (elsewhere) {
        auto *note = invoiceText(tx(QStringLiteral("invoicesInOtherOrganizations")), 9, QFont::Normal, w,
                                 invoiceMutedColor());
        note->setObjectName(QStringLiteral("otherOrganizationsNote"));
        m_otherOrganizationsNote = note;
        column->addWidget(note);
    }
    if (awaiting) {
        // Reading the invoices again is what lets Process run once the
        // server has had its time.
        auto *reload = new QPushButton(icons::icon(QStringLiteral("refresh"), WidgetTheme::current().primary, 18),
                                       tx(QStringLiteral("refresh")), w);
        reload->setObjectName(QStringLiteral("invoiceReload"));
        reload->setProperty("flat", true);
        reload->setEnabled(!s.processing());
        connect(reload, &QPushButton::clicked, this, [this] {
            if (!m_state->processing())
                async::spawn(m_state->reloadInvoices(), QStringLiteral("InvoicePaymentPage::reloadInvoices"));
        });
        m_invoiceReload = reload;
        column->addWidget(reload, 0, Qt::AlignRight);
    }
    // The notes stay right under the list, whatever height the box gets.
    column->addStretch(1);
    return w;
}

// Builds the fields once per load. While loading it shows a bar and raises
// m_paymentAreaBuiltLoading; the first refresh after loading sees the flag, builds the rows and
// lowers it, and later refreshes return at once. Rebuilding on every change would take the focus
// from the field being typed in.
void InvoicePaymentPage::rebuildPaymentArea()
{
    const InvoicePaymentPageState &s = *m_state;
    if (!m_paymentAreaBuiltLoading && !s.loadingPaymentMethods())
        return; // the fields stay; syncFields keeps them current
    // Emptied before the old rows go, because syncFields and fixTabOrder walk these maps and would
    // otherwise reach deleted fields.
    m_amountFields.clear();
    m_fillButtons.clear();
    if (s.loadingPaymentMethods()) {
        auto *bar = busyBar(nullptr);
        bar->setObjectName(QStringLiteral("paymentMethodsLoading"));
        replaceContent(m_paymentArea, bar);
        m_paymentAreaBuiltLoading = true;
        return;
    }
    m_paymentAreaBuiltLoading = false;
    if (s.paymentMethods().isEmpty()) {
        replaceContent(m_paymentArea,
                       new EmptyState(icons::icon(QStringLiteral("payments"), invoiceMutedColor(), 48),
                                      tx(QStringLiteral("noPaymentMethods"))));
        return;
    }
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QColor iconColor = WidgetTheme::current().primary;
    QPointer<InvoicePaymentPage> self(this);
    for (const Json &method : s.paymentMethods()) {
        // The amounts in the state and both widget maps are keyed by method id, so a method
        // without one gets no row.
        const std::optional<qint64> id = json::integerIdOf(method);
        if (!id)
            continue;
        const qint64 methodId = *id;
        auto *row = new QHBoxLayout;
        TextfieldOptions options;
        options.inputType = InputType::Decimal;
        options.maxLines = 1;
        // Digits, point and comma only.
        options.inputFormatters = {new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")))};
        // The validator limits the characters, not their arrangement: "1.,2" passes. The text goes
        // to the state exactly as typed, under this method's id.
        options.onChanged = [self, methodId](const QString &text) {
            if (self)
                self->m_state->setAmountText(methodId, text);
        };
        auto *field = new TextfieldTheme(json::text(method, "name"), options, w);
        field->setObjectName(QStringLiteral("amountField"));
        field->setText(s.amountText(methodId));
        row->addWidget(field, 1);
        auto *fill = new QToolButton(w);
        fill->setObjectName(QStringLiteral("fillWithRemaining"));
        fill->setToolTip(tx(QStringLiteral("fillWithRemaining")));
        fill->setIcon(icons::icon(QStringLiteral("attach_money"), iconColor, 22));
        fill->setIconSize(QSize(22, 22));
        fill->setAutoRaise(true);
        fill->setFocusPolicy(Qt::StrongFocus);
        connect(fill, &QToolButton::clicked, this, [this, methodId] { m_state->fillWithRemaining(methodId); });
        row->addWidget(fill);
        column->addLayout(row);
        m_amountFields.insert(methodId, field);
        m_fillButtons.insert(methodId, fill);
    }
    replaceContent(m_paymentArea, w);
}

// Built anew on every refresh without a key, as it holds no text input. Its member pointers are
// reset first and then set again only for the parts this pass creates.
void InvoicePaymentPage::rebuildSummary()
{
    const InvoicePaymentPageState &s = *m_state;
    m_cards.clear();
    m_process = nullptr;
    m_warning = nullptr;
    m_summaryRows.clear();
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    if (s.selectedInvoices().isEmpty()) {
        column->addWidget(new EmptyState(icons::icon(QStringLiteral("playlist_add"), invoiceMutedColor(), 48),
                                         tx(QStringLiteral("noSelectedInvoices")), nullptr, w));
    } else {
        for (const Json &chosen : s.selectedInvoices()) {
            const qint64 id = json::integerIdOf(chosen).value_or(0);
            // The edit handler works on a copy of the chosen record and the remove handler on its
            // id alone, so neither depends on the state's list staying as it is now.
            const Json record = chosen;
            auto *card = new SelectedInvoiceCard(
                chosen,
                [this, record] {
                    async::spawn(m_state->_showInvoiceDialog(record),
                                 QStringLiteral("InvoicePaymentPage::_showInvoiceDialog"));
                },
                [this, id] { m_state->removeSelectedInvoice(id); }, !s.processing(), w);
            m_cards.append(card);
            column->addWidget(card);
        }
        auto *line = new QFrame(w);
        line->setFrameShape(QFrame::HLine);
        column->addWidget(line);
    }

    const double allocated = s._allocatedValue();
    const double paid = s._paymentValue();
    m_summaryRows = {
        {tx(QStringLiteral("selectedInvoices")), QString::number(s.selectedInvoices().size())},
        {tx(QStringLiteral("selectedInvoiceValue")), invoiceScreenMoney(s._selectedValue())},
        {tx(QStringLiteral("allocatedPayment")), invoiceScreenMoney(allocated)},
        {tx(QStringLiteral("paymentMethodTotal")), invoiceScreenMoney(paid)},
        {tx(QStringLiteral("paymentDifference")), invoiceScreenMoney(allocated - paid)},
    };
    // Index 4 is the difference row, the only one passed true here. Adding or reordering rows
    // above means changing this index as well.
    for (int i = 0; i < m_summaryRows.size(); ++i)
        column->addWidget(new InfoRow(m_summaryRows[i].first, m_summaryRows[i].second, i == 4, std::nullopt, w));
    column->addWidget(new PaymentStatusBlock(s._historicalPaidValue(), s._outstandingDebtValue(),
                                             s._historicalPaymentProgress(), false, false, w));
    if (const QString warning = s.warningText(); !warning.isEmpty()) {
        m_warning = new InlineWarning(warning, w);
        column->addWidget(m_warning);
    }
    m_progressShown = s.processing();
    // During a batch the progress widget takes the button's place and m_process stays null, so
    // there is no button to press a second time and the tab order leaves it out.
    if (s.processing()) {
        auto *progress = new ButtonLoading(true, w);
        progress->setObjectName(QStringLiteral("processProgress"));
        column->addWidget(progress);
    } else {
        QPointer<InvoicePaymentPage> self(this);
        m_process = new ButtonPrimary(
            tx(QStringLiteral("process")),
            [self] {
                if (self)
                    async::spawn(self->_processPayments(), QStringLiteral("InvoicePaymentPage::_processPayments"));
            },
            w);
        m_process->setObjectName(QStringLiteral("processButton"));
        m_process->setButtonEnabled(s._canProcessPayments());
        column->addWidget(m_process);
    }
    replaceContent(m_summaryArea, w);
}

// Gives the text of the warning now on screen, or an empty string when the last rebuild of the
// summary showed none.
QString InvoicePaymentPage::warningShown() const { return m_warning ? m_warning->message() : QString(); }

// Shared by the PDF and the ticket paths, so a receipt has the same name in both: document number
// 1001 gives "Recibo_Pago_1001.pdf".
QString InvoicePaymentPage::receiptFileName(const InvoicePaymentReceipt &receipt)
{
    return QStringLiteral("Recibo_Pago_") + receipt.displayDocumentNo() + QStringLiteral(".pdf");
}

// Runs in a fixed order: check, question, batch, receipt, reset, message. The page can be
// destroyed during any of the awaits, so self is tested after each one before a member is touched.
QCoro::Task<> InvoicePaymentPage::_processPayments()
{
    if (!m_state->_canProcessPayments())
        co_return;
    QPointer<InvoicePaymentPage> self(this);
    Question confirm;
    confirm.title = tx(QStringLiteral("process"));
    confirm.text = tx(QStringLiteral("confirmProcessInvoicePayments"));
    confirm.noText = tx(QStringLiteral("cancel"));
    confirm.yesText = tx(QStringLiteral("confirm"));
    const bool yes = co_await askQuestion(this, confirm);
    if (!self || !yes)
        co_return;
    // The page left meanwhile (the drawer took the cashier elsewhere) lives
    // on, hidden, until the batch has said how it ended, over whatever
    // screen is then shown.
    const ScreenWork paying(this);
    // Taken before the batch starts, so that the later checks refer to the session in which the
    // payment was begun and not to one opened while it ran.
    const SessionBoundOutcome told = SessionBoundOutcome::ofSignedIn();
    // A press that got through while the question was open starts nothing:
    // the state refuses it.
    const std::optional<invoicepay::InvoicePaymentBatchResult> result = co_await m_state->processPayments();
    if (!self || !result)
        co_return;
    // A result without a receipt ends here too, since everything below needs one. The state is not
    // reset on this path, and an empty message is replaced so that the toast has something to say.
    if (!result->success || !result->receipt) {
        QString message = result->message;
        if (message.isEmpty()) {
            message = QStringLiteral("Error");
        }
        told.tell([&] { ToastMessage::show(this, message, ToastType::failure); });
        co_return;
    }

    const InvoicePaymentReceipt receipt = *result->receipt;
    // Signed out or another role chosen meanwhile: nothing is asked over the
    // screens of the next session.
    std::optional<bool> print;
    if (told.sessionLasts())
        print = co_await _confirmPrintReceipt();
    if (!self)
        co_return;
    if (print.value_or(false)) {
        // A printing error must not look like a failed payment, because the payment is already
        // made. It is caught here, reported with words that say so, and the flow goes on to the
        // reset.
        QString failure;
        try {
            co_await _printReceipt(receipt);
        } catch (...) {
            failure = failureText(std::current_exception());
        }
        if (!self)
            co_return;
        if (!failure.isEmpty()) {
            const QString shown
                = QStringLiteral("El pago fue completado, pero no se pudo imprimir el recibo: ") + failure;
            told.tell([&] { ToastMessage::show(this, shown, ToastType::failure); });
        }
    }
    // Reached whether the receipt was printed, declined or failed to print, because in each case
    // the payment itself has gone through.
    m_state->resetAfterPayment();
    told.tell([&] { ToastMessage::show(this, tx(QStringLiteral("invoicePaymentsCreated")), ToastType::success); });
}

// Always returns a value, true for yes and false otherwise. The empty case exists only in the
// caller, when the question is not asked at all.
QCoro::Task<std::optional<bool>> InvoicePaymentPage::_confirmPrintReceipt()
{
    Question question;
    question.title = QStringLiteral("Confirmar impresión");
    question.text = QStringLiteral("¿Desea imprimir el recibo de pago a facturas?");
    question.noText = tx(QStringLiteral("no"));
    question.yesText = tx(QStringLiteral("yes"));
    question.icon = icons::icon(QStringLiteral("print"), WidgetTheme::current().primary, 48);
    const bool yes = co_await askQuestion(this, question);
    std::optional<bool> answer = yes;
    co_return answer;
}

// The two modes treat errors differently. Outside point-of-sale mode an exception reaches
// _processPayments, which reports it; in point-of-sale mode failures are absorbed here after a
// second try. The receipt is taken by value so that the coroutine owns it across its awaits.
QCoro::Task<> InvoicePaymentPage::_printReceipt(InvoicePaymentReceipt receipt)
{
    const QString name = receiptFileName(receipt);
    if (!POS::isPOSMode) {
        QByteArray page = co_await generateInvoicePaymentReceipt(receipt);
        // An empty page means nothing was generated; throwing turns that into the same reported
        // failure as any other printing error.
        if (page.isEmpty())
            throw std::runtime_error("no se pudo generar el recibo");
        co_await _openInvoicePaymentPrintDialog(receipt, page);
        co_return;
    }
    // Point-of-sale mode: the roll ticket on the printer; no printer, a
    // failed job or "not printed" sends the same bytes to the save dialog.
    bool shareAgain = false;
    try {
        const QByteArray roll = co_await generateInvoicePaymentPOSTicket(receipt);
        if (roll.isEmpty())
            throw std::runtime_error("no se pudo generar el recibo");
        const PrintingRoadOutcome outcome = co_await printOrShare(roll, name, name);
        // Tries again only if nothing was printed or shared and the share step left a message.
        // Ending with neither and no message is accepted as it is, with no second dialog.
        shareAgain = !outcome.printed && !outcome.shared && !outcome.share.message.isEmpty();
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the handler only raises the flag
        // and the second try runs after it.
        shareAgain = true;
    }
    if (!shareAgain)
        co_return;
    // One more try straight to the save dialog; its failure stays here.
    try {
        // The ticket is generated afresh, because the first one was local to the block above and
        // may never have been completed.
        const QByteArray roll = co_await generateInvoicePaymentPOSTicket(receipt);
        if (!roll.isEmpty())
            co_await ShareService::instance().shareFile(roll, name);
    } catch (...) {}
}

// Both arguments are held by value, so the bytes stay alive in the coroutine while the print
// dialog is open.
QCoro::Task<> InvoicePaymentPage::_openInvoicePaymentPrintDialog(InvoicePaymentReceipt receipt, QByteArray bytes)
{
    const QString name = receiptFileName(receipt);
    // What the dialog reports is not looked at: closing it is no failure.
    co_await PrintService::instance().printPdfWithDialog(bytes, name);
}
