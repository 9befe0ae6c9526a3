/*
 * Shows the navigation drawer over a screen and carries out what its rows ask for. openOver lays a
 * DrawerOverlay on the screen, and the MenuDrawer inside builds its rows from the session values
 * and connects their clicks to activate. Ordinary entries and the cash close then go through
 * _runInternalNavigation, which lets the open sale be held first and keeps the drawer busy;
 * log-out and change of role run beside it. These flows can outlive the drawer, so they hold a
 * QPointer and check it after waiting.
 */
#include "shared/menu_drawer/menu_drawer.h"

#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "shared/app/navigator.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/app/routes.h"
#include "shared/menu_drawer/drawer_services.h"
#include "shared/menu_drawer/drawer_entry_button.h"
#include "shared/menu_drawer/logout_confirm_dialog.h"
#include "shared/menu_drawer/session_cleanup.h"
#include "shared/widgets/card_scan_guard.h"
#include "shared/widgets/own_text_style.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"
#include "API/login_credentials.h"
// The arguments of the screens the drawer opens (plain values, not the screens).
#include "views/Auth/config_page_args.h"
#include "views/Home/order/sale/order_new_page_args.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QLinearGradient>
#include <QPainterPath>
#include <QScrollArea>

namespace {

// Dynamic properties on a host screen: markScreen writes them, rebuildEntries reads both to find
// the current row, and isSaleScreen reads the first to recognise a sale.
const char *kEntryProperty = "drawerEntry";
const char *kDocTypeProperty = "drawerDocTypeId";

// The scrim over the screen that carries the open drawer.
class DrawerOverlay : public QWidget
{
public:
    explicit DrawerOverlay(QWidget *screen)
        : QWidget(screen)
    {
        setObjectName(QStringLiteral("menuDrawerOverlay"));
        setAttribute(Qt::WA_NoSystemBackground);
        // The overlay is in no layout, so it watches its screen and copies each new size.
        screen->installEventFilter(this);
        // Must exist before the first place() or paint, since both use the pointer unchecked.
        drawer = new MenuDrawer(this);
        setGeometry(screen->rect());
        // The overlay is still hidden, and Qt delivers a hidden widget's resize event only when it
        // is shown, so the drawer is placed by hand.
        place();
        // A scanner's Return opens or holds nothing from the menu.
        CardScanGuard::watchCover(this, CardScanGuard::Cover::menu);
    }

    MenuDrawer *drawer;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            place();
        }
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent *) override { place(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 110));
        // A soft shadow along the drawer's edge.
        const int edge = drawer->geometry().right() + 1;
        QLinearGradient shade(edge, 0, edge + 14, 0);
        shade.setColorAt(0, QColor(0, 0, 0, 70));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(QRect(edge, 0, 14, height()), shade);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // A press beside the drawer closes it. The deletion is deferred because this handler still
        // runs on the overlay; the drawer goes with it as its child.
        if (!drawer->geometry().contains(event->position().toPoint()))
            deleteLater();
    }

private:
    void place()
    {
        // Takes 85% of the screen, held between 240 and 320, and never more than the overlay
        // itself. A width of 300 gives 255, 400 gives 320, and 200 gives 200.
        const int w = qMin(320, qMax(240, int(width() * 0.85)));
        drawer->setGeometry(0, 0, qMin(w, width()), height());
    }
};

// Looks up the signed-in organisation by id, skipping elements whose id is not an integer or whose
// name is not text. Without a match the printer name serves, and without that the empty string,
// which makes retranslate hide the line.
QString organisationName()
{
    if (Token::organizationId)
        for (const Json &org : UserData::organizations) {
            auto id = org.find("id");
            auto name = org.find("name");
            if (id != org.end() && id->is_number_integer() && id->get<qint64>() == *Token::organizationId
                && name != org.end() && name->is_string())
                return QString::fromStdString(name->get<std::string>());
        }
    return POS::printerName.value_or(QString());
}

