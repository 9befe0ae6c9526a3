/*
 * Puts a sale or a credit note on screen: an app bar above a main, a payments and a summary card,
 * with one OrderNewPageState behind them all. The cards' signals go to that state or to the
 * handlers here, and the state's changed signal comes back to refresh, which redraws title and
 * cards. Handlers that ask, open a screen or wait for a read are coroutines, and check a QPointer
 * to the page before touching it after a wait. The state is made before the cards, opened at the
 * end of the constructor, told to load after the first show and closed in the destructor.
 * Throughout, the page steers the keyboard back to the product field, where a scanner's codes
 * belong.
 */
#include "views/Home/order/sale/order_new_page.h"

#include "shared/app/routes.h"
#include "API/base.h"
#include "API/pos.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "shared/app/navigator.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "shared/session_ui.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/category_filter_sheet.h"
#include "shared/widgets/custom_container.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/dialog_answer.h"
#include "shared/widgets/eliding_label.h"
#include "shared/widgets/own_text_style.h"
#include "shared/widgets/logo_pill.h"
#include "shared/widgets/question_dialog.h"
#include "shared/widgets/searchable_dropdown.h"
#include "theme/app_themes.h"
#include "views/Home/order/sale/line_editor_dialog.h"
#include "views/Home/order/sale/product_selection_popup.h"
#include "views/Home/order/sale/sale_card_flow.h"
#include "views/Home/order/sale/sale_completion.h"
#include "views/Home/order/sale/sale_line_editor.h"
#include "views/Home/order/sale/sale_main_card.h"
#include "views/Home/order/sale/sale_payments_card.h"
#include "views/Home/order/sale/sale_summary_card.h"
#include "views/Home/order/sale/sale_waiting_notice.h"
#include "views/Home/order/sale/yappy_qr_payment.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

using Page = QPointer<OrderNewPage>;

// The refusing answer is given first and the accepting one second, the same order
// confirmQrCancellation fills in by hand; the callers go on only when askQuestion returns true.
Question warningQuestion(QWidget *context, const QString &title, const QString &text)
{
    return Question{title, text, tx(QStringLiteral("no")), tx(QStringLiteral("yes")),
                    context->style()->standardIcon(QStyle::SP_MessageBoxWarning)};
}

// A creation screen's result as one map. The customer screen closes with a
// JSON map; the product screen with a variant map whose record is JSON text.
Json creationResult(const QVariant &answer)
{
    if (answer.metaType() == QMetaType::fromType<Json>())
        return answer.value<Json>();
    // Any other answer, such as the empty one of a screen that was simply closed, becomes a null
    // Json, which openCreationScreen treats as nothing created.
    if (answer.typeId() != QMetaType::QVariantMap)
        return Json();
    Json out = Json::object();
    const QVariantMap map = answer.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QVariant &value = it.value();
        const std::string key = it.key().toStdString();
        if (value.metaType() == QMetaType::fromType<Json>())
            out[key] = value.value<Json>();
        else if (value.typeId() == QMetaType::Bool)
            out[key] = value.toBool();
        else if (value.typeId() == QMetaType::QString) {
            // Text is unpacked only when it parses to a JSON object. A product name such as "123"
            // is valid JSON too, but a number, so it stays the text "123". Map values that are
            // neither Json, bool nor text are left out of the result.
            const std::optional<Json> parsed = json::tryParse(value.toString().toUtf8());
            out[key] = parsed && parsed->is_object() ? *parsed : Json(value.toString().toStdString());
        }
    }
    return out;
}

// The search starts at the parent, so it finds the navigator this widget sits in. It gives null
// for a screen shown on its own, and callers have to check for that before they push or pop.
Navigator *navigatorOf(QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *nav = qobject_cast<Navigator *>(w))
            return nav;
    return nullptr;
}

// Opens a creation screen (new customer, new product) with the typed name;
// its answer when it reports a creation, else nothing.
QCoro::Task<std::optional<Json>> openCreationScreen(Navigator *nav, Route<TypedNameArgs> creation, QString typed)
{
    // typed is a by-value parameter and so lives in the coroutine's own frame, whatever the caller
    // does with its copy while the screen is open.
    const TypedNameArgs args{typed};
    QWidget *screen = makeScreen(creation, args);
    const QVariant answer = co_await nav->push(screen);
    const Json result = creationResult(answer);
    std::optional<Json> created;
    // Both conditions matter: the answer must be an object and its "created" must be true. A map
    // without that flag counts as a cancelled creation.
    if (result.is_object() && json::boolean(result, "created"))
        created = result;
    co_return created;
}

} // namespace

// Packs its parameters into the argument struct for the constructor below; the two fields it has
// no parameter for stay empty.
OrderNewPage::OrderNewPage(bool isRefund, std::optional<qint64> docTypeTargetId, std::optional<QString> docTypeName,
                           std::optional<QString> docSubTypeSO, QWidget *parent)
    : OrderNewPage(OrderNewPageArgs{isRefund, docTypeTargetId, std::move(docTypeName), std::nullopt,
                                    std::move(docSubTypeSO), std::nullopt},
                   parent)
{}

