/*
 * Shows the seller, the customer and the products with the cart lines, and reports what the
 * cashier does as signals. It only reads OrderNewPageState: the owner acts on the signals, and the
 * changed state reaches the widgets through refresh(), which has to be called for it to show.
 * refresh() refills a list only when its content changed, and rebuildLines() rewrites only the
 * cart lines whose revision moved. A second path runs beside it for the keyboard: closed lists and
 * scanned codes are led to the product field, at once through takeKeysToProductField() or later
 * through a pending request that refresh() tries again.
 */
#include "views/Home/order/sale/sale_main_card.h"

#include "API/pos.h"
#include "platform/async.h"
#include "shared/localization/localization.h"
#include "shared/widgets/themed_icon.h"
#include "shared/widgets/custom_search_field.h"
#include "shared/widgets/eliding_label.h"
#include "shared/widgets/scan_catcher.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/settled_layouts.h"
#include "shared/widgets/widget_theme.h"
#include "shared/widgets/wrapping_row_layout.h"
#include "theme/app_themes.h"
#include "views/Home/order/sale/order_new_page_state.h"
#include "views/Home/order/sale/product_picker_logic.h"
#include "views/Home/order/sale/sale_line_list.h"
#include "views/Home/order/sale/sale_money.h"
#include "views/Home/order/sale/shimmer_field.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

QProgressBar *thinProgress(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    // An empty range makes the bar a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(3);
    return bar;
}

QToolButton *iconButton(const QString &icon, const QString &tooltip, QWidget *parent,
                        const ThemeTint &tint = primaryTint)
{
    return iconToolButton(icon, tooltip, parent, tint);
}

// A JSON number as the record holds it: 2 -> "2", 2.5 -> "2.5".
QString numberAsStored(const Json &value)
{
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number() || value.is_string())
        return value.is_string() ? QString::fromStdString(value.get<std::string>())
                                 : QString::fromUtf8(json::dump(value));
    // Null, booleans, arrays and objects give an empty text.
    return QString();
}

// The products area's cross-fade: the card's colour laid over the child
// that comes in, thinning from full to none. It looks as fading the child in
// over the card does, but repaints only what is in view: an opacity effect
// draws the whole child (every cart line) again whenever a line changes.
class FadeCover : public QWidget
{
public:
    // Lies over its parent `over`, starts fading at once and deletes itself at the end, so the
    // creator has nothing to clean up after a full fade.
    explicit FadeCover(QWidget *over)
        : QWidget(over)
    {
        // Clicks go through to the child below while the cover is still fading.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(over->rect());
        // No layout manages the cover, so it has to follow its parent's size itself, through
        // eventFilter().
        over->installEventFilter(this);
        auto *fade = new QVariantAnimation(this);
        fade->setDuration(400);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_cover = v.toReal();
            update();
        });
        // Deleted later rather than here: the signal comes from an animation that is the cover's
        // own child.
        connect(fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
        raise();
        show();
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        // Only the exposed part is filled, with the card colour as opaque as the animation's last
        // value: half way through it is 0.5.
        p.fillRect(event->rect(), withOpacity(WidgetTheme::current().card, m_cover));
    }

private:
    qreal m_cover = 1;
};

// A short key for a list's content: the hash of all records written out one after the other, then
// the count, so three records end in ":3". The order of the records counts too. ShownList, the
// chips and the lines compare these keys instead of whole lists.
QString keyOf(const QList<Json> &list)
{
    QByteArray bytes;
    for (const Json &j : list)
        bytes += json::dump(j);
    return QString::number(qHash(bytes)) + QLatin1Char(':') + QString::number(list.size());
}

} // namespace

// ---- Customer box ------------------------------------------------------------------

CustomerBox::CustomerBox(QWidget *parent)
    : QFrame(parent)
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("customerBox"));
    m_fade->setDuration(300);
    // m_strength is the one value paintEvent() draws from: 0 paints nothing, 1 the full frame.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_strength = v.toReal();
        update();
    });
}

void CustomerBox::setMissing(bool missing)
{
    // refresh() calls this each time; without this test every refresh would start the fade again.
    if (missing == m_missing)
        return;
    m_missing = missing;
    m_fade->stop();
    // Starts from the strength on screen, not from an end: a customer picked when the frame has
    // reached 0.4 fades it from 0.4 to 0 without a jump.
    m_fade->setStartValue(m_strength);
    m_fade->setEndValue(missing ? 1.0 : 0.0);
    m_fade->start();
}