// The circular avatar of the header: the ticket logo on a white disc, else a
// business icon.
class DrawerAvatar : public QWidget
{
public:
    explicit DrawerAvatar(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(56, 56);
        // Bytes that cannot be decoded leave the image null, and the business icon is painted as
        // if there were no logo.
        if (POS::printerLogo)
            logo.loadFromData(*POS::printerLogo);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(disc);
        if (!logo.isNull()) {
            QPainterPath clip;
            clip.addEllipse(disc);
            p.setClipPath(clip);
            const QRectF inner = disc.adjusted(7, 7, -7, -7);
            // Scales the logo into the 40 by 40 area inside the disc without distorting it: an 80
            // by 20 logo becomes 40 by 10, centred.
            QSizeF size = QSizeF(logo.size()).scaled(inner.size(), Qt::KeepAspectRatio);
            QRectF target(QPointF(0, 0), size);
            target.moveCenter(inner.center());
            p.drawImage(target, logo);
        } else {
            // The disc is white in both themes: the primary that stands on white.
            paintDrawerGlyph(p, DrawerGlyph::business, disc.adjusted(14, 14, -14, -14),
                             AppThemes::lightTheme().scheme.primary);
        }
    }

private:
    QImage logo;
};

// The header band, dark violet or the primary colour, its lower right corner rounded.
class DrawerHeader : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = appThemeNotifier().value();
        const QColor band = theme.isDark() ? QColor(0xFF494371) : theme.scheme.primary;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        const qreal radius = 28;
        QPainterPath path;
        path.moveTo(r.topLeft());
        path.lineTo(r.topRight());
        path.lineTo(r.right(), r.bottom() - radius);
        path.quadTo(r.bottomRight(), QPointF(r.right() - radius, r.bottom()));
        path.lineTo(r.bottomLeft());
        path.closeSubpath();
        p.fillPath(path, band);
    }
};

} // namespace