OrderNewPage::OrderNewPage(OrderNewPageArgs args, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("orderNew"));
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground, true);
    Page self(this);
    // The callback tells the state whether the page can still be used. The QPointer covers a page
    // that is gone; m_leaving covers the time inside the destructor, when the pointer is not yet
    // cleared.
    m_state = new OrderNewPageState(
        ScreenContext(this), [self] { return !self.isNull() && !self->m_leaving; }, std::move(args), this);
    // Process, the QR button and every cancellation of a QR payment.
    auto *completion = new SaleCompletion(*m_state, this);
    // The state is given functions to call and not the objects behind them. Process therefore goes
    // from the page to the state's createInvoice, and the booking itself is reached through this
    // callback.
    m_state->setInvoiceCreator([completion]() { return completion->createInvoice(); });
    auto *qrPayment = new YappyPayment(*m_state, this);
    m_state->setQrPaymentRequest([qrPayment](qint64 tenderId) { return qrPayment->requestQrPayment(tenderId); });
    // Captures nothing and owns its id, so a cancellation does not depend on this page or on the
    // payment object made above.
    m_state->setQrCancellation([](QString id) { return YappyPayment::cancelTransaction(std::move(id)); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_appBar = new QFrame(this);
    m_appBar->setObjectName(QStringLiteral("saleAppBar"));
    m_appBar->setProperty("role", "appBar");
    m_appBar->setAttribute(Qt::WA_StyledBackground, true);
    m_appBar->setFixedHeight(60);
    auto *bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(8, 0, 12, 0);
    m_menuButton = new MenuDrawerButton(this, m_appBar);
    bar->addWidget(m_menuButton);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_userLine = new ElidingLabel(QString(), m_appBar);
    m_userLine->setObjectName(QStringLiteral("saleUserLine"));
    m_saleTitle = new ElidingLabel(QString(), m_appBar);
    m_saleTitle->setObjectName(QStringLiteral("saleTitle"));
    titles->addStretch();
    titles->addWidget(m_userLine);
    titles->addWidget(m_saleTitle);
    titles->addStretch();
    bar->addLayout(titles, 1);
    bar->addWidget(new LogoPill(m_appBar));
    auto *frame = new PageFrame(m_appBar, this);
    frame->scrollArea()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on the cards' background or on a read-only field leaves the
    // keys where they were, the next scan included.
    frame->scrollArea()->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(frame);

    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_waiting = new SaleWaitingNotice(m_state, holder);
    holderLayout->addWidget(m_waiting);
    auto *cards = new QWidget(holder);
    // The row of cards asks for the page's width, not that of its own container. That is why
    // resizeEvent has to invalidate the flow by hand.
    m_flow = new SaleCardFlow([this] { return width(); }, cards);
    CustomContainer::Options box;
    box.maxWidth = SaleCardFlow::kCardWidth;
    box.margin = 0;
    m_main = new SaleMainCard(m_state);
    m_mainBox = new CustomContainer(m_main, box, cards);
    m_payments = new SalePaymentsCard(m_state);
    m_paymentsBox = new CustomContainer(m_payments, box, cards);
    m_summary = new SaleSummaryCard(m_state);
    m_summaryBox = new CustomContainer(m_summary, box, cards);
    m_flow->addWidget(m_mainBox);
    m_flow->addWidget(m_paymentsBox);
    m_flow->addWidget(m_summaryBox);
    m_flow->setBottomMargin(m_summaryBox, 36);
    m_paymentsBox->setVisible(hasPaymentsCard());
    holderLayout->addWidget(cards);
    holderLayout->addStretch();
    frame->setScrollingBody(holder);

    // A page opened for a given document type is marked in the menu under that type; without one
    // it is marked as the plain new order.
    const auto docType = m_state->args().doctypeID;
    MenuDrawer::markScreen(this, docType ? DrawerAction::docTypeOrder : DrawerAction::newOrder, docType);

    connectCards();
    connect(m_state, &OrderNewPageState::changed, this, &OrderNewPage::refresh);
    // Without the application's toast road (a screen on its own) the screen shows them.
    connect(m_state, &OrderNewPageState::toastRequested, this, [this](const QString &text, ToastKind kind) {
        if (SessionUi::current())
            return;
        const ToastType type = kind == ToastKind::Success ? ToastType::success
            : kind == ToastKind::Failure                  ? ToastType::failure
            : kind == ToastKind::Warning                  ? ToastType::warning
                                                          : ToastType::help;
        ToastMessage::show(this, text, type);
    });
    connect(&Localization::instance(), &Localization::languageChanged, this, &OrderNewPage::refresh);
    connect(&appThemeNotifier(), &AppThemeNotifier::changed, this, &OrderNewPage::refreshAppBarTheme);
    // Opened after the connections are made, so that a change it signals reaches refresh. The two
    // calls that follow draw the page even when nothing was signalled.
    m_state->open();
    refreshAppBarTheme();
    refresh();
}

OrderNewPage::~OrderNewPage()
{
    // Set before close(), so that anything the state runs while closing already sees the page as
    // gone.
    m_leaving = true;
    m_state->close();
    // A drawer deleted with the page would otherwise call back into a page
    // whose own part is already gone.
    const QObjectList kids = children();
    // Undoes the connections made in childEvent. The children are deleted by the base class
    // destructors, which run after this body, and their destroyed signal would otherwise still
    // lead to afterPopupClosed.
    for (QObject *child : kids)
        disconnect(child, &QObject::destroyed, this, nullptr);
}

// Signals that concern just the state are connected straight to it; those that need a dialog,
// another screen or a card's text go through a handler of the page. A signal cannot await, so
// coroutines are started with async::spawn. The bare state pointer in the lambdas is fine because
// the page, as context object, ends these connections, and the state is its child.
void OrderNewPage::connectCards()
{
    OrderNewPageState *state = m_state;
    // Main card.
    connect(m_main, &SaleMainCard::sellerPicked, this, &OrderNewPage::_onSellerPicked);
    connect(m_main, &SaleMainCard::customerPicked, this,
            [this](const Json &record) { async::spawn(_onCustomerPicked(record), saleLogTag()); });
    connect(m_main, &SaleMainCard::customerCreateRequested, this,
            [this](const QString &typed) { async::spawn(_onCustomerCreate(typed), saleLogTag()); });
    connect(m_main, &SaleMainCard::customerSearchRequested, this,
            [state](const QString &term) { async::spawn(state->_loadBPartner(term), saleLogTag()); });
    connect(m_main, &SaleMainCard::customerRemoveRequested, this,
            [this] { async::spawn(_removeCustomer(), saleLogTag()); });
    connect(m_main, &SaleMainCard::customerTextEdited, state, &OrderNewPageState::setCustomerText);
    // The state reports whether it put the chosen customer's name back. The field is rewritten
    // only then, so leaving it without a change does not touch its text.
    connect(m_main, &SaleMainCard::customerFieldLeft, this, [this] {
        if (m_state->_restoreCustomerText())
            m_main->setCustomerText(m_state->customerNameText());
    });
    connect(m_main, &SaleMainCard::categoriesRequested, this,
            [this] { async::spawn(_chooseCategories(), saleLogTag()); });
    connect(m_main, &SaleMainCard::multiSelectRequested, this,
            [this] { async::spawn(_showProductSelectionPopup(), saleLogTag()); });
    connect(m_main, &SaleMainCard::categoryRemoveRequested, this, &OrderNewPage::_removeCategory);
    connect(m_main, &SaleMainCard::productPicked, this,
            [this](const Json &record) { async::spawn(_onProductPicked(record), saleLogTag()); });
    connect(m_main, &SaleMainCard::productCreateRequested, this,
            [this](const QString &typed) { async::spawn(_onProductCreate(typed), saleLogTag()); });
    connect(m_main, &SaleMainCard::productSearchRequested, this,
            [state] { async::spawn(state->_loadProduct(true, true), saleLogTag()); });
    connect(m_main, &SaleMainCard::productTextEdited, state, &OrderNewPageState::setProductQueryText);
    connect(m_main, &SaleMainCard::productNotFound, this, [this](const QString &code, bool searchFailed) {
        // The most specific cause wins: a failed search first, then a search narrowed to
        // categories, and otherwise the plain message that nothing matched. With two arguments,
        // arg replaces both places in one pass, so a "%2" inside the scanned code is not taken for
        // a place to fill.
        QString text = tx(QStringLiteral("productNoMatch")).arg(code);
        if (searchFailed)
            text = tx(QStringLiteral("productSearchFailed")).arg(code);
        else if (!m_state->selectedCategories().isEmpty())
            // The search looked only in the chosen categories: the product may be in another.
            text = tx(QStringLiteral("productNoMatchInCategories"))
                       .arg(code, m_state->selectedCategoryNames().join(QStringLiteral(", ")));
        ToastMessage::show(this, text, ToastType::failure);
    });
    connect(m_main, &SaleMainCard::scanNotTaken, this, [this](const QString &code, bool needsCustomer) {
        const QString key
            = needsCustomer ? QStringLiteral("scanNeedsCustomer") : QStringLiteral("scanProductsNotReady");
        ToastMessage::show(this, tx(key).arg(code), ToastType::failure);
    });
    // The index comes from the card, so it is checked against the lines held now. The line is
    // passed by value and stays usable in the dialog even if the list changes meanwhile.
    connect(m_main, &SaleMainCard::lineTapped, this, [this](int index) {
        if (index >= 0 && index < m_state->invoiceLines().size())
            async::spawn(_showQuantityDialog(m_state->invoiceLines()[index], index), saleLogTag());
    });
    connect(m_main, &SaleMainCard::lineDeleteRequested, this,
            [state](int index) { async::spawn(state->_deleteLine(index), saleLogTag()); });
    connect(m_main, &SaleMainCard::linePriceUpdateRequested, state, &OrderNewPageState::_acceptServerPrice);
    m_main->setSuggestionSearch([state](QString text) { return state->_searchProductSuggestions(std::move(text)); });

    // Payments card.
    connect(m_payments, &SalePaymentsCard::paymentTyped, state, &OrderNewPageState::onPaymentTyped);
    connect(m_payments, &SalePaymentsCard::retireDiscountRequested, this,
            [state](qint64 tender) { async::spawn(state->_applyRetireDiscount(tender), saleLogTag()); });
    connect(m_payments, &SalePaymentsCard::fillRemainingRequested, this,
            [state](qint64 tender) { state->_fillRemainingAmount(state->_paymentMethod(tender)); });
    connect(m_payments, &SalePaymentsCard::discountRemoveRequested, state, &OrderNewPageState::_clearRetireDiscount);
    connect(m_payments, &SalePaymentsCard::qrRequested, this,
            [state](qint64 tender) { async::spawn(state->requestQrPayment(tender), saleLogTag()); });
    // Unlike the other payment signals, this one goes through the page, because the user is asked
    // before the payment is cancelled.
    connect(m_payments, &SalePaymentsCard::qrCancelRequested, this,
            [this](qint64 tender) { async::spawn(confirmQrCancellation(tender), saleLogTag()); });

    // Summary card.
    connect(m_summary, &SaleSummaryCard::documentActionPicked, state, &OrderNewPageState::setDocAction);
    // As the seller list does: the next scan goes to the products, not into the closed list.
    connect(m_summary->documentAction(), &SearchableDropdown::menuClosed, m_main, &SaleMainCard::keysBackAfterList);
    connect(m_summary->documentAction(), &SearchableDropdown::scanned, m_main, &SaleMainCard::takeScannedCode);
    connect(m_summary, &SaleSummaryCard::holdRequested, this,
            [state] { async::spawn(state->_putOnHold(true), saleLogTag()); });
    connect(m_summary, &SaleSummaryCard::processRequested, this,
            [this] { async::spawn(_createInvoice(), saleLogTag()); });

    // Held sales possibly booked: their list, where each is looked up on resuming.
    connect(m_waiting, &SaleWaitingNotice::openRequested, this,
            [this] { async::spawn(_openHeldTickets(), saleLogTag()); });
}

// The state is told to cancel only after a yes and while the page still exists; any other outcome
// leaves the payment as it was.
QCoro::Task<> OrderNewPage::confirmQrCancellation(qint64 tenderId)
{
    Page self(this);
    Question question{tx(QStringLiteral("cancelYappyTransaction")),
                      QString(),
                      tx(QStringLiteral("cancel")),
                      tx(QStringLiteral("confirm")),
                      {}};
    const bool yes = co_await askQuestion(this, question);
    if (yes && self)
        co_await m_state->_cancelQrFromRow(tenderId);
}

// Both settings must be on. They are read again at each refresh, so the card appears or disappears
// without the page being rebuilt.
bool OrderNewPage::hasPaymentsCard() { return POS::isPOSMode && POS::multiplePayments; }

QWidget *OrderNewPage::mainBox() const { return m_mainBox; }

QWidget *OrderNewPage::paymentsBox() const { return m_paymentsBox; }

QWidget *OrderNewPage::summaryBox() const { return m_summaryBox; }

void OrderNewPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Dialogs open over the whole window, not inside the screen.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        if (m_watchedWindow != this)
            m_watchedWindow->installEventFilter(this);
    }
    // Shown (at the opening, or back from another screen): a scan goes to the products.
    m_main->focusProductField();
    // The first show starts the loads; each later one takes this branch instead, so the lists are
    // not read again and a held ticket is not restored a second time over the sale.
    if (m_started) {
        // Back on top: the drawer holds this sale again before it leaves.
        m_state->takeAutoHold();
        return;
    }
    m_started = true;
    // The reference reads start after the first frame.
    Page self(this);
    // The timer may fire after the page has gone, hence the check. startLoads is called first, and
    // the restoring of a held ticket, when the page was opened with one, is started after it.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_state->startLoads();
        if (self->args().heldTicket)
            async::spawn(self->m_state->_restoreHeldTicket(*self->args().heldTicket), saleLogTag());
    });
}

