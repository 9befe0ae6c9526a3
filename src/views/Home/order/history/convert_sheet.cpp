#include "views/Home/order/history/convert_sheet.h"

#include "shared/widgets/widget_theme.h"
#include "shared/icons/icon.h"

#include <QCoro/QCoroSignal>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

ConvertSheet::ConvertSheet(const QString &title, const QList<ConvertTarget> &targets, QWidget *window)
    : QWidget(window)
{
    const WidgetTheme &t = WidgetTheme::current();
    setObjectName(QStringLiteral("convertSheet"));
    setFocusPolicy(Qt::StrongFocus);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("convertPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground, true);
    m_panel->setStyleSheet(QStringLiteral("QWidget#convertPanel { background: %1; border-top-left-radius: 16px;"
                                          " border-top-right-radius: 16px; }")
                               .arg(t.card.name()));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    m_title = new QLabel(title, m_panel);
    QFont bold = t.titleLarge;
    bold.setBold(true);
    m_title->setFont(bold);
    column->addWidget(m_title);
    auto *line = new QFrame(m_panel);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(t.divider.name()));
    column->addWidget(line);
    const QIcon transform = icons::icon(QStringLiteral("transform"), t.primary);
    for (int i = 0; i < targets.size(); ++i) {
        auto *row = new QPushButton(transform, targets[i].name, m_panel);
        row->setObjectName(QStringLiteral("convertRow"));
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px; border: none;"
                                          " border-radius: 8px; background: transparent; color: %1; }"
                                          " QPushButton:hover, QPushButton:focus { background: %2; }")
                               .arg(t.onSurface.name(), withOpacity(t.primary, 0.12).name(QColor::HexArgb)));
        connect(row, &QPushButton::clicked, this, [this, i] { finish(i); });
        column->addWidget(row);
        m_rows.append(row);
    }
    column->addStretch();
    window->installEventFilter(this);
    place();
}

QString ConvertSheet::title() const { return m_title->text(); }

QList<ConvertSheet *> ConvertSheet::openOn(QWidget *window)
{
    return window ? window->findChildren<ConvertSheet *>(QString(), Qt::FindDirectChildrenOnly)
                  : QList<ConvertSheet *>();
}

void ConvertSheet::place()
{
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    const int h = std::min(height() * 2 / 3, m_panel->sizeHint().height() + 16);
    m_panel->setGeometry(0, height() - h, width(), h);
}

void ConvertSheet::finish(int index)
{
    if (m_done)
        return;
    m_done = true;
    hide();
    emit finished(index);
    deleteLater();
}

bool ConvertSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void ConvertSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(-1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ConvertSheet::mousePressEvent(QMouseEvent *event)
{
    if (!m_panel->geometry().contains(event->position().toPoint()))
        finish(-1);
}

void ConvertSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 90));
}

QCoro::Task<std::optional<ConvertTarget>> chooseConvertTarget(QWidget *screen, QString title,
                                                              QList<ConvertTarget> targets)
{
    QWidget *window = screen ? screen->window() : nullptr;
    if (!window)
        co_return std::nullopt;
    QPointer<ConvertSheet> sheet = new ConvertSheet(title, targets, window);
    sheet->show();
    sheet->raise();
    if (!sheet->rows().isEmpty())
        sheet->rows().front()->setFocus();
    else
        sheet->setFocus();
    const int index = co_await qCoro(sheet.data(), &ConvertSheet::finished);
    std::optional<ConvertTarget> chosen;
    if (index >= 0 && index < targets.size())
        chosen = targets[index];
    co_return chosen;
}