MenuDrawer::MenuDrawer(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("menuDrawer"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader(layout);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("drawerScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 4px 1px 4px 0; }"
        "QScrollBar::handle:vertical { background: rgba(128,128,128,90); border-radius: 2px; min-height: 28px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    // Created without a parent; the scroll area takes ownership in setWidget.
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 10, 0, 10);
    m_listLayout->setSpacing(2);
    scroll->setWidget(m_list);
    layout->addWidget(scroll, 1);

    auto *divider = new QFrame(this);
    divider->setProperty("role", "divider");
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    layout->addWidget(divider);
    m_logout = new DrawerEntryButton(logoutItem(), this);
    connect(m_logout, &QAbstractButton::clicked, this, [this] { activate(m_logout->item()); });
    auto *bottom = new QVBoxLayout;
    bottom->setContentsMargins(0, 8, 0, 12);
    bottom->addWidget(m_logout);
    layout->addLayout(bottom);

    // Already finds the host screen here, because the overlay passes itself as parent and is
    // itself a child of the screen. The log-out row has to exist before retranslate, which sets
    // its text.
    rebuildEntries();
    retranslate();

    connect(&DrawerServices::instance(), &DrawerServices::heldTicketCountChanged, this, [this] { rebuildEntries(); });
    // Rows carry resolved label texts and section titles a fixed colour, so a change of language
    // or theme replaces them.
    followThemeAndLanguage(this, [this] {
        retranslate();
        rebuildEntries();
    });
    // Opening the drawer does not wait for this reload: the list stands with the count at hand,
    // and a later heldTicketCountChanged rebuilds it.
    if (const auto &refresh = DrawerServices::instance().refreshHeldTickets)
        async::spawn(refresh(), QStringLiteral("MenuDrawer"));
}

MenuDrawer::~MenuDrawer() = default;

void MenuDrawer::buildHeader(QVBoxLayout *layout)
{
    auto *header = new DrawerHeader(this);
    header->setObjectName(QStringLiteral("drawerHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 28, 20, 22);
    row->setSpacing(14);
    row->addWidget(new DrawerAvatar(header), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new QLabel(header);
    m_name->setObjectName(QStringLiteral("drawerUserName"));
    m_name->setFont(AppTheme::font(12, QFont::Bold));
    m_role = new QLabel(header);
    m_role->setObjectName(QStringLiteral("drawerRoleName"));
    m_role->setFont(AppTheme::font(10));
    m_org = new QLabel(header);
    m_org->setObjectName(QStringLiteral("drawerOrgName"));
    m_org->setFont(AppTheme::font(9));
    // Their tooltips (the names in full) keep the theme's colours.
    setOwnStyle(m_name, QStringLiteral("color: white; background: transparent;"));
    setOwnStyle(m_role, QStringLiteral("color: rgba(255,255,255,204); background: transparent;"));
    setOwnStyle(m_org, QStringLiteral("color: rgba(255,255,255,170); background: transparent;"));
    for (QLabel *label : {m_name, m_role, m_org}) {
        // With the Ignored policy a long name cannot force the header wider than the drawer.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    layout->addWidget(header);
}

void MenuDrawer::retranslate()
{
    const AppTheme &theme = appThemeNotifier().value();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.windowBackground);
    setPalette(pal);
    // Cuts the text to 200 pixels and keeps it whole in the tooltip.
    auto elide = [](QLabel *label, const QString &text) {
        label->setToolTip(text);
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, 200));
    };
    elide(m_name, UserData::name.value_or(QStringLiteral("Usuario")));
    elide(m_role, UserData::rolName.value_or(QStringLiteral("Rol no asignado")));
    const QString org = organisationName();
    elide(m_org, org);
    m_org->setVisible(!org.isEmpty());
    m_logout->setText(m_logout->item().label());
}

// Throws the rows away and builds them anew from the current session, since entries can appear or
// vanish with the mode and the held tickets. What the old rows carried, namely focus, busy and
// loading, is put back on the new ones.
void MenuDrawer::rebuildEntries()
{
    QWidget *focused = nullptr;
    for (DrawerEntryButton *b : std::as_const(m_buttons))
        if (b->hasFocus())
            focused = b;
    // Focus is remembered as an action because the old button will not survive the rebuild.
    const DrawerAction focusedAction
        = focused ? static_cast<DrawerEntryButton *>(focused)->item().action : DrawerAction::none;

    // Taking an item out of the layout hands over the item but not its widget, so both are
    // released. The widget goes through deleteLater, which keeps an old row valid if the rebuild
    // was reached from one of its own signals.
    while (QLayoutItem *child = m_listLayout->takeAt(0)) {
        if (QWidget *w = child->widget())
            w->deleteLater();
        delete child;
    }
    m_buttons.clear();
    const auto &heldTicketCount = DrawerServices::instance().heldTicketCount;
    // An unset hook counts as zero held tickets, which leaves that row out.
    m_items = drawerItems(DrawerInputs::fromSession(heldTicketCount ? heldTicketCount() : 0));

    QWidget *host = hostScreen();
    const QVariant hostEntry = host ? host->property(kEntryProperty) : QVariant();
    const QVariant hostDocType = host ? host->property(kDocTypeProperty) : QVariant();
    const AppTheme &theme = appThemeNotifier().value();
    bool firstSection = true;
    for (const DrawerItem &item : std::as_const(m_items)) {
        if (item.isSection) {
            auto *title = new QLabel(item.label(), m_list);
            title->setObjectName(QStringLiteral("drawerSection"));
            QFont f = AppTheme::font(8, QFont::Bold);
            f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
            title->setFont(f);
            title->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                     .arg(theme.scheme.onSurfaceVariant.name()));
            title->setContentsMargins(28, firstSection ? 10 : 16, 16, 4);
            m_listLayout->addWidget(title);
            firstSection = false;
            continue;
        }
        auto *button = new DrawerEntryButton(item, m_list);
        bool current = hostEntry.isValid() && hostEntry.toInt() == int(item.action);
        // Document-type rows share one action, so the id has to decide: a host marked with 12
        // highlights the row with id 12 and not the one with 15. Without an id on either side
        // nothing is highlighted.
        if (current && item.action == DrawerAction::docTypeOrder)
            current = item.docType && item.docType->id && hostDocType.isValid()
                && hostDocType.toLongLong() == *item.docType->id;
        button->setCurrent(current);
        // The lambda keeps its own copy of the item, so it does not depend on m_items, which the
        // next rebuild replaces.
        connect(button, &QAbstractButton::clicked, this, [this, item] { activate(item); });
        m_listLayout->addWidget(button);
        m_buttons << button;
        if (item.action == focusedAction && focusedAction != DrawerAction::none)
            button->setFocus();
    }
    m_listLayout->addStretch();
    // New buttons start out active; without this a rebuild during a navigation would make them
    // clickable again.
    refreshStates();
}

// Derives each row's look from m_busy and m_cashCloseLoading. The cash-close row is inert while
// loading even if the drawer is not busy. The log-out button is not in m_buttons, so it stays
// active throughout.
void MenuDrawer::refreshStates()
{
    for (DrawerEntryButton *b : std::as_const(m_buttons)) {
        const bool loading = b->item().action == DrawerAction::closeCash && m_cashCloseLoading;
        b->setLoading(loading);
        b->setInert((m_busy && !b->item().ignoresBusy()) || loading);
    }
}

void MenuDrawer::setBusy(bool busy)
{
    // Leaves at once when nothing changes, so busyChanged is emitted on real changes only.
    if (m_busy == busy)
        return;
    m_busy = busy;
    refreshStates();
    emit busyChanged(busy);
}

void MenuDrawer::setCashCloseLoading(bool loading)
{
    m_cashCloseLoading = loading;
    refreshStates();
}

// Log-out comes last, as it does on screen; the arrow keys and the starting focus in openOver rely
// on this order.
QList<DrawerEntryButton *> MenuDrawer::entryButtons() const
{
    QList<DrawerEntryButton *> out = m_buttons;
    out << m_logout;
    return out;
}

// Gives the first match from the top, so for docTypeOrder it is the first document type. Null
// means the entry is not listed now, such as the cash close outside POS mode.
DrawerEntryButton *MenuDrawer::entryButton(DrawerAction action) const
{
    for (DrawerEntryButton *b : entryButtons())
        if (b->item().action == action)
            return b;
    return nullptr;
}

QWidget *MenuDrawer::hostScreen() const
{
    // The drawer sits in an overlay over its screen.
    QWidget *overlay = parentWidget();
    return overlay ? overlay->parentWidget() : nullptr;
}

// Prefers the navigator that encloses the drawer and falls back to the application-wide one if no
// ancestor is a navigator.
Navigator *MenuDrawer::navigator() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *nav = qobject_cast<Navigator *>(w))
            return nav;
    return navigatorKey().currentState();
}

