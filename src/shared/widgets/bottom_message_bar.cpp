#include "shared/widgets/bottom_message_bar.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Keeps the bar at the bottom of its window while the window resizes.
class BottomMessageBar : public QLabel
{
public:
    BottomMessageBar(const QString &text, const QColor &background, QWidget *window) : QLabel(text, window)
    {
        setObjectName(QStringLiteral("bottomMessageBar"));
        setWordWrap(true);
        setMargin(14);
        setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; }").arg(background.name()));
        window->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            place();
        return QLabel::eventFilter(watched, event);
    }

private:
    void place()
    {
        auto *window = parentWidget();
        const int h = heightForWidth(window->width());
        setGeometry(0, window->height() - h, window->width(), h);
        raise();
    }
};

} // namespace

void showBottomMessageBar(QWidget *context, const QString &text, const QColor &background, int durationMs)
{
    if (!context)
        return;
    QWidget *window = context->window();
    auto *bar = new BottomMessageBar(text, background, window);
    bar->show();
    QPointer<QLabel> guard(bar);
    QTimer::singleShot(durationMs, bar, [guard] {
        if (guard)
            guard->deleteLater();
    });
}