void OrderNewPage::setLines(QList<Json> lines) { m_state->setLines(std::move(lines)); }

void OrderNewPage::setSubmitting(bool submitting) { m_state->setSubmitting(submitting); }

// Both parts depend on the page's width: the title's fonts change at a limit, and the row of cards
// reads the width through its callback.
void OrderNewPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshTitle();
    m_flow->invalidate();
}

void OrderNewPage::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // ChildPolished is awaited because ChildAdded arrives while the child is still being
    // constructed, before it can have its object name. The unique connection keeps a repeated
    // event from calling the slot twice.
    if (event->type() == QEvent::ChildPolished && event->child()->objectName() == QLatin1String("menuDrawerOverlay"))
        connect(event->child(), &QObject::destroyed, this, &OrderNewPage::afterPopupClosed, Qt::UniqueConnection);
}

// Serves two kinds of watched object: the window, for dialogs opening over it, and the controls on
// which refreshTabOrder installed this filter. The event is passed on in both cases, so a press
// still does what the control is for.
bool OrderNewPage::eventFilter(QObject *watched, QEvent *event)
{
    // A control of the cards pressed at a point of sale: whatever it does,
    // the scanner's next code goes to the products, not to the control (its
    // Return would press it again, or press what takes its place).
    if (watched != m_watchedWindow && event->type() == QEvent::MouseButtonPress && POS::isPOSMode
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        m_main->takeKeysToProductField();
    // Overlays are children of the window and not of the page, so childEvent does not see them;
    // this is their counterpart to it.
    if (watched == m_watchedWindow && event->type() == QEvent::ChildPolished)
        if (auto *overlay = qobject_cast<ModalOverlay *>(static_cast<QChildEvent *>(event)->child()))
            connect(overlay, &ModalOverlay::dismissed, this, &OrderNewPage::afterPopupClosed, Qt::UniqueConnection);
    return QWidget::eventFilter(watched, event);
}

void OrderNewPage::afterPopupClosed()
{
    Page self(this);
    // After the dialog has put the focus back where it was.
    QTimer::singleShot(0, this, [self] {
        // Nothing is done while the page is hidden or another overlay is open. When a question
        // closes on top of a dialog, for example, the keys stay with the dialog, and the product
        // field gets them when that one closes too.
        if (!self || !self->isVisible() || !ModalOverlay::openOn(self->window()).isEmpty())
            return;
        self->m_main->focusProductField();
    });
}

void OrderNewPage::keyPressEvent(QKeyEvent *event)
{
    // Escape belongs to the open list or dialog, which closes on it; here,
    // with none open, it does nothing: leaving (and holding the sale) is the
    // back action's and the drawer's.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Back || (event->key() == Qt::Key_Left && event->modifiers() & Qt::AltModifier)) {
        // The page is handed over as a parameter and not captured. Captures live in the lambda
        // object, which is gone at the end of this statement, while parameters are kept in the
        // coroutine's frame until it finishes.
        async::spawn(
            [](Page self) -> QCoro::Task<> {
                if (self)
                    co_await self->_onBack();
            }(Page(this)),
            saleLogTag());
        return;
    }
    QWidget::keyPressEvent(event);
}