QWidget *MenuDrawer::screenFor(const DrawerItem &item) const
{
    switch (item.action) {
    case DrawerAction::dashboard: return makeScreen(route::dashboard);
    case DrawerAction::invoicePayment: return makeScreen(route::invoicePayment);
    case DrawerAction::newOrder: return makeScreen(route::sale, OrderNewPageArgs{});
    // Dereferences docType without a test: an item with this action must carry one, as those from
    // drawerItems do.
    case DrawerAction::docTypeOrder: {
        OrderNewPageArgs args;
        args.isRefund = item.docType->isRefund;
        args.doctypeID = item.docType->id;
        args.orderName = item.docType->name;
        args.docSubTypeSO = item.docType->docSubTypeSO;
        return makeScreen(route::sale, args);
    }
    case DrawerAction::myOrders: return makeScreen(route::orderList);
    case DrawerAction::heldTickets: return makeScreen(route::heldTickets);
    case DrawerAction::myCloseCashs: return makeScreen(route::closeCashList);
    case DrawerAction::products: return makeScreen(route::productList);
    case DrawerAction::customers: return makeScreen(route::customerList);
    case DrawerAction::settings: return makeScreen(route::settings);
    case DrawerAction::console: return makeScreen(route::console);
    // Log-out, change of role and cash close have no screen here; activate handles them before it
    // comes to this method.
    default: return nullptr;
    }
}

void MenuDrawer::activate(const DrawerItem &item)
{
    const QString context = QStringLiteral("MenuDrawer");
    switch (item.action) {
    case DrawerAction::none: return;
    case DrawerAction::logout: async::spawn(_handleLogout(), context); return;
    case DrawerAction::changeRole: async::spawn(_handleChangeRole(), context); return;
    case DrawerAction::closeCash: {
        // Guards against a second start while the close is loading; the busy state is checked in
        // _runInternalNavigation.
        if (m_cashCloseLoading)
            return;
        QPointer<MenuDrawer> self(this);
        async::spawn(_runInternalNavigation([self]() -> QCoro::Task<> {
                         // Copied into the coroutine, so the hook being replaced or emptied during
                         // the wait does not destroy the function that is running.
                         const auto startCloseCash = DrawerServices::instance().startCloseCash;
                         if (startCloseCash) {
                             QCoro::Task<> start = startCloseCash(self);
                             co_await std::move(start);
                         }
                     }),
                     context);
        return;
    }
    default: {
        if (m_busy)
            return;
        QPointer<MenuDrawer> self(this);
        // The screen is built inside the action, so nothing is created if the sale could not be
        // held or the drawer has gone by then.
        async::spawn(_runInternalNavigation([self, item]() -> QCoro::Task<> {
                         if (self)
                             co_await self->_navigateTo(self->screenFor(item));
                     }),
                     context);
        return;
    }
    }
}

