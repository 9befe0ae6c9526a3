#include "shared/widgets/bottom_message_bar.h"

#include "platform/async.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace {
const char *kName = "bottomMessageBar";
}

BottomMessageBar::BottomMessageBar(const QString &text, const QColor &background, QWidget *window)
    : QFrame(window)
    , m_background(background)
{
    setObjectName(QString::fromLatin1(kName));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 6px; }"
                                 " QLabel { color: white; background: transparent; }")
                      .arg(QString::fromLatin1(kName), background.name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    m_label = new QLabel(text, this);
    m_label->setWordWrap(true);
    row->addWidget(m_label);
    setAccessibleName(text);
    window->installEventFilter(this);
    place();
    show();
    raise();
}

QString BottomMessageBar::text() const { return m_label->text(); }

BottomMessageBar *BottomMessageBar::current(QWidget *window)
{
    return window ? window->findChild<BottomMessageBar *>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

bool BottomMessageBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}

void BottomMessageBar::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    const int width = std::min(window->width() - 32, 560);
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((window->width() - width) / 2, window->height() - height - 24, width, height);
}

void showBottomMessageBar(QWidget *context, const QString &text, const QColor &background, int durationMs)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return;
    delete BottomMessageBar::current(window);
    QPointer<BottomMessageBar> bar = new BottomMessageBar(text, background, window);
    const auto lifetime = async::scaledLimit(std::chrono::milliseconds(durationMs));
    QTimer::singleShot(lifetime, bar, [bar] {
        if (bar)
            bar->deleteLater();
    });
}