// A page opened with an order name shows "Name: 123". Otherwise the translated word for credit
// note or new order stands alone until there is a number, and then becomes "New order: 123".
QString OrderNewPage::saleTitleText() const
{
    const std::optional<QString> number = m_state->shownDocumentNo();
    if (args().orderName)
        return *args().orderName + QStringLiteral(": ") + number.value_or(QString());
    const QString base = tx(isRefund() ? QStringLiteral("creditNote") : QStringLiteral("newOrder"));
    return number ? base + QStringLiteral(": ") + *number : base;
}

void OrderNewPage::refreshTitle()
{
    // A page 699 pixels wide gets the small fonts, 12 and 16; from 700 on it gets 14 and 20.
    const bool compact = width() < 700;
    m_userLine->setFont(AppTheme::font(compact ? 12 : 14));
    m_saleTitle->setFont(AppTheme::font(compact ? 16 : 20, QFont::Bold));
    m_userLine->setFullText(tx(QStringLiteral("user")) + QStringLiteral(": ") + UserData::name.value_or(QString()));
    m_saleTitle->setFullText(saleTitleText());
}

// A credit note takes the theme's error colours for its bar, which sets it apart from a sale. The
// menu button and both lines are recoloured along with it, as they have to be readable on that
// background.
void OrderNewPage::refreshAppBarTheme()
{
    const AppTheme &theme = appThemeNotifier().value();
    const QColor background = isRefund() ? theme.scheme.error : theme.appBar;
    const QColor foreground = isRefund() ? theme.scheme.onError : theme.appBarForeground;
    m_appBar->setStyleSheet(QStringLiteral("QFrame#saleAppBar { background: %1; }").arg(background.name()));
    m_menuButton->setBarForeground(foreground);
    // Quieter than the title, and still read on the credit note's red bar.
    QColor faded = foreground;
    faded.setAlphaF(0.85);
    setOwnTextColor(m_userLine, faded, QStringLiteral("background: transparent;"));
    setOwnTextColor(m_saleTitle, foreground, QStringLiteral("background: transparent;"));
}

