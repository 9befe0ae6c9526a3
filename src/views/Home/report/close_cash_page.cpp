/*
 * Shows the user's cash closes as a column of cards under a switch that limits them to the user's
 * own records. The page owns a list state and redraws the whole list from it whenever that state
 * emits changed. The switch, the retry button and the automatic retry only start reads; they never
 * touch the cards directly. A card reports a click with its row, and the page opens the detail
 * screen from it. Going back replaces this screen with the dashboard.
 */
#include "views/Home/report/close_cash_page.h"

#include "shared/app/routes.h"
#include "platform/async.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/widgets/glass_switch.h"
#include "shared/widgets/read_retry.h"
#include "shared/widgets/shimmer_list.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"
#include "shared/icons/icon.h"
#include "shared/widgets/page_frame.h"
#include "views/Home/report/close_cash_detail_page.h"
#include "views/Home/report/close_cash_list_state.h"
#include "views/Home/report/report_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *text(const QString &t, int size, QFont::Weight weight, QWidget *parent)
{
    auto *l = new QLabel(t, parent);
    l->setFont(AppTheme::font(size, weight));
    return l;
}

// Builds an icon with a small muted caption above its value. The value's weight follows its size:
// above 10 it is semi-bold, so the terminal at 12 stands out from the user and dates at 10. The
// icon is rendered in the primary colour of the moment, so a theme change needs a newly built
// widget.
QWidget *captioned(const QString &icon, const QString &caption, const QString &value, int valueSize, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    auto *ic = new QLabel(w);
    ic->setPixmap(icons::icon(icon, appThemeNotifier().value().scheme.primary, 20).pixmap(20, 20));
    row->addWidget(ic, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(1);
    auto *cap = text(caption, 8, QFont::Normal, w);
    cap->setProperty("role", "muted");
    col->addWidget(cap);
    col->addWidget(text(value, valueSize, valueSize > 10 ? QFont::DemiBold : QFont::Normal, w));
    row->addLayout(col, 1);
    return w;
}

} // namespace

CloseCashCard::CloseCashCard(const CloseCashRow &row, QWidget *parent)
    : QWidget(parent)
    , m_row(row)
{
    setObjectName(QStringLiteral("closeCashCard"));
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    layout->addWidget(captioned(QStringLiteral("terminal"), tx(QStringLiteral("terminal")),
                                closeCashRefName(row, "C_POS_ID"), 12, this));
    layout->addWidget(captioned(QStringLiteral("person"), tx(QStringLiteral("user")),
                                closeCashRefName(row, "SalesRep_ID"), 10, this));
    // A QBoxLayout rather than a QHBoxLayout, because resizeEvent flips its direction between side
    // by side and stacked. Both dates have stretch 1 and share the width equally.
    m_dates = new QBoxLayout(QBoxLayout::LeftToRight);
    m_dates->addWidget(captioned(QStringLiteral("calendar_month"), tx(QStringLiteral("closeCashFrom")),
                                 formatCloseCashDateUI(json::text(row, "DateFrom")), 10, this),
                       1);
    m_dates->addWidget(captioned(QStringLiteral("schedule"), tx(QStringLiteral("closeCashUntil")),
                                 formatCloseCashDateUI(json::text(row, "DateTrx")), 10, this),
                       1);
    layout->addLayout(m_dates);
    auto *statusLine = new QHBoxLayout;
    const QString status = json::text(row, "DocStatus");
    // Without a status the pill is left out, since docStatusPill would give an empty label beside
    // a flag icon.
    if (!status.isEmpty())
        statusLine->addWidget(new StatusPillLabel(status, this));
    // A missing or unreadable count is shown as 0.
    auto *orders = text(tx(QStringLiteral("orders")) + QStringLiteral(": ")
                            + QString::number(json::integer(row, "TotalOrders").value_or(0)),
                        9, QFont::Normal, this);
    orders->setObjectName(QStringLiteral("closeCashOrders"));
    statusLine->addWidget(orders);
    statusLine->addStretch();
    layout->addLayout(statusLine);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    auto *totalLine = new QHBoxLayout;
    totalLine->addWidget(text(tx(QStringLiteral("total")), 10, QFont::Normal, this));
    totalLine->addStretch();
    // A missing total is passed on as null, which closeCashAmount reads as 0, so the card still
    // shows an amount.
    const auto grand = row.find("GrandTotal");
    auto *total = text(closeCashListMoney(grand == row.end() ? Json(nullptr) : *grand), 16, QFont::Bold, this);
    total->setObjectName(QStringLiteral("closeCashTotal"));
    total->setStyleSheet(QStringLiteral("color: %1;").arg(appThemeNotifier().value().scheme.primary.name()));
    totalLine->addWidget(total);
    layout->addLayout(totalLine);
}

