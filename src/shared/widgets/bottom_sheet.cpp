#include "shared/widgets/bottom_sheet.h"

#include "platform/async.h"
#include "shared/app/navigator.h"
#include "shared/widgets/widget_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

BottomSheet::BottomSheet(QWidget *opener)
    : QWidget(opener ? opener->window() : nullptr)
    , m_panel(new QWidget(this))
    , m_column(new QVBoxLayout(m_panel))
{
    const WidgetTheme &t = WidgetTheme::current();
    setFocusPolicy(Qt::StrongFocus);
    m_panel->setObjectName(QStringLiteral("bottomSheetPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground, true);
    m_panel->setStyleSheet(QStringLiteral("QWidget#bottomSheetPanel { background: %1; border-top-left-radius: 16px;"
                                          " border-top-right-radius: 16px; }")
                               .arg(t.card.name()));
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(8);
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    hide();
    closeWithScreen(opener, this, [this] { finish(-1); });
}

void BottomSheet::open(QWidget *first)
{
    place();
    show();
    raise();
    if (first)
        first->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void BottomSheet::place()
{
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    const int h = std::min(height() * 2 / 3, m_panel->sizeHint().height() + 16);
    m_panel->setGeometry(0, height() - h, width(), h);
}

void BottomSheet::finish(int index)
{
    if (m_done)
        return;
    m_done = true;
    hide();
    emit finished(index);
    async::deleteAfterDelivery(this);
}

bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void BottomSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(-1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void BottomSheet::mousePressEvent(QMouseEvent *event)
{
    if (!m_panel->geometry().contains(event->position().toPoint()))
        finish(-1);
}

void BottomSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 90));
}