void OrderNewPage::refresh()
{
    refreshTitle();
    m_paymentsBox->setVisible(hasPaymentsCard());
    // Before the cards: a card that lays out its change at once takes the
    // row of cards along.
    m_flow->invalidate();
    m_main->refresh();
    m_payments->refresh();
    m_summary->refresh();
    m_waiting->refresh();
    // Comes last, because refreshing the cards can add or remove the controls their tab chains
    // list.
    refreshTabOrder();
}

// Lays the Tab order through the three cards, from the first place where it differs from the one
// laid before. If the old chain is A B C D and the new one A B X D, two entries agree, and just
// the steps B to X and X to D are set.
void OrderNewPage::refreshTabOrder()
{
    const QList<QWidget *> chain = m_main->tabChain() + m_payments->tabChain() + m_summary->tabChain();
    // Most refreshes (a keystroke, a total) leave the chain as it was, and a
    // payment row changes it from one place on: each setTabOrder walks the
    // window's focus chain, so the part that still holds is not laid again.
    qsizetype same = 0;
    while (same < chain.size() && same < m_tabChain.size() && m_tabChain[same] == chain[same])
        ++same;
    // A widget made since (a toast's button) may stand between two of them.
    for (qsizetype i = 1; i < same; ++i)
        if (!tabGoesStraight(chain[i - 1], chain[i])) {
            same = i;
            break;
        }
    // Both lengths are compared. When the last control has gone, the new chain matches as far as
    // it reaches but is shorter than the stored one, so the stored copy still has to be replaced.
    if (same == chain.size() && same == m_tabChain.size())
        return;
    // Each step needs a predecessor, so the loop starts at 1 even when nothing agrees.
    for (qsizetype i = std::max<qsizetype>(1, same); i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
    m_tabChain.clear();
    m_tabChain.reserve(chain.size());
    for (QWidget *w : chain)
        m_tabChain.append(w);
    // Tab still reaches each control; a click presses it and leaves the
    // keys where they were (at a terminal, they go back to the products:
    // see eventFilter).
    for (QWidget *w : chain)
        if (pressKeepsKeys(w)) {
            // Only the click part of the focus policy is dropped; a control that takes no clicks
            // anyway keeps its policy as it is. Installing the same filter again does not double
            // it, so it does no harm that controls come by here more than once.
            if (w->focusPolicy() & Qt::ClickFocus)
                w->setFocusPolicy(Qt::TabFocus);
            w->installEventFilter(this);
        }
}

// Tells which controls may be pressed without taking the keyboard. Text fields and drop-downs are
// excluded because they need it to be typed in, and so is whatever lies inside the customer box.
bool OrderNewPage::pressKeepsKeys(QWidget *control) const
{
    if (qobject_cast<QLineEdit *>(control) || qobject_cast<QTextEdit *>(control)
        || qobject_cast<QPlainTextEdit *>(control) || qobject_cast<SearchableDropdown *>(control))
        return false;
    return !m_main->customerBox()->isAncestorOf(control);
}

// Follows the window's focus chain from one control and tells whether Tab would reach the other
// with no stop in between. Hidden widgets, those Tab skips and the inner parts of the first
// control do not count as stops. The chain is a ring, so coming back to the start means the target
// was not found.
bool OrderNewPage::tabGoesStraight(QWidget *from, QWidget *to)
{
    for (QWidget *w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain()) {
        if (w == to)
            return true;
        // isVisibleTo the window, and not isVisible, so the answer also holds before the window
        // itself is on screen.
        if ((w->focusPolicy() & Qt::TabFocus) && !from->isAncestorOf(w) && w->isVisibleTo(w->window()))
            return false;
    }
    return false;
}

// At a point of sale the terminal's list applies whatever the customer has. With customer list 5
// and terminal list 3 the result is 3 there and 5 elsewhere; a customer without a list gets the
// terminal's in both cases.
std::optional<qint64> OrderNewPage::effectivePriceList(std::optional<qint64> customerList) const
{
    if (!POS::isPOSMode && customerList)
        return customerList;
    return POS::priceListID;
}

// ---- Handlers --------------------------------------------------------------------

QCoro::Task<bool> OrderNewPage::_autoPutOnHold()
{
    const bool kept = co_await m_state->_autoPutOnHold();
    co_return kept;
}

QCoro::Task<> OrderNewPage::_createInvoice()
{
    // A possibly-sent sale is looked up, and failed lists are read again,
    // whatever the form says now.
    if (!m_state->canPressProcess() || m_state->isSubmitting())
        co_return;
    // A screen released meanwhile (a list opened over it from the drawer)
    // is deleted only once the sale has finished as for a closed screen:
    // booked, or kept as a held ticket.
    const ScreenWork completing(this);
    co_await m_state->createInvoice();
}

// Puts the sale on hold before its list opens; when this page comes back on top, showEvent takes
// that hold over again.
QCoro::Task<> OrderNewPage::_openHeldTickets()
{
    Page self(this);
    co_await m_state->_autoPutOnHold();
    if (!self)
        co_return;
    // Pressed twice: the list is already over this screen.
    if (Navigator *nav = navigatorOf(this); nav && nav->current() == this)
        nav->push(makeScreen(route::heldTickets));
}

// Returns false when the page stays, because a sale is being submitted or could not be written as
// held. True means that nothing keeps the user here, which includes a page that went away during
// the wait.
QCoro::Task<bool> OrderNewPage::_onBack()
{
    if (m_state->isSubmitting())
        co_return false;
    Page self(this);
    // A customer typed but not picked is not the sale's: the held ticket names the chosen one.
    if (m_state->_restoreCustomerText())
        m_main->setCustomerText(m_state->customerNameText());
    const bool kept = co_await m_state->_autoPutOnHold();
    if (!self)
        co_return true;
    // Not written: leaving would lose the sale.
    if (!kept) {
        ToastMessage::show(this, tx(QStringLiteral("saleNotHeldStays")), ToastType::failure);
        co_return false;
    }
    // Pops only while this page is the one on top and has another beneath it. After the wait a
    // different screen may be in front, and that one must not be closed in its place.
    if (Navigator *nav = navigatorOf(this); nav && nav->current() == this && nav->canPop())
        nav->pop();
    co_return true;
}

// Outside a point of sale the products' prices can depend on the customer, so changing customers
// on a sale with lines asks first, then resets the payments and clears the lines. Each step can
// end the change, and until the customer is set the sale keeps the one it had.
QCoro::Task<> OrderNewPage::_onCustomerPicked(Json record)
{
    Page self(this);
    OrderNewPageState &s = *m_state;
    const auto pickedId = json::integer(record, "id");
    // Asks only when there is something to lose: picking the same customer again, the first
    // customer of a sale, or a customer for an empty sale goes straight on.
    if (!POS::isPOSMode && s.customerId() && pickedId != s.customerId() && !s.invoiceLines().isEmpty()) {
        // Named first ("Coroutine rules" in ARCHITECTURE.md).
        Question question
            = warningQuestion(this, tx(QStringLiteral("changeClient")), tx(QStringLiteral("changeClientWarning")));
        const bool yes = co_await askQuestion(this, question);
        if (!self)
            co_return;
        if (!yes) {
            QString previous;
            for (const Json &c : s.customers())
                if (json::integer(c, "id") == s.customerId())
                    previous = json::text(c, "name");
            // The state's text and the field are both set back, so the name typed or picked does
            // not linger in one of them.
            s.setCustomerText(previous);
            m_main->setCustomerText(previous);
            co_return;
        }
        const bool reset = co_await s._resetPaymentsForProductChange();
        if (!self)
            co_return;
        // The payments could not be reset, so the lines stay and the name of the sale's customer
        // returns to the field.
        if (!reset) {
            s._restoreCustomerText();
            m_main->setCustomerText(s.customerNameText());
            co_return;
        }
        s.clearLines();
    }
    // Has to be read before setCustomer, which replaces the customer's price list in the state.
    const auto before = effectivePriceList(s.bpartnerPriceListID());
    const auto pickedList = json::refId(record, "M_PriceList_ID");
    const auto after = effectivePriceList(pickedList);
    // A location that is missing and one that is null count alike as no location.
    const auto location = record.find("C_BPartner_Location_ID");
    const bool hasLocation = location != record.end() && !location->is_null();
    s.setCustomer(pickedId, json::text(record, "name"), hasLocation, pickedList);
    // setCustomer returns nothing here, so a refusal is recognised by the id the state holds
    // afterwards.
    if (s.customerId() != pickedId) {
        // Refused (a possibly-sent sale keeps its customer): the field shows
        // the sale's customer again once it has written the pick.
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            self->m_state->_restoreCustomerText();
            self->m_main->setCustomerText(self->m_state->customerNameText());
        });
        co_return;
    }
    // The pick closed the list: the next scan goes to the products.
    m_main->focusProductField();
    // Products are read again only when the list in force really changed. Moving from a customer
    // without a list to one whose list is the terminal's own gives the same number twice and reads
    // nothing.
    if (!POS::isPOSMode && before != after) {
        ProductSelectionPopup::clearGlobalCache();
        co_await s._loadProduct(true, true);
    }
}

