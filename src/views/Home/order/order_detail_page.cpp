/*
 * Shows one order as a read-only page, built once in the constructor from the record it is given.
 * From top to bottom come the title bar, the header rows that have a value, the scrolling order
 * lines and the total. The close button and the Escape key both end in closePage, which takes the
 * page off its navigator.
 */
#include "views/Home/order/order_detail_page.h"

#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/format/formatters.h"
#include "shared/localization/localization.h"
#include "views/Home/order/my_order_print_generator.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A missing key or a value that is no object gives an empty text, which the callers below use to
// skip a row or try the next name.
QString field(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) ? printText(object.at(key)) : QString();
}

} // namespace

// The parameter has been moved from once the body runs, so everything below must read m_order, not
// `order`.
OrderDetailPage::OrderDetailPage(OrderRecord order, QWidget *parent) : QWidget(parent), m_order(std::move(order))
{
    setObjectName(QStringLiteral("screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(10);

    auto *bar = new QHBoxLayout;
    auto *title = new QLabel(tx(QStringLiteral("orderDocumentNo"), {{QStringLiteral("number"), field(m_order, "DocumentNo")}}),
                             this);
    title->setProperty("role", "headline");
    bar->addWidget(title, 1);
    m_close = new QPushButton(tx(QStringLiteral("close")), this);
    m_close->setObjectName(QStringLiteral("orderDetailClose"));
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QPushButton::clicked, this, &OrderDetailPage::closePage);
    bar->addWidget(m_close);
    layout->addLayout(bar);

    // The default applies only when the key is absent. A null stored under it comes through as
    // null, and field then returns an empty text.
    const Json partner = m_order.value("bpartner", Json::object());
    const Json doctype = m_order.value("doctypetarget", Json::object());
    const QList<QPair<QString, QString>> rows{
        {tx(QStringLiteral("orderCustomer")), field(partner, "name")},
        {tx(QStringLiteral("orderDate")), formatIdempiereDateUI(field(m_order, "Created"))},
        {tx(QStringLiteral("orderStatus")), field(m_order, "DocStatus")},
        {QString(), field(doctype, "name")},
    };
    for (const auto &[label, value] : rows) {
        // Rows without a value are left out, so no label stands alone; the document type's row has
        // no label and shows just its value.
        if (value.isEmpty())
            continue;
        auto *line = new QLabel(label.isEmpty() ? value : label + QStringLiteral(": ") + value, this);
        line->setWordWrap(true);
        layout->addWidget(line);
    }

    auto *lines = new QLabel(this);
    lines->setObjectName(QStringLiteral("orderDetailLines"));
    QStringList text;
    const Json orderLines = m_order.value("C_OrderLine", Json::array());
    if (orderLines.is_array())
        for (const Json &line : orderLines) {
            // The name is the product's Name, then its identifier, then the charge's identifier
            // for a line without a named product.
            QString name = field(line.value("M_Product_ID", Json::object()), "Name");
            if (name.isEmpty())
                name = field(line.value("M_Product_ID", Json::object()), "identifier");
            if (name.isEmpty())
                name = field(line.value("C_Charge_ID", Json::object()), "identifier");
            // All three texts go into one arg call, which replaces the markers in a single pass: a
            // product name containing %3 is not filled in by mistake.
            text << QStringLiteral("%1 × %2   %3")
                        .arg(field(line, "QtyOrdered"), name, formatAmount(json::number(line, "LineNetAmt")));
        }
    lines->setText(text.join(QLatin1Char('\n')));
    // The lines share one label, so a mouse selection can run across several of them.
    lines->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(lines);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The stretch gives spare height to the scroll area, which keeps the total below it in view
    // however many lines there are.
    layout->addWidget(scroll, 1);

    auto *total = new QLabel(tx(QStringLiteral("total")) + QStringLiteral(": B/.")
                                 + formatAmount(json::number(m_order, "GrandTotal")),
                             this);
    total->setObjectName(QStringLiteral("orderDetailTotal"));
    total->setProperty("role", "title");
    layout->addWidget(total);
}

void OrderDetailPage::keyPressEvent(QKeyEvent *event)
{
    // Escape is handled here and goes no further; other keys keep the default handling.
    if (event->key() == Qt::Key_Escape) {
        closePage();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OrderDetailPage::closePage()
{
    // Pops only while this page is the current one, so a repeated close, or one made under another
    // page, does not remove the wrong page.
    if (Navigator *nav = navigatorFor(this); nav && nav->current() == this)
        nav->pop(QVariant(false));
}