// Reads the direction last set by resizeEvent; until the first resize it is false, as the dates
// start side by side.
bool CloseCashCard::datesStacked() const { return m_dates->direction() == QBoxLayout::TopToBottom; }

void CloseCashCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // 32 is the left and right layout margin of 16 each: a card 332 wide leaves 300 for the dates.
    // Change it together with the margins set in the constructor.
    const int inner = contentsRect().width() - 32;
    m_dates->setDirection(inner >= CloseCashPage::kSideBySideFrom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void CloseCashCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release inside the card opens it, so a press can be cancelled by dragging off before
    // letting go.
    if (rect().contains(event->position().toPoint()))
        emit opened(m_row);
    QWidget::mouseReleaseEvent(event);
}

void CloseCashCard::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = appThemeNotifier().value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.divider, 1));
    p.setBrush(theme.card);
    // A 1-pixel pen is centred on the outline, so the half-pixel inset keeps the whole stroke
    // inside the widget instead of clipping its outer half.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

CloseCashPage::CloseCashPage(QWidget *parent)
    : QWidget(parent)
    , m_state(new CloseCashListState(CloseCashListState::server(ScreenContext(this)), this))
{
    setObjectName(QStringLiteral("closeCashPage"));
    MenuDrawer::markScreen(this, DrawerAction::myCloseCashs);
    // Its back replaces it with the dashboard (handleBack).
    Navigator::declareNeverClosesOntoBeneath(this);
    // Without a focus policy the page would not take focus by click or Tab, and keyPressEvent
    // would miss Escape and Back.
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new PageFrame(this, PageFrame::Leading::menu, this);
    m_frame->setBarGap(-1);
    layout->addWidget(m_frame);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *switchRow = new QHBoxLayout;
    auto *caption = text(tx(QStringLiteral("onlyMyRecords")), 11, QFont::Bold, content);
    switchRow->addWidget(caption, 1);
    // The initial true has to match the initial m_onlyMine of the list state, because the first
    // read uses the state's value, not the switch's.
    m_switch = new GlassSwitch(
        true, [this](bool v) { setOnlyMine(v); }, content);
    m_switch->setObjectName(QStringLiteral("onlyMineSwitch"));
    switchRow->addWidget(m_switch);
    column->addLayout(switchRow);
    // The list has a holder and layout of its own, so rebuildList can empty it without disturbing
    // the switch row above.
    m_listHolder = new QWidget(content);
    m_list = new QVBoxLayout(m_listHolder);
    m_list->setContentsMargins(0, 8, 0, 0);
    m_list->setSpacing(12);
    column->addWidget(m_listHolder);
    m_frame->setContent(content);
    // The title and caption can be updated in place, but the cards hold translated texts and theme
    // colours fixed when they were built, so the list is rebuilt.
    followThemeAndLanguage(this, [this, caption] {
        m_frame->setTitle(tx(QStringLiteral("mycloseCashs")));
        caption->setText(tx(QStringLiteral("onlyMyRecords")));
        rebuildList();
    });
    m_frame->setTitle(tx(QStringLiteral("mycloseCashs")));
    rebuildList();
    // Connected before the first read starts, so that no change the read reports is missed.
    connect(m_state, &CloseCashListState::changed, this, &CloseCashPage::rebuildList);
    // Both conditions are needed: load leaves the failure flag of the previous read set until the
    // new answer arrives, so the flag alone would also hold while a retry is running.
    m_readRetry = new ReadRetry(
        this, [this] { return m_state->loadFailed() && !m_state->isLoading(); },
        [this] { async::spawn(m_state->load(), QStringLiteral("CloseCashPage::load")); });
    async::spawn(m_state->load(), QStringLiteral("CloseCashPage::load"));
}

