/*
 * Shows the message of a chart without sales and leads from its button to the sale screen. A click
 * runs newOrder(), which filters the terminal's document types, opens a NewOrderSheet over them
 * and waits for its finished signal. The sheet reports a position in the list, not a type, so the
 * entries, the filtered list and the lambda's copy of it must share one order. The free functions
 * read a type's name and id from JSON whose fields may be missing or differ in kind.
 */
#include "views/Home/dashboard/empty_metric_state.h"

#include "shared/app/routes.h"
#include "API/pos.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"
#include "shared/icons/icon.h"
#include "views/Home/order/sale/order_new_page_args.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

EmptyMetricState::EmptyMetricState(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyMetricState"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_icon);
    m_headline = new QLabel(this);
    m_headline->setAlignment(Qt::AlignCenter);
    m_headline->setFont(AppTheme::font(14, QFont::Black));
    layout->addWidget(m_headline);
    m_text = new QLabel(this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setProperty("role", "muted");
    layout->addWidget(m_text);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("emptyNewOrder"));
    m_button->setMaximumWidth(320);
    m_button->setMinimumHeight(40);
    m_button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(m_button, &QPushButton::clicked, this, &EmptyMetricState::newOrder);
    // Colours are baked into the pixmaps and the style sheet, so a theme change needs the same
    // refill as a language change.
    followThemeAndLanguage(this, [this] { retranslate(); });
    // The first fill; until it runs the labels and the button have no text. It needs all four
    // widgets to exist.
    retranslate();
}

void EmptyMetricState::retranslate()
{
    const AppTheme &theme = appThemeNotifier().value();
    QColor pale = theme.scheme.primary;
    pale.setAlphaF(0.35);
    m_icon->setPixmap(icons::icon(QStringLiteral("bar_chart"), pale, 64).pixmap(64, 64));
    m_headline->setText(tx(QStringLiteral("noOrdersRegistered")));
    m_text->setText(tx(QStringLiteral("readyForFirstOrder")));
    m_button->setText(tx(QStringLiteral("newOrder")));
    m_button->setIcon(icons::icon(QStringLiteral("add_shopping_cart"), theme.scheme.onPrimary));
    m_button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 10px; padding: 8px 16px; }")
            .arg(theme.scheme.primary.name(), theme.scheme.onPrimary.name()));
}

void EmptyMetricState::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void EmptyMetricState::newOrder()
{
    // The check is on the unfiltered list. When the terminal has only return types, the sheet
    // still opens and shows its own line about missing types.
    if (POS::docTypesComplete.isEmpty()) {
        ToastMessage::show(this, tx(QStringLiteral("noDocTypesAvailable")), ToastType::help);
        return;
    }
    const QList<Json> types = newOrderDocTypes(POS::docTypesComplete, POS::refundDocTypeID);
    auto *sheet = new NewOrderSheet(types, this);
    // Tied to this card: a choice made after the dashboard went opens nothing.
    connect(sheet, &BottomSheet::finished, this, [this, types](int index) {
        // An index outside the list, such as a negative one, opens nothing.
        if (index < 0 || index >= types.size())
            return;
        OrderNewPageArgs args;
        args.doctypeID = newOrderTypeId(types[index]);
        args.orderName = newOrderTypeName(types[index]);
        if (Navigator *nav = navigatorFor(this))
            nav->push(makeScreen(route::sale, args));
    });
    // Stays null when the filter left no type, since front() may not be called on an empty list.
    QPushButton *first = nullptr;
    if (!sheet->entries().isEmpty())
        first = sheet->entries().front();
    sheet->open(first);
}

QList<Json> newOrderDocTypes(const QList<Json> &docTypes, std::optional<qint64> refundDocTypeId)
{
    QList<Json> out;
    for (const Json &t : docTypes) {
        if (json::text(t, "DocSubTypeSO") == QLatin1String("RM"))
            continue;
        // Without a refund type id no type is dropped for its id; the subtype test above still
        // applies.
        if (refundDocTypeId && json::integer(t, "id") == refundDocTypeId)
            continue;
        out.append(t);
    }
    return out;
}

QString newOrderTypeName(const Json &t)
{
    // An empty "name" counts as missing too, so such a type with a "Name" of "Invoice" shows as
    // Invoice.
    QString name = json::text(t, "name");
    if (name.isEmpty())
        name = json::text(t, "Name");
    return name.isEmpty() ? QStringLiteral("Documento") : name;
}

