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
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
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
    followThemeAndLanguage(this, [this] { retranslate(); });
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
    if (POS::docTypesComplete.isEmpty()) {
        ToastMessage::show(this, tx(QStringLiteral("noDocTypesAvailable")), ToastType::help);
        return;
    }
    auto *sheet = new NewOrderSheet(newOrderDocTypes(POS::docTypesComplete, POS::refundDocTypeID), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

QList<Json> newOrderDocTypes(const QList<Json> &docTypes, std::optional<qint64> refundDocTypeId)
{
    QList<Json> out;
    for (const Json &t : docTypes) {
        if (json::text(t, "DocSubTypeSO") == QLatin1String("RM"))
            continue;
        if (refundDocTypeId && json::integer(t, "id") == refundDocTypeId)
            continue;
        out.append(t);
    }
    return out;
}

namespace {

QString typeName(const Json &t)
{
    QString name = json::text(t, "name");
    if (name.isEmpty())
        name = json::text(t, "Name");
    return name.isEmpty() ? QStringLiteral("Documento") : name;
}

std::optional<qint64> typeId(const Json &t)
{
    const auto it = t.find("id");
    if (it == t.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_string()) {
        bool ok = false;
        const qint64 v = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

} // namespace

NewOrderSheet::NewOrderSheet(const QList<Json> &types, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("newOrderSheet"));
    setModal(true);
    const AppTheme &theme = appThemeNotifier().value();
    auto *layout = new QVBoxLayout(this);
    if (types.isEmpty()) {
        auto *none = new QLabel(tx(QStringLiteral("noDocTypesAvailable")), this);
        none->setObjectName(QStringLiteral("sheetNoTypes"));
        none->setAlignment(Qt::AlignCenter);
        layout->addWidget(none);
    } else {
        auto *title = new QLabel(tx(QStringLiteral("documentType")), this);
        title->setFont(AppTheme::font(12, QFont::Bold));
        layout->addWidget(title);
        auto *line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        layout->addWidget(line);
        for (const Json &t : types) {
            auto *entry = new QPushButton(icons::icon(QStringLiteral("add_shopping_cart"), theme.scheme.primary),
                                          typeName(t), this);
            entry->setFlat(true);
            entry->setStyleSheet(QStringLiteral("text-align: left; padding: 10px;"));
            const std::optional<qint64> id = typeId(t);
            const QString name = typeName(t);
            connect(entry, &QPushButton::clicked, this, [this, id, name] {
                QWidget *host = parentWidget();
                close();
                OrderNewPageArgs args;
                args.doctypeID = id;
                args.orderName = name;
                if (Navigator *nav = navigatorFor(host))
                    nav->push(makeScreen(route::sale, args));
            });
            m_entries.append(entry);
            layout->addWidget(entry);
        }
    }
    resize(420, sizeHint().height());
}