void CustomerBox::paintEvent(QPaintEvent *)
{
    if (m_strength <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half the pen's width of 1.5, so that the whole stroke lies inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    QColor tint(Qt::red);
    // The fill stays faint beside the frame: 2 percent at full strength, 1 percent at half.
    tint.setAlphaF(0.02 * m_strength);
    p.fillPath(path, tint);
    QColor frame(Qt::red);
    frame.setAlphaF(m_strength);
    p.setPen(QPen(frame, 1.5));
    p.drawPath(path);
}

// ---- Main card ---------------------------------------------------------------------------

SaleMainCard::SaleMainCard(const OrderNewPageState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("saleMainCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    SearchableDropdown::Options sellerOptions;
    // A code scanned into the open list belongs to the products.
    sellerOptions.handsOverScans = true;
    m_seller = new SearchableDropdown(
        {}, Json(), tx(QStringLiteral("seller")), [this](const Json &item) { emit sellerPicked(item); }, sellerOptions,
        this);
    m_seller->setFocusPolicy(Qt::StrongFocus);
    // A closed seller list hands the keyboard back to the product field.
    connect(m_seller, &SearchableDropdown::menuClosed, this, &SaleMainCard::keysBackAfterList);
    // Handled like the codes from the customer field and its button: all end in takeScannedCode().
    connect(m_seller, &SearchableDropdown::scanned, this, &SaleMainCard::takeScannedCode);
    layout->addWidget(m_seller);

    m_customerProgress = thinProgress(this);
    layout->addWidget(m_customerProgress);

    m_customerBox = new CustomerBox(this);
    auto *boxLayout = new QVBoxLayout(m_customerBox);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    auto *customerRow = new QHBoxLayout;
    m_customerFocus = new CustomSearchFieldController(this);
    CustomSearchFieldOptions customerOptions;
    customerOptions.secondKey = QStringLiteral("TaxID");
    customerOptions.offerCreate = false; // set by refresh()
    customerOptions.highlightFirst = true;
    customerOptions.focusController = m_customerFocus;
    // These callbacks only pass the event on as a signal. The card changes nothing itself; the
    // outcome comes back through the state.
    customerOptions.onSelected = [this](const Json &record) { emit customerPicked(record); };
    customerOptions.onCreate = [this](const QString &typed) { emit customerCreateRequested(typed); };
    customerOptions.onSubmit = [this](const QString &typed) { emit customerSearchRequested(typed); };
    customerOptions.onChanged = [this](const QString &text) { emit customerTextEdited(text); };
    // The cashier's scan after removing the customer is a product's.
    customerOptions.onScannedAway = [this](const QString &code) { takeScannedCode(code); };
    // The view is returned without a parent, so whoever asks for it has to own it. Its labels
    // belong to the view and go with it.
    customerOptions.itemView = [](const Json &record) -> QWidget * {
        auto *view = new QWidget;
        auto *v = new QVBoxLayout(view);
        v->setContentsMargins(8, 4, 8, 4);
        v->setSpacing(0);
        v->addWidget(new ElidingLabel(json::text(record, "name"), view));
        const QString taxId = json::text(record, "TaxID");
        if (!taxId.isEmpty()) {
            auto *t = new ElidingLabel(taxId, view);
            t->setFont(AppTheme::font(8));
            v->addWidget(t);
        }
        return view;
    };
    m_customerField = new CustomSearchField({}, tx(QStringLiteral("customer")), customerOptions, m_customerBox);
    // Lets eventFilter() see the keyboard leave the field.
    m_customerField->lineEdit()->installEventFilter(this);
    customerRow->addWidget(m_customerField, 1);
    m_customerButton = iconButton(QStringLiteral("search"), tx(QStringLiteral("refresh")), m_customerBox);
    // One button with two jobs: with a customer chosen it removes them, without one it searches
    // for the typed text. The test is the one refresh() uses for the icon and tooltip, and the two
    // have to stay the same.
    connect(m_customerButton, &QToolButton::clicked, this, [this] {
        if (m_state->customerId())
            emit customerRemoveRequested();
        else
            emit customerSearchRequested(m_customerField->text());
    });
    customerRow->addWidget(m_customerButton);
    // A scan right after a press on it reaches the button, which has the
    // keys until the field takes them: the code is a product's too.
    connect(new ScanCatcher(m_customerButton), &ScanCatcher::scanned, this, &SaleMainCard::takeScannedCode);
    boxLayout->addLayout(customerRow);
    m_warning = new QLabel(m_customerBox);
    m_warning->setObjectName(QStringLiteral("customerWarning"));
    m_warning->setWordWrap(true);
    m_warning->setFont(AppTheme::font(9, QFont::Bold));
    const auto paintWarning = [this] {
        m_warning->setStyleSheet(QStringLiteral("color: %1;").arg(WidgetTheme::current().error.name()));
    };
    paintWarning();
    // The colour is written into the label's style sheet, so a theme change has to write it again.
    // With the label as context the connection ends when the label does.
    connect(&WidgetThemeNotifier::instance(), &WidgetThemeNotifier::changed, m_warning, paintWarning);
    m_warningIcon = new QLabel(m_customerBox);
    setThemedIcon(m_warningIcon, QStringLiteral("warning"), errorTint, 16);
    auto *warningRow = new QHBoxLayout;
    warningRow->setSpacing(6);
    warningRow->addWidget(m_warningIcon, 0, Qt::AlignTop);
    warningRow->addWidget(m_warning, 1);
    boxLayout->addLayout(warningRow);
    layout->addWidget(m_customerBox);

    // Products area: placeholder or products section.
    m_area = new QStackedWidget(this);
    m_placeholder = new QFrame(m_area);
    m_placeholder->setObjectName(QStringLiteral("productsPlaceholder"));
    // Selected by object name: a plain QFrame rule would also put the border around the labels
    // inside, since QLabel is a QFrame.
    m_placeholder->setStyleSheet(
        QStringLiteral("QFrame#productsPlaceholder { border: 1px solid rgba(128,128,128,60); border-radius: 12px; }"));
    auto *ph = new QVBoxLayout(m_placeholder);
    auto *cart = new QLabel(m_placeholder);
    cart->setObjectName(QStringLiteral("placeholderIcon"));
    cart->setAlignment(Qt::AlignCenter);
    setThemedIcon(
        cart, QStringLiteral("shopping_cart"), [](const WidgetTheme &t) { return withOpacity(t.onSurface, 0.6); }, 40);
    auto *phText = new QLabel(m_placeholder);
    phText->setObjectName(QStringLiteral("placeholderText"));
    phText->setAlignment(Qt::AlignCenter);
    phText->setWordWrap(true);
    ph->addWidget(cart);
    ph->addWidget(phText);
    // The order of adding fixes the indexes refresh() passes to switchArea(): 0 is the
    // placeholder, 1 the products section.
    m_area->addWidget(m_placeholder);

    m_section = new QStackedWidget(m_area);
    // The shimmer has to be added first: refresh() and showsProductsShimmer() take index 0 for
    // loading and 1 for the products.
    m_section->addWidget(new ShimmerField(m_section));
    auto *products = new QWidget(m_section);
    auto *pl = new QVBoxLayout(products);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(8);
    m_categoriesRow = new QWidget(products);
    auto *cr = new QHBoxLayout(m_categoriesRow);
    cr->setContentsMargins(0, 0, 0, 0);
    m_categories = new QPushButton(tx(QStringLiteral("categories")), m_categoriesRow);
    m_categories->setObjectName(QStringLiteral("categoriesButton"));
    setThemedIcon(
        m_categories, QStringLiteral("category"), [](const WidgetTheme &t) { return t.onPrimary; }, 18);
    connect(m_categories, &QPushButton::clicked, this, &SaleMainCard::categoriesRequested);
    m_multi = iconButton(QStringLiteral("grid_view"), QStringLiteral("Selección Múltiple"), m_categoriesRow);
    m_multi->setObjectName(QStringLiteral("multiSelectButton"));
    connect(m_multi, &QToolButton::clicked, this, &SaleMainCard::multiSelectRequested);
    cr->addWidget(m_categories);
    cr->addStretch();
    cr->addWidget(m_multi);
    pl->addWidget(m_categoriesRow);
    m_chipsBox = new QWidget(products);
    // Chips wrap onto more rows rather than squeeze their names.
    new WrappingRowLayout(m_chipsBox, 6);
    pl->addWidget(m_chipsBox);
    m_productProgress = thinProgress(products);
    pl->addWidget(m_productProgress);
    auto *productRow = new QHBoxLayout;
    m_productFocus = new CustomSearchFieldController(this);
    CustomSearchFieldOptions productOptions;
    productOptions.secondKey = QStringLiteral("upc");
    productOptions.hintTerm = QStringLiteral("UPC, SKU");
    productOptions.offerCreate = false; // once a product read found nothing
    productOptions.highlightFirst = true;
    // A scanner's codes each add their line, in the order scanned.
    productOptions.queueSubmissions = true;
    // A key the cashier typed before a scan does not spoil its code.
    productOptions.scansStandAlone = true;
    productOptions.onUnmatched = [this](const QString &code, bool searchFailed) {
        emit productNotFound(code, searchFailed);
    };
    productOptions.focusController = m_productFocus;
    productOptions.itemView = &SaleMainCard::productSuggestionView;
    productOptions.onSelected = [this](const Json &record) { emit productPicked(record); };
    productOptions.onCreate = [this](const QString &typed) { emit productCreateRequested(typed); };
    // Unlike the customer's search, this signal carries no text; edits of the text are reported
    // through productTextEdited().
    productOptions.onSubmit = [this](const QString &) { emit productSearchRequested(); };
    productOptions.onChanged = [this](const QString &text) { emit productTextEdited(text); };
    // The search is a coroutine that can outlive the widgets, so it holds guarded pointers, which
    // turn null when the state or the card is destroyed, instead of a plain `this`.
    QPointer<const OrderNewPageState> statePtr(state);
    QPointer<SaleMainCard> self(this);
    productOptions.remoteSearch = [statePtr, self](const QString &text) -> QCoro::Task<std::vector<Json>> {
        std::vector<Json> out;
        if (!statePtr || !self)
            co_return out;
        const QString needle = text.trimmed().toLower();
        // Counted after trimming: " abc " has 3 characters and filters the loaded products by name
        // or upc, "abcd" goes to the search below. An empty text is contained in every name, so it
        // lists all loaded products.
        if (needle.size() < 4) {
            // Short texts filter what is loaded.
            for (const Json &p : statePtr->products()) {
                const QString name = json::text(p, "name").toLower();
                const QString upc = json::text(p, "upc").toLower();
                if (name.contains(needle) || upc.contains(needle))
                    out.push_back(p);
            }
            co_return out;
        }
        // Until a search has been set, longer texts get no suggestions from here.
        if (!self->m_suggestionSearch)
            co_return out;
        // A local copy lives as long as the suspended coroutine, whatever happens to the member
        // meanwhile. After the wait neither the card nor the state is touched, as both may be
        // gone. The search gets the text as typed, not the trimmed lower-case one.
        const SuggestionSearch search = self->m_suggestionSearch;
        const QList<Json> found = co_await search(text);
        out.assign(found.begin(), found.end());
        co_return out;
    };
    m_productField = new CustomSearchField({}, tx(QStringLiteral("product")), productOptions, products);
    productRow->addWidget(m_productField, 1);
    m_productRefresh = iconButton(QStringLiteral("search"), tx(QStringLiteral("refresh")), products);
    connect(m_productRefresh, &QToolButton::clicked, this, &SaleMainCard::productSearchRequested);
    productRow->addWidget(m_productRefresh);
    pl->addLayout(productRow);
    m_linesHeading = new QLabel(products);
    m_linesHeading->setFont(AppTheme::font(11, QFont::DemiBold));
    pl->addWidget(m_linesHeading);
    m_lineList = new SaleLineList(products);
    connect(m_lineList, &SaleLineList::lineTapped, this, &SaleMainCard::lineTapped);
    connect(m_lineList, &SaleLineList::deleteRequested, this, &SaleMainCard::lineDeleteRequested);
    connect(m_lineList, &SaleLineList::updatePriceRequested, this, &SaleMainCard::linePriceUpdateRequested);
    // The last line deleted from the keyboard: the next scan goes to the products.
    connect(m_lineList, &SaleLineList::emptiedWithKeys, this, &SaleMainCard::takeKeysToProductField);
    pl->addWidget(m_lineList);
    m_section->addWidget(products);
    m_area->addWidget(m_section);
    layout->addWidget(m_area);

    connect(state, &OrderNewPageState::focusProductSearchRequested, this, &SaleMainCard::focusProductField);
    connect(state, &OrderNewPageState::focusCustomerSearchRequested, this, [this] { m_customerFocus->requestFocus(); });
    // The field writes a picked name itself after the pick handler started:
    // the emptying comes after that write.
    connect(state, &OrderNewPageState::productQueryRewritten, this, [this] {
        // The line is in the cart: its suggestions go with the text.
        m_productField->holdListClosed();
        // A code taken with Enter left the field at once: what it holds now
        // is the next code, which stays.
        if (m_productField->isAnsweringSubmission()) {
            emit productTextEdited(m_productField->text());
            return;
        }
        // With the card as context, the call is dropped if the card is destroyed before it runs.
        QTimer::singleShot(0, this, [this] {
            emit productTextEdited(QString());
            setProductText(QString());
        });
    });

    // Only the fixed widgets are chained here. Chips are created and removed by rebuildChips();
    // tabChain() gives the order with them and the line list in it.
    setTabOrder(m_seller, m_customerField->lineEdit());
    setTabOrder(m_customerField->lineEdit(), m_customerButton);
    setTabOrder(m_customerButton, m_categories);
    setTabOrder(m_categories, m_multi);
    setTabOrder(m_multi, m_productField->lineEdit());
    setTabOrder(m_productField->lineEdit(), m_productRefresh);
}

// Built anew on each call. A list kept from before a rebuildChips() may hold chips that have been
// deleted, so ask again after a refresh.
QList<QWidget *> SaleMainCard::tabChain() const
{
    // The lines are one stop: Tab walks them and their buttons inside it.
    QList<QWidget *> chain{m_seller, m_customerField->lineEdit(), m_customerButton, m_categories, m_multi};
    for (QPushButton *chip : m_chips)
        chain << chip;
    chain << m_productField->lineEdit() << m_productRefresh << m_lineList;
    return chain;
}

// If the field is hidden or disabled now, the request goes on as a pending one through
// focusProductField().
void SaleMainCard::keysBackAfterList()
{
    // At once, before a scan's first key: the list's own field would take it.
    if (!takeKeysToProductField())
        focusProductField();
}

// Moves the keyboard at once and tells whether the product field can have it: true also when it
// already had it, false when it is hidden or disabled. Unlike applyProductFocus(), it takes the
// keys even from another text field.
bool SaleMainCard::takeKeysToProductField()
{
    QLineEdit *edit = m_productField->lineEdit();
    if (!edit->isVisible() || !edit->isEnabled())
        return false;
    // The request is met; left set, a later refresh() would move the focus again.
    m_productFocusPending = false;
    if (!edit->hasFocus()) {
        m_productField->holdListClosed();
        edit->setFocus(Qt::OtherFocusReason);
        // Puts the cursor behind the text without selecting it, so the next key does not replace
        // what is there.
        edit->end(false);
    }
    return true;
}

void SaleMainCard::takeScannedCode(const QString &code)
{
    // The focus moves first, so that the keys that follow the code reach the product field too.
    // Where the field cannot take them, the code is reported with a flag that is true while the
    // placeholder stands in for the products.
    if (takeKeysToProductField())
        m_productField->takeScannedCode(code);
    else
        emit scanNotTaken(code, !showsProductsSection());
}

void SaleMainCard::focusProductField()
{
    // Remembered, since the field may not be visible yet: refresh() tries again for as long as
    // this is set.
    m_productFocusPending = true;
    applyProductFocus(false);
}

void SaleMainCard::applyProductFocus(bool deferred)
{
    // A hidden field leaves the request pending; it is cleared only below, once the field is
    // visible.
    if (!m_productFocusPending || !m_productField->isVisible())
        return;
    m_productFocusPending = false;
    if (m_productField->lineEdit()->hasFocus())
        return;
    // The conditions are tested again inside, because this may run one turn of the event loop
    // later, when the field may be hidden or the cashier may be typing elsewhere.
    const auto focus = [this] {
        QLineEdit *edit = m_productField->lineEdit();
        if (!edit->isVisible() || edit->hasFocus())
            return;
        // A cashier typing a customer or an amount keeps that field: the
        // typed text would be lost (or, in the customer field, undone).
        if (qobject_cast<QLineEdit *>(window()->focusWidget()))
            return;
        m_productField->holdListClosed();
        edit->setFocus(Qt::OtherFocusReason);
        edit->end(false);
    };
    // After the next frame (the field may just have been shown); a deferred
    // request has waited that frame already.
    if (deferred)
        focus();
    else
        QTimer::singleShot(0, this, focus);
}

bool SaleMainCard::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the customer field without a pick: it shows again the customer
    // the order carries. A move to the magnifier keeps the text it searches.
    if (watched == m_customerField->lineEdit() && event->type() == QEvent::FocusOut) {
        // Relies on Qt having moved its focus widget before it sends FocusOut. With a customer
        // chosen the button removes instead of searching, so moving to it then counts as leaving
        // the field.
        const bool toSearch = !m_state->customerId() && QApplication::focusWidget() == m_customerButton;
        if (!toSearch)
            emit customerFieldLeft();
    }
    // Only watched, not consumed: the field still handles its own FocusOut.
    return QWidget::eventFilter(watched, event);
}

void SaleMainCard::setCustomerText(const QString &text)
{
    // An equal text is not written again, so a repeated refresh() leaves the field alone.
    if (m_customerField->text() != text)
        m_customerField->setText(text);
}

void SaleMainCard::setProductText(const QString &text)
{
    if (m_productField->text() != text)
        m_productField->setText(text);
}

bool SaleMainCard::showsProductsSection() const { return m_area->currentWidget() == m_section; }

bool SaleMainCard::showsProductsShimmer() const { return showsProductsSection() && m_section->currentIndex() == 0; }

QString SaleMainCard::amountLine(const Json &line, const QList<Json> &taxes, bool withoutTaxUnknown)
{
    // A missing or null quantity counts as 1 in both the text and the sum; a missing price counts
    // as 0.
    const auto q = line.find("quantity");
    const QString quantityText = q != line.end() && !q->is_null() ? numberAsStored(*q) : QStringLiteral("1");
    const double quantity = q != line.end() && !q->is_null() ? sale::numberOf(*q).value_or(1) : 1;
    // Rounded before it is multiplied, so the amount follows from the price that is shown.
    // Quantity 3 at 2.5 gives 7.5.
    const double price = sale::r2(sale::numberOf(line.value("price", Json())).value_or(0));
    const double amount = sale::r2(quantity * price);
    // A tax id the taxes read do not hold is booked by the server at its
    // own rate: the line says so rather than "no tax".
    const bool unknown = sale::lineTaxUnknown(line, taxes) || (withoutTaxUnknown && sale::lineWithoutTax(line));
    QString tax = tx(unknown ? QStringLiteral("lineTaxUnknown") : QStringLiteral("noTax"));
    // A tax that is found replaces the wording chosen above: a rate of 19 gives "19%". One without
    // a rate, or with a null one, leaves that wording.
    if (const Json *t = sale::taxOfLine(line, taxes)) {
        const auto rate = t->find("rate");
        if (rate != t->end() && !rate->is_null())
            tax = numberAsStored(*rate) + QLatin1Char('%');
    }
    // The " + " before the tax has to stay the last one in the text: SaleLineList looks for it to
    // move the tax to a second row when the line is too narrow.
    return quantityText + QStringLiteral(" x $") + sale::moneyText(price) + QStringLiteral(" = $")
        + sale::moneyText(amount) + QStringLiteral(" + ") + tax;
}

QWidget *SaleMainCard::productSuggestionView(const Json &record)
{
    auto *view = new QWidget;
    auto *row = new QHBoxLayout(view);
    row->setContentsMargins(8, 4, 8, 4);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(new ElidingLabel(json::text(record, "name"), view));
    const QString code = json::text(record, "value");
    if (!code.isEmpty()) {
        auto *c = new QLabel(QStringLiteral("Cod: ") + code, view);
        c->setFont(AppTheme::font(8));
        c->setWordWrap(true);
        // Room for two wrapped rows and 2 pixels: a line spacing of 12 gives 26. It has to come
        // after setFont(), as it measures the font set there.
        c->setMaximumHeight(c->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(c);
    }
    if (POS::isPOSMode) {
        QString stock;
        // Loading wins over a quantity already in the record, so an old figure is not shown while
        // a new one is read. A missing or null quantity is shown as being updated, not as 0.
        if (json::boolean(record, "stockLoading"))
            stock = QStringLiteral("…");
        else if (!record.contains("QtyAvailable") || record["QtyAvailable"].is_null())
            stock = tx(QStringLiteral("updatingStock"));
        else
            stock = tx(QStringLiteral("exist")) + QStringLiteral(": ") + numberAsStored(record["QtyAvailable"]);
        auto *s = new QLabel(stock, view);
        QFont italic = AppTheme::font(8);
        italic.setItalic(true);
        s->setFont(italic);
        s->setObjectName(QStringLiteral("stockLine"));
        texts->addWidget(s);
    }
    // The stretch gives the texts all the spare width; the price keeps the width it needs.
    row->addLayout(texts, 1);
    auto *price = new QLabel(picker::plainPriceText(record), view);
    price->setObjectName(QStringLiteral("suggestionPrice"));
    price->setFont(AppTheme::font(9, QFont::Bold));
    row->addWidget(price);
    return view;
}

void SaleMainCard::switchArea(int index)
{
    // refresh() comes here every time; only a real change of page may start a fade.
    if (m_area->currentIndex() == index)
        return;
    m_area->setCurrentIndex(index);
    // A cover still fading from the previous switch is removed, so that two do not lie over the
    // area.
    if (m_fadeCover)
        m_fadeCover->deleteLater();
    m_fadeCover = new FadeCover(m_area);
}

void SaleMainCard::refresh()
{
    const OrderNewPageState &s = *m_state;
    // Items are set only when the content changed. The same pattern guards the customers and the
    // products below.
    if (m_sellers.changedTo(s.salesReps())) {
        m_seller->setItems(std::vector<Json>(s.salesReps().begin(), s.salesReps().end()));
    }
    // Without a seller a null value is passed, so that the previous choice is not kept.
    m_seller->setSelectedValue(s.salesRepID() ? Json(*s.salesRepID()) : Json());
    m_seller->setLabel(tx(QStringLiteral("seller")));
    m_customerProgress->setVisible(s.isLoadingCustomers());

    if (m_customers.changedTo(s.customers())) {
        m_customerField->setItems(std::vector<Json>(s.customers().begin(), s.customers().end()));
    }
    m_customerField->setLabel(tx(QStringLiteral("customer")));
    // A text that matches none of the customers offers their creation while
    // it is typed (Enter still asks the server first); not while the
    // customers are being read, when a match may still come.
    m_customerField->setOfferCreate(!s.isLoadingCustomers());
    // While the cashier is in the field the state does not overwrite what is being typed; after
    // that the field shows the state's name again.
    if (!m_customerField->lineEdit()->hasFocus())
        setCustomerText(s.customerNameText());
    const bool chosen = s.customerId().has_value();
    m_customerBox->setMissing(!chosen);
    setThemedIcon(m_customerButton, chosen ? QStringLiteral("close") : QStringLiteral("search"),
                  chosen ? ThemeTint(errorTint) : ThemeTint(primaryTint));
    m_customerButton->setToolTip(chosen ? QStringLiteral("Quitar cliente") : tx(QStringLiteral("refresh")));
    m_customerButton->setAccessibleName(m_customerButton->toolTip());
    // Two cases set a text: no customer, or a customer without an address. When neither holds, the
    // old text stays in the label, which is hidden below.
    if (!chosen)
        m_warning->setText(tx(QStringLiteral("selectCustomer")));
    else if (!s.hasLocationBPartner())
        m_warning->setText(tx(QStringLiteral("customerNoAddressError")));
    m_warning->setVisible(!chosen || !s.hasLocationBPartner());
    // Asks relative to the box: isVisible() would be false for as long as the screen itself is not
    // shown, and the icon would stay hidden.
    m_warningIcon->setVisible(m_warning->isVisibleTo(m_customerBox));

    m_placeholder->findChild<QLabel *>(QStringLiteral("placeholderText"))
        ->setText(tx(QStringLiteral("selectValidCustomerForProducts")));
    // The products appear only for a customer with an address; otherwise the placeholder asks for
    // a valid one.
    const bool section = chosen && s.hasLocationBPartner();
    switchArea(section ? 1 : 0);
    m_section->setCurrentIndex(s.isLoadingInitialProducts() ? 0 : 1);
    m_categoriesRow->setVisible(!s.isLoadingCategories());
    m_categories->setText(tx(QStringLiteral("categories")));
    rebuildChips();
    m_productProgress->setVisible(s.isRefreshingProducts());
    if (m_products.changedTo(s.products())) {
        m_productField->setItems(std::vector<Json>(s.products().begin(), s.products().end()));
    }
    m_productField->setLabel(tx(QStringLiteral("product")));
    // Creating a product is offered only once a read found nothing, while customers may be created
    // whenever none are being read.
    m_productField->setOfferCreate(s.productNoResults());
    m_linesHeading->setText(tx(QStringLiteral("productSummary")));
    m_linesHeading->setVisible(!s.invoiceLines().isEmpty());
    rebuildLines();
    // The products may just have become visible. This timer already waits one turn of the event
    // loop, so true tells applyProductFocus() not to wait another.
    if (m_productFocusPending)
        QTimer::singleShot(0, this, [this] { applyProductFocus(true); });
}

bool SaleMainCard::ShownList::changedTo(const QList<Json> &now)
{
    // The quick way out: the same shared buffer means the same content, with nothing to hash. It
    // works because `list` holds a reference, so a write to the state's list detaches into a
    // buffer of its own.
    if (now.isSharedWith(list))
        return false;
    // Kept even if the key turns out equal, so that the next call with this buffer takes the quick
    // way.
    list = now;
    const QString nowKey = keyOf(now);
    // A new buffer with the same records, as after reading them again, is no change.
    if (nowKey == key)
        return false;
    key = nowKey;
    return true;
}

void SaleMainCard::rebuildChips()
{
    QList<qint64> ids(m_state->selectedCategories().begin(), m_state->selectedCategories().end());
    // Sorted, so that the key and the order of the chips depend only on which categories are
    // selected, not on the order they come in.
    std::sort(ids.begin(), ids.end());
    QString key;
    for (const qint64 id : ids)
        key += QString::number(id) + QLatin1Char(',');
    // Ids 7 and 3 give "3,7,|" and then the key of the categories. These are part of it because
    // the chips' names come from them: a renamed category rebuilds the chips.
    key += QLatin1Char('|') + keyOf(m_state->productCategories());
    if (key == m_chipsKey)
        return;
    m_chipsKey = key;
    // A chip may be the sender of the click that led here.
    for (QPushButton *chip : std::as_const(m_chips)) {
        // Hidden at once, as the deletion waits for the event loop and the old chips would show
        // beside the new ones until then.
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    QLayout *layout = m_chipsBox->layout();
    // takeAt() hands over the layout item, which has to be deleted here; the chip itself is
    // deleted separately above.
    while (QLayoutItem *item = layout->takeAt(0))
        delete item;
    for (const qint64 id : ids) {
        const QString name = m_state->categoryName(id);
        auto *chip = new QPushButton(name, m_chipsBox);
        // The close mark stands after the name.
        chip->setLayoutDirection(Qt::RightToLeft);
        // A raised button: the mark in the button's text colour.
        setThemedIcon(
            chip, QStringLiteral("close"), [](const WidgetTheme &t) { return t.onPrimary; }, 16);
        chip->setObjectName(QStringLiteral("categoryChip"));
        chip->setToolTip(name);
        connect(chip, &QPushButton::clicked, this, [this, id] { emit categoryRemoveRequested(id); });
        layout->addWidget(chip);
        m_chips.append(chip);
    }
    // An empty box would still take the column's spacing.
    m_chipsBox->setVisible(!ids.isEmpty());
}

void SaleMainCard::rebuildLines()
{
    const QList<CartLine> &lines = m_state->invoiceLines();
    const int count = int(lines.size());
    const bool withoutTaxUnknown = m_state->defaultTaxMayBeMissing();
    // Everything an amount line depends on besides the line itself. None of it moves a line's
    // revision, so it needs a key of its own.
    const QString common
        = keyOf(m_state->taxes()) + Localization::instance().language() + QString::number(int(withoutTaxUnknown));
    if (common != m_linesKey) {
        // Taxes or language changed: every amount line is written again.
        m_linesKey = common;
        // With no lines held, all of them are written again below. The count before is then 0 as
        // well, so this does not scroll the list.
        m_lineList->setLines({});
    }
    // Compared place by place: equal revisions in another order are a change too.
    bool same = m_lineList->count() == count;
    for (int i = 0; same && i < count; ++i)
        same = m_lineList->line(i).revision == m_state->lineRevision(i);
    if (same)
        return;
    // Only lines whose revision moved are written again (a cashier adds one
    // line at a time to a long sale); a line that moved up or down is kept.
    QHash<quint64, int> held;
    // Finds a shown line by its revision wherever it stood. Two lines must not share a revision:
    // the later one would replace the earlier here, and both would show its texts.
    for (int i = 0; i < m_lineList->count(); ++i)
        held.insert(m_lineList->line(i).revision, i);
    // Decides the scrolling at the end: going from 4 lines to 5 with a new fifth one scrolls to
    // it, going from 0 to 5 does not, nor does a change that leaves the count at 5.
    const int before = m_lineList->count();
    bool lastIsNew = false;
    QList<SaleLineList::Line> shown;
    shown.reserve(count);
    for (int i = 0; i < count; ++i) {
        const quint64 revision = m_state->lineRevision(i);
        if (const auto found = held.constFind(revision); found != held.constEnd()) {
            shown.append(m_lineList->line(*found));
            continue;
        }
        const Json &line = lines[i];
        SaleLineList::Line l;
        l.revision = revision;
        l.name = json::text(line, "name");
        l.description = json::text(line, "Description");
        l.amount = amountLine(line, m_state->taxes(), withoutTaxUnknown);
        // Only this state fills the bar's text; in the others it stays empty and SaleLineList
        // draws no bar. A missing server price is shown as 0.
        if (sale::priceSyncState(line) == QLatin1String("changed")) {
            const double server = sale::numberOf(line.value("serverPrice", Json())).value_or(0);
            l.priceChanged = tx(QStringLiteral("serverPriceChanged")) + QStringLiteral(": $") + sale::moneyText(server);
        }
        shown.append(std::move(l));
        // Stays false when the last line was already shown, as after an insertion further up.
        lastIsNew = i == count - 1;
    }
    m_lineList->setLines(std::move(shown));
    // The grown list is laid out before the frame that draws the totals, and
    // before it is scrolled into view.
    settleLayoutsAbove(m_lineList);
    // A line added to the cart (a scan, the editor, the picker) is shown,
    // also below the fold; a cart filled at once (a resumed ticket) is not
    // scrolled.
    if (before > 0 && count > before && lastIsNew)
        m_lineList->bringIntoView(count - 1);
}