// Asks about the existing lines before the creation screen opens, not after the new customer has
// been entered. Created customers then go the same way as picked ones: set in the state, shown in
// the field and, when the price list differs, followed by a new read of the products.
QCoro::Task<> OrderNewPage::_onCustomerCreate(QString typed)
{
    Page self(this);
    OrderNewPageState &s = *m_state;
    const auto before = effectivePriceList(s.bpartnerPriceListID());
    if (!POS::isPOSMode && s.customerId() && !s.invoiceLines().isEmpty()) {
        Question question = warningQuestion(
            this, QStringLiteral("¿Cambiar cliente?"),
            QStringLiteral("Si selecciona otro cliente, se eliminarán los productos.\n¿Desea continuar?"));
        const bool yes = co_await askQuestion(this, question);
        if (!self || !yes)
            co_return;
        const bool reset = co_await s._resetPaymentsForProductChange();
        if (!self || !reset)
            co_return;
        s.clearLines();
    }
    Navigator *nav = navigatorOf(this);
    if (!nav)
        co_return;
    const Route<TypedNameArgs> customerRoute = route::newCustomer;
    const std::optional<Json> result = co_await openCreationScreen(nav, customerRoute, typed);
    // A creation reported without its "bpartner" record has nothing to set, so the sale's customer
    // is left alone.
    if (!self || !result || !result->contains("bpartner"))
        co_return;
    // The created record spells its name "Name", where the records of the customer list use
    // "name".
    const Json b = (*result)["bpartner"];
    const auto list = json::refId(b, "M_PriceList_ID");
    s.setCustomer(json::integer(b, "id"), json::text(b, "Name"), true, list);
    m_main->setCustomerText(s.customerNameText());
    // Started without waiting: the sale already has its customer, and the customer list can catch
    // up in the background.
    async::spawn(s._loadBPartner(), saleLogTag());
    // Gives the same as effectivePriceList outside a point of sale, which is the one case where
    // the value is used.
    const auto after = list ? list : POS::priceListID;
    if (!POS::isPOSMode && before != after) {
        ProductSelectionPopup::clearGlobalCache();
        co_await s._loadProduct(true, true);
    }
}