bool CloseCashPage::isLoading() const { return m_state->isLoading(); }

bool CloseCashPage::loadFailed() const { return m_state->loadFailed(); }

bool CloseCashPage::onlyMine() const { return m_state->onlyMine(); }

const QList<CloseCashRow> &CloseCashPage::rows() const { return m_state->rows(); }

void CloseCashPage::setOnlyMine(bool onlyMine)
{
    // Brings the switch in line when the value is set from code rather than by the user.
    m_switch->setValue(onlyMine);
    async::spawn(m_state->setOnlyMine(onlyMine), QStringLiteral("CloseCashPage::load"));
}

// Empties the list and shows exactly one of four views: loading, failure, no records or cards.
// Loading is tested first because the rows and failure flag of the previous read stay in the state
// while a new one runs; testing them earlier would show old results as current.
void CloseCashPage::rebuildList()
{
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (item->widget()) {
            // The retry button can lead here from its own click handler, so widgets are deleted
            // later, not at once. Hiding them first keeps them from showing over the new content
            // until then.
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        // takeAt hands the layout item over to the caller, and deleting the item does not delete
        // its widget.
        delete item;
    }
    // These point at widgets just scheduled for deletion, so they are cleared before any of the
    // early returns below.
    m_cards.clear();
    m_retry = nullptr;
    if (m_state->isLoading()) {
        m_list->addWidget(new ShimmerList(4, 8, m_listHolder));
        return;
    }
    // A failed read leaves the list unknown: saying "no records" would be a
    // false zero. The failure and a retry take its place.
    if (m_state->loadFailed()) {
        auto *failure = new QWidget(m_listHolder);
        failure->setObjectName(QStringLiteral("closeCashListFailure"));
        auto *failureColumn = new QVBoxLayout(failure);
        failureColumn->setContentsMargins(0, 0, 0, 0);
        auto *why = text(tx(QStringLiteral("closeCashListFailed")), 10, QFont::Normal, failure);
        why->setObjectName(QStringLiteral("closeCashListFailed"));
        why->setAlignment(Qt::AlignCenter);
        why->setWordWrap(true);
        why->setStyleSheet(QStringLiteral("color: %1;").arg(WidgetTheme::current().error.name()));
        failureColumn->addWidget(why);
        m_retry = new QPushButton(tx(QStringLiteral("retry")), failure);
        m_retry->setObjectName(QStringLiteral("closeCashListRetry"));
        m_retry->setCursor(Qt::PointingHandCursor);
        connect(m_retry, &QPushButton::clicked, this,
                [this] { async::spawn(m_state->load(), QStringLiteral("CloseCashPage::load")); });
        failureColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
        m_list->addWidget(failure);
        return;
    }
    if (m_state->rows().isEmpty()) {
        auto *none = text(tx(QStringLiteral("errorNoRecords")), 10, QFont::Normal, m_listHolder);
        none->setObjectName(QStringLiteral("closeCashNoRecords"));
        none->setAlignment(Qt::AlignCenter);
        m_list->addWidget(none);
        return;
    }
    for (const CloseCashRow &row : m_state->rows()) {
        auto *card = new CloseCashCard(row, m_listHolder);
        // The clicked row becomes the detail's first record, which it can show until its own read
        // answers. Without a navigator the click does nothing.
        connect(card, &CloseCashCard::opened, this, [this](const CloseCashRow &r) {
            if (Navigator *nav = navigatorFor(this))
                nav->push(new CloseCashDetailPage(r));
        });
        m_cards.append(card);
        m_list->addWidget(card);
    }
}

void CloseCashPage::handleBack()
{
    // The screen is replaced rather than popped, so back leads to the dashboard whatever lies
    // beneath; this matches the declaration made in the constructor.
    if (Navigator *nav = navigatorFor(this))
        nav->replace(makeScreen(route::dashboard));
}

void CloseCashPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        // Accepting the key keeps it from travelling on to a parent widget, which could otherwise
        // handle the same back press again.
        event->accept();
        handleBack();
        return;
    }
    QWidget::keyPressEvent(event);
}