std::optional<qint64> newOrderTypeId(const Json &t)
{
    const auto it = t.find("id");
    if (it == t.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_string()) {
        bool ok = false;
        // The text must be a whole number apart from blanks around it: " 12 " gives 12 and "12a"
        // gives none. A JSON fraction such as 12.5 is neither integer nor text, so it ends up
        // without an id as well.
        const qint64 v = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

namespace {

// One document type of the sheet: a cart in a circle of the primary colour's
// tint, the name, and a chevron at the end.
class NewOrderEntry : public QPushButton
{
public:
    NewOrderEntry(const QString &name, QWidget *parent)
        : QPushButton(name, parent)
    {
        setObjectName(QStringLiteral("newOrderEntry"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(60);
        setFont(WidgetTheme::current().bodyLarge);
        // Makes Qt repaint the button as the pointer enters and leaves, which the tint in
        // paintEvent() relies on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Replaces the push button's own drawing entirely, so hover and keyboard focus have to be made
    // visible here.
    void paintEvent(QPaintEvent *) override
    {
        const WidgetTheme &t = WidgetTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        if (underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(t.primary, 0.08));
            p.drawRoundedRect(box, 10, 10);
        }
        const QRectF circle(box.left() + 8, box.center().y() - 20, 40, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.primary, 0.12));
        p.drawEllipse(circle);
        icons::paint(p, QStringLiteral("add_shopping_cart"), circle.adjusted(9, 9, -9, -9), t.primary);
        const QRectF chevron(box.right() - 32, box.center().y() - 12, 24, 24);
        icons::paint(p, QStringLiteral("chevron_right"), chevron, t.grey);
        p.setFont(font());
        p.setPen(t.dark ? QColor(Qt::white) : t.onSurface);
        // The name gets what lies between circle and chevron: on an entry 400 wide the circle ends
        // at 48 and the chevron starts at 368, so the text runs from 64 to 360 and is elided past
        // 296.
        const QRectF textBox(circle.right() + 16, box.top(), chevron.left() - 8 - (circle.right() + 16), box.height());
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, textBox.width()));
    }
};

} // namespace

// Builds the content once, from the types and the theme of this moment. An empty list gives one
// line of text in place of the title and entries.
NewOrderSheet::NewOrderSheet(const QList<Json> &types, QWidget *opener)
    : BottomSheet(opener)
{
    setObjectName(QStringLiteral("newOrderSheet"));
    const WidgetTheme &t = WidgetTheme::current();
    QWidget *panel = this->panel();
    const QColor text = t.dark ? QColor(Qt::white) : t.onSurface;
    if (types.isEmpty()) {
        auto *none = new QLabel(tx(QStringLiteral("noDocTypesAvailable")), panel);
        none->setObjectName(QStringLiteral("sheetNoTypes"));
        none->setAlignment(Qt::AlignCenter);
        none->setFont(t.bodyLarge);
        none->setStyleSheet(QStringLiteral("color: %1; padding: 16px;").arg(text.name()));
        column()->addWidget(none);
    } else {
        auto *title = new QLabel(tx(QStringLiteral("documentType")), panel);
        title->setObjectName(QStringLiteral("sheetTitle"));
        QFont bold = t.titleLarge;
        bold.setBold(true);
        title->setFont(bold);
        title->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
        column()->addWidget(title);
        auto *line = new QFrame(panel);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(t.divider.name()));
        column()->addWidget(line);
        for (int i = 0; i < types.size(); ++i) {
            auto *entry = new NewOrderEntry(newOrderTypeName(types[i]), panel);
            // The index is captured by value and is the type's position in `types`. newOrder()
            // looks the choice up by it, so this loop may not skip or reorder types.
            connect(entry, &QPushButton::clicked, this, [this, i] { finish(i); });
            m_entries.append(entry);
            column()->addWidget(entry);
        }
    }
    column()->addStretch();
    place();
}

QList<NewOrderSheet *> NewOrderSheet::openOn(QWidget *window)
{
    // Only direct children count, so a sheet is found just while it is the window's own child. A
    // null window gives an empty list.
    return window ? window->findChildren<NewOrderSheet *>(QString(), Qt::FindDirectChildrenOnly)
                  : QList<NewOrderSheet *>();
}