// At a point of sale the customer is taken off without a question and the lines stay. Elsewhere
// the lines go as well, so the user is asked if there are any, and the payments are reset even
// when there are none.
QCoro::Task<> OrderNewPage::_removeCustomer()
{
    Page self(this);
    OrderNewPageState &s = *m_state;
    if (!POS::isPOSMode) {
        if (!s.invoiceLines().isEmpty()) {
            Question question = warningQuestion(this, QStringLiteral("¿Quitar cliente?"),
                                                QStringLiteral("Al quitar el cliente, se eliminarán los productos "
                                                               "agregados a la orden.\n¿Desea continuar?"));
            const bool yes = co_await askQuestion(this, question);
            if (!self || !yes)
                co_return;
        }
        const bool reset = co_await s._resetPaymentsForProductChange();
        if (!self || !reset)
            co_return;
    }
    s.clearCustomer();
    // Empty, or the customer still there when the sale refused the change.
    m_main->setCustomerText(s.customerNameText());
    if (!POS::isPOSMode)
        s.clearLines();
    if (!POS::isPOSMode) {
        ProductSelectionPopup::clearGlobalCache();
        co_await s._loadProduct(true, true);
    }
}

QCoro::Task<> OrderNewPage::_onProductPicked(Json record)
{
    // Without a terminal the line editor opens, so quantity, price and tax can be set before the
    // line exists; with one, the product is added at once. The editor runs on its own and gets its
    // own copy of the record.
    if (!POS::cPosID) {
        async::spawn(_showQuantityDialog(record), saleLogTag());
        co_return;
    }
    co_await m_state->_addProductFromSuggestion(std::move(record));
}

// The new product is not put in the sale. Its name goes into the product field and the products
// are read again, so that the user can pick it from there.
QCoro::Task<> OrderNewPage::_onProductCreate(QString typed)
{
    Page self(this);
    Navigator *nav = navigatorOf(this);
    if (!nav)
        co_return;
    const Route<TypedNameArgs> productRoute = route::newProduct;
    const std::optional<Json> result = co_await openCreationScreen(nav, productRoute, typed);
    if (!self || !result)
        co_return;
    Json product = result->value("product", Json::object());
    // creationResult leaves text that is no JSON object as plain text, so "product" may be there
    // and still not be a record. An empty object then leads on to the typed name.
    if (!product.is_object())
        product = Json::object();
    // The name is looked for under both spellings, then taken from what the user typed, so the
    // search is not left without a text.
    QString name = json::text(product, "name");
    if (name.isEmpty())
        name = json::text(product, "Name");
    if (name.isEmpty())
        name = typed;
    m_state->setProductQueryText(name);
    m_main->setProductText(name);
    async::spawn(m_state->_loadProduct(true, true), saleLogTag());
}

QCoro::Task<> OrderNewPage::_chooseCategories()
{
    Page self(this);
    const std::vector<Json> categories(m_state->productCategories().begin(), m_state->productCategories().end());
    const CategorySelection chosen(m_state->selectedCategories().begin(), m_state->selectedCategories().end());
    const auto picked = co_await showCategoryFilterSheet(categories, this, chosen);
    if (!self)
        co_return;
    // The keys go back to the products whether or not a choice was made. Only an answer changes
    // the filter, and an empty choice is an answer too: it removes every category.
    m_main->focusProductField();
    if (!picked)
        co_return;
    m_state->setSelectedCategories(QSet<qint64>(picked->begin(), picked->end()));
    co_await m_state->_loadProduct(false, true);
}