// Takes charge of `screen`: it goes to the navigator or, if there is none, is deleted. No member
// is touched after the final wait, because the drawer may be gone by then.
QCoro::Task<> MenuDrawer::_navigateTo(QWidget *screen)
{
    Navigator *nav = navigator();
    if (!screen)
        co_return;
    if (!nav) {
        delete screen;
        co_return;
    }
    if (replacesHost(screen)) {
        // The host goes, and this drawer with it.
        nav->replace(screen);
        co_return;
    }
    co_await nav->push(screen);
}

bool MenuDrawer::isSaleScreen(const QWidget *screen)
{
    const QVariant entry = screen ? screen->property(kEntryProperty) : QVariant();
    if (!entry.isValid())
        return false;
    const auto action = static_cast<DrawerAction>(entry.toInt());
    return action == DrawerAction::newOrder || action == DrawerAction::docTypeOrder;
}

// True only when one sale screen follows another and the host is the navigator's current screen. A
// sale then takes the place of the previous one instead of being stacked on it; any other pair is
// pushed.
bool MenuDrawer::replacesHost(const QWidget *screen) const
{
    QWidget *host = hostScreen();
    const Navigator *nav = navigator();
    return nav && host && nav->current() == host && isSaleScreen(host) && isSaleScreen(screen);
}

// Runs one navigation at a time: marks the drawer busy, has the open sale held, then runs
// `action`. The action is taken by value on purpose: a coroutine lambda reads its captures from
// the lambda object, and this frame keeps that object alive until the action ends.
QCoro::Task<> MenuDrawer::_runInternalNavigation(std::function<QCoro::Task<>()> action)
{
    QPointer<MenuDrawer> self(this);
    if (m_busy)
        co_return;
    // Set before the first wait, so a second tap meets m_busy and is dropped.
    setBusy(true);
    std::exception_ptr failure;
    try {
        const auto &currentSaver = DrawerServices::instance().activeOrderSaver;
        // Kept as a local so that the function outlives the wait on its task. Without a saver
        // there is nothing to hold, and `kept` stays true.
        std::function<QCoro::Task<bool>()> saver;
        if (currentSaver) {
            saver = currentSaver();
        }
        bool kept = true;
        if (saver)
            kept = co_await saver();
        // The drawer may have been closed during the wait; then the navigation is dropped and no
        // member may be touched.
        if (!self)
            co_return;
        if (!kept) {
            // The sale could not be held: leaving its screen would lose it.
            ToastMessage::show(self->window(), tx(QStringLiteral("saleNotHeldStays")), ToastType::failure);
            self->setBusy(false);
            co_return;
        }
        co_await action();
        if (!self)
            co_return;
        self->setBusy(false);
    } catch (...) {
        // Stored so that the busy state is cleared before the failure goes on to the caller;
        // otherwise the rows would stay inert.
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            self->setBusy(false);
        std::rethrow_exception(failure);
    }
}

// Does not pass through _runInternalNavigation, which returns at once when busy, so log-out also
// works during another navigation.
QCoro::Task<> MenuDrawer::_handleLogout()
{
    QPointer<MenuDrawer> self(this);
    // The card hangs on the window, not on the drawer, which may close meanwhile.
    const bool yes = co_await askWithCard(window(), new LogoutConfirmDialog);
    if (!yes)
        co_return;
    // Stands before the check on the drawer, so a Yes clears the session even if the drawer closed
    // while the question was open.
    cleanSessionData();
    if (!self)
        co_return;
    if (Navigator *nav = self->navigator())
        nav->replace(makeScreen(route::login));
}

