/*
 * Shows the possible targets as rows of a bottom sheet and waits for one to be picked. A clicked
 * row finishes the sheet with its position, and the waiting coroutine turns that number back into
 * a target. The rows must therefore stay in the order of the target list.
 */
#include "views/Home/order/history/convert_sheet.h"

#include "shared/widgets/widget_theme.h"
#include "shared/icons/icon.h"

#include <QCoro/QCoroSignal>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ConvertSheet::ConvertSheet(const QString &title, const QList<ConvertTarget> &targets, QWidget *opener)
    : BottomSheet(opener)
{
    const WidgetTheme &t = WidgetTheme::current();
    setObjectName(QStringLiteral("convertSheet"));
    QWidget *panel = this->panel();
    m_title = new QLabel(title, panel);
    QFont bold = t.titleLarge;
    bold.setBold(true);
    m_title->setFont(bold);
    column()->addWidget(m_title);
    auto *line = new QFrame(panel);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(t.divider.name()));
    column()->addWidget(line);
    const QIcon transform = icons::icon(QStringLiteral("transform"), t.primary);
    for (int i = 0; i < targets.size(); ++i) {
        auto *row = new QPushButton(transform, targets[i].name, panel);
        row->setObjectName(QStringLiteral("convertRow"));
        row->setCursor(Qt::PointingHandCursor);
        // The hover colour is written as HexArgb to keep its 12 % opacity; the plain name() drops
        // the alpha and would give a solid colour.
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px; border: none;"
                                          " border-radius: 8px; background: transparent; color: %1; }"
                                          " QPushButton:hover, QPushButton:focus { background: %2; }")
                               .arg(t.onSurface.name(), withOpacity(t.primary, 0.12).name(QColor::HexArgb)));
        // Captures the position by value, since the loop variable is gone by the time of a click.
        connect(row, &QPushButton::clicked, this, [this, i] { finish(i); });
        column()->addWidget(row);
        m_rows.append(row);
    }
    column()->addStretch();
    place();
}

QString ConvertSheet::title() const { return m_title->text(); }

QList<ConvertSheet *> ConvertSheet::openOn(QWidget *window)
{
    // Looks at direct children only, so sheets nested deeper in the window are not listed. A null
    // window gives an empty list.
    return window ? window->findChildren<ConvertSheet *>(QString(), Qt::FindDirectChildrenOnly)
                  : QList<ConvertSheet *>();
}

// Title and targets are taken by value: the coroutine keeps its own copies while the sheet is
// open, whatever the caller does with its list.
QCoro::Task<std::optional<ConvertTarget>> chooseConvertTarget(QWidget *screen, QString title,
                                                              QList<ConvertTarget> targets)
{
    if (!screen)
        co_return std::nullopt;
    QPointer<ConvertSheet> sheet = new ConvertSheet(title, targets, screen);
    QPushButton *first = nullptr;
    if (!sheet->rows().isEmpty())
        first = sheet->rows().front();
    sheet->open(first);
    const int index = co_await qCoro(sheet.data(), &ConvertSheet::finished);
    std::optional<ConvertTarget> chosen;
    // An index outside the list means no choice: with three targets, 0 to 2 pick one, while -1 or
    // 3 gives none.
    if (index >= 0 && index < targets.size())
        chosen = targets[index];
    co_return chosen;
}