void OrderNewPage::_removeCategory(qint64 id)
{
    m_state->removeCategory(id);
    async::spawn(m_state->_loadProduct(false, true), saleLogTag());
}

// Takes either a whole record, read by its "id", or the bare id.
void OrderNewPage::_onSellerPicked(const Json &item)
{
    // The dropdown hands over the chosen seller's id.
    m_state->setSalesRep(item.is_object() ? json::integer(item, "id") : json::integer(item));
}

// Opens the line editor for a new line, or for the line at index when one is given. A submit
// checks the quantity, builds the line and gives it to the state, and the dialog is accepted only
// once the state reports it as written. The coroutine itself waits for the dialog to close and
// then tidies up the product field.
QCoro::Task<> OrderNewPage::_showQuantityDialog(Json record, std::optional<int> index)
{
    Page self(this);
    const sale::LineEditorStart start = sale::lineEditorStart(record, index.has_value(), m_state->lineDefaultTax(),
                                                              POS::isPOSMode, POS::isModifyPrice);
    QPointer<LineEditorDialog> dialog = new LineEditorDialog(start, m_state->taxes(), this);
    connect(dialog, &LineEditorDialog::submitRequested, this, [this, self, dialog, record, index]() {
        // "busy" is set while a line is being written, so a second Return or a click on confirm in
        // that time does not submit the same line twice.
        if (!dialog || dialog->property("busy").toBool())
            return;
        const auto quantity = sale::typedQuantity(dialog->quantityText());
        if (!quantity) {
            // Below 1 the line would later read as a discount line.
            dialog->markQuantityRefused(true);
            dialog->quantityField()->setFocus();
            return;
        }
        dialog->setProperty("busy", true);
        // Built from the record the dialog was opened with and from the texts as they are now;
        // what is typed while the line is being written does not reach it.
        const CartLine line
            = sale::editedLine(record, dialog->start(), *quantity, sale::parseAmount(dialog->priceText()),
                               sale::parseAmount(dialog->discountText()), dialog->taxId(), dialog->descriptionText(),
                               m_state->lineDefaultTax());
        // Everything the coroutine needs is passed as a parameter, for the same reason as in
        // keyPressEvent: it outlives the lambda object. The page and the dialog are checked
        // separately, since either can go during the wait.
        async::spawn(
            [](Page page, QPointer<LineEditorDialog> d, CartLine l, std::optional<int> at) -> QCoro::Task<> {
                if (!page)
                    co_return;
                const bool written = co_await page->m_state->_submitLine(std::move(l), at);
                if (!d)
                    co_return;
                // Cleared before the result is looked at: a line that was not written leaves the
                // dialog open, and the user can change it and submit again.
                d->setProperty("busy", false);
                if (written)
                    d->accept();
            }(self, dialog, line, index),
            saleLogTag());
    });
    // Closed by a scan: the cancel's emptying, then the code goes into the
    // product field at once; the scanner's next keys follow it there.
    connect(dialog, &LineEditorDialog::scannedAway, this, [this](const QString &code) {
        m_state->setProductQueryText(QString());
        m_main->setProductText(QString());
        m_main->takeScannedCode(code);
    });
    // Inside the window, over a backdrop: a tap outside cancels it.
    ModalOverlay::embed(dialog, this, 460);
    QDialog *shown = dialog.data();
    const int answer = co_await waitForAnswer(shown);
    bool scanned = false;
    // The dialog may have been destroyed during the wait. While it exists, the scan is read from
    // it before its deletion is asked for, and this happens ahead of the page check so that it is
    // not skipped when the page has gone.
    if (dialog) {
        scanned = dialog->scannedCode().has_value();
        dialog->deleteLater();
    }
    if (!self)
        co_return;
    // A scan emptied the field already; what it holds now is the next code.
    if (answer != QDialog::Accepted && !scanned) {
        m_state->setProductQueryText(QString());
        m_main->setProductText(QString());
    }
}

QCoro::Task<> OrderNewPage::_showProductSelectionPopup()
{
    Page self(this);
    // Categories chosen inside the popup take effect at once, while it is still open, and stay in
    // effect if it is then closed without a selection. The callback checks the page because the
    // popup holds on to it.
    auto onCategories = [self](QSet<qint64> ids) {
        if (!self)
            return;
        self->m_state->setSelectedCategories(ids);
        async::spawn(self->m_state->_loadProduct(false, true), saleLogTag());
    };
    // Named before awaiting ("Coroutine rules" in ARCHITECTURE.md).
    QSet<qint64> categories = m_state->selectedCategories();
    // A copy, so the popup starts from the lines as they are now and does not edit the sale
    // directly; its choices come back in the result and are written by _applyProductSelection.
    QList<CartLine> lines = m_state->invoiceLines();
    QString search = m_state->productQueryText().trimmed();
    std::function<void(QSet<qint64>)> categoriesChanged = onCategories;
    const std::optional<qint64> priceList = m_state->bpartnerPriceListID();
    auto shown = ProductSelectionPopup::show(this, std::move(categories), std::move(lines), std::move(search),
                                             std::move(categoriesChanged), priceList);
    const std::optional<picker::ProductSelectionResult> result = co_await std::move(shown);
    if (!self || !result)
        co_return;
    const picker::ProductSelectionResult chosen = *result;
    auto applied = m_state->_applyProductSelection(chosen);
    co_await std::move(applied);
}