// Signs in again with the kept credentials to get the list of clients, then opens the role
// selection with it. No answer, be it from the hook or because no hook is set, ends the session
// and leads to the login screen.
QCoro::Task<> MenuDrawer::_handleChangeRole()
{
    QPointer<MenuDrawer> self(this);
    const auto preAuth = DrawerServices::instance().preAuth;
    std::optional<Json> answer;
    if (preAuth) {
        const QString userName = LoginCredentials::usuarioController.trimmed();
        const QString password = LoginCredentials::claveController.trimmed();
        QCoro::Task<std::optional<Json>> asking = preAuth(userName, password);
        answer = co_await std::move(asking);
    }
    // Comes before the cleaning: if the drawer was closed during the request, the session is left
    // as it is.
    if (!self)
        co_return;
    Navigator *nav = self->navigator();
    if (!answer) {
        cleanSessionData();
        // Replaces the whole stack, so no screen of the ended session can be returned to.
        if (nav)
            nav->replaceAll(makeScreen(route::login));
        co_return;
    }
    // An answer without "clients" still opens the screen, with an empty list.
    Json clients = Json::array();
    if (answer->is_object() && answer->contains("clients")) {
        clients = answer->at("clients");
    }
    if (nav) {
        // Spawned rather than awaited, since nothing here depends on when the pushed screen
        // closes.
        async::spawn(nav->push(makeScreen(route::config, ConfigPageArgs{clients})), QStringLiteral("MenuDrawer"));
    }
}

void MenuDrawer::keyPressEvent(QKeyEvent *event)
{
    const QList<DrawerEntryButton *> rows = entryButtons();
    // Stays -1 when no row has the focus; Down then goes to the first row and Up to the last.
    int index = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i]->hasFocus())
            index = i;
    switch (event->key()) {
    case Qt::Key_Escape:
        // Removes the whole overlay, scrim included, and the drawer with it.
        if (parentWidget())
            parentWidget()->deleteLater();
        return;
    case Qt::Key_Down:
        // Wraps around: with 12 rows, index 11 leads to 12 % 12 = 0. The Tab reason matters,
        // because DrawerEntryButton draws its focus ring only for Tab and Backtab.
        if (!rows.isEmpty())
            rows[(index + 1) % rows.size()]->setFocus(Qt::TabFocusReason);
        return;
    case Qt::Key_Up:
        if (!rows.isEmpty())
            rows[index <= 0 ? rows.size() - 1 : index - 1]->setFocus(Qt::BacktabFocusReason);
        return;
    default: QFrame::keyPressEvent(event);
    }
}

// Any drawer already on the screen is closed first, so one stays. The screen should be marked by
// then, because the rows are built, and the current one chosen, while the overlay is constructed.
MenuDrawer *MenuDrawer::openOver(QWidget *screen)
{
    closeOver(screen);
    auto *overlay = new DrawerOverlay(screen);
    overlay->show();
    overlay->raise();
    MenuDrawer *drawer = overlay->drawer;
    // Keyboard users start on the screen they are on, else on the first row.
    DrawerEntryButton *start = nullptr;
    for (DrawerEntryButton *b : drawer->entryButtons())
        if (b->isCurrent())
            start = b;
    if (!start && !drawer->entryButtons().isEmpty())
        start = drawer->entryButtons().first();
    if (start)
        start->setFocus(Qt::PopupFocusReason);
    return drawer;
}

// Finds overlays by object name among the direct children. deleteLater leaves the child list
// untouched while the loop walks it.
void MenuDrawer::closeOver(QWidget *screen)
{
    for (QObject *child : screen->children())
        if (child->objectName() == QLatin1String("menuDrawerOverlay"))
            static_cast<QWidget *>(child)->deleteLater();
}

// Records which entry `screen` belongs to. A drawer that is already open does not notice until its
// next rebuild. A docTypeOrder screen needs the id as well, or no row will be highlighted for it.
void MenuDrawer::markScreen(QWidget *screen, DrawerAction action, std::optional<qint64> docTypeId)
{
    screen->setProperty(kEntryProperty, int(action));
    if (docTypeId)
        screen->setProperty(kDocTypeProperty, *docTypeId);
}
