#include "shared/toast/toast_message.h"

#include "platform/clock.h"
#include "theme/app_themes.h"
#include "shared/icons/icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

ToastStyle toastStyle(ToastType type)
{
    switch (type) {
    case ToastType::success: return {QColor(0xFF00B69B), QColor(0xFF32BC32)};
    case ToastType::failure: return {QColor(0xFFEF3826), QColor(0xFFFF3A30)};
    case ToastType::warning: return {QColor(0xFFFFA756), QColor(0xFFFFB600)};
    case ToastType::help: return {QColor(0xFF5A8CFF), QColor(0xFF47AFFF)};
    }
    return {};
}

namespace {

QString iconOf(ToastType type)
{
    switch (type) {
    case ToastType::success: return QStringLiteral("check_circle");
    case ToastType::failure: return QStringLiteral("error");
    case ToastType::warning: return QStringLiteral("warning");
    case ToastType::help: return QStringLiteral("info");
    }
    return QStringLiteral("info");
}

constexpr int dismissDragPx = 80;

// Dismisses its toast when the screen it watches is hidden; it lives as
// long as the toast, so a toast already gone watches nothing.
class ScreenBoundToast : public QObject
{
public:
    ScreenBoundToast(ToastWidget *toast, QWidget *screen)
        : QObject(toast)
        , m_toast(toast)
    {
        screen->installEventFilter(this);
        connect(screen, &QObject::destroyed, toast, &ToastWidget::dismiss);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            m_toast->dismiss();
        return false;
    }

private:
    ToastWidget *m_toast;
};

double channel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(const QColor &c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor mix(const QColor &from, const QColor &to, double amount)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

} // namespace

QColor toastBackground(ToastType type)
{
    // A very pale tint of the frame colour over the card colour.
    const double amount = appThemeNotifier().isDark() ? 0.16 : 0.08;
    return mix(appThemeNotifier().value().card, toastStyle(type).frame, amount);
}

QColor toastTextColor(ToastType type)
{
    // The kind's colour, darkened (light theme) or lightened (dark theme)
    // until it reads on the bar: the pure colours are too pale for text.
    const QColor background = toastBackground(type);
    const QColor towards = appThemeNotifier().isDark() ? QColor(Qt::white) : QColor(Qt::black);
    const QColor kind = toastStyle(type).color;
    QColor text = kind;
    for (int step = 1; step <= 20 && contrast(text, background) < 4.6; ++step)
        text = mix(kind, towards, step * 0.05);
    return text;
}

ToastWidget::ToastWidget(const QString &message, ToastType type, QWidget *parent)
    : QFrame(parent)
    , m_type(type)
    , m_style(toastStyle(type))
{
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_StyledBackground, false);
    setFixedWidth(400);
    setMinimumHeight(64);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 8, 14);
    row->setSpacing(12);
    m_icon = new QLabel;
    m_icon->setFixedSize(26, 26);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_label = new QLabel(message);
    m_label->setWordWrap(true);
    m_label->setFont(AppTheme::font(11));
    row->addWidget(m_label, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("toastClose"));
    m_close = close;
    applyTheme();
    // A toast shown across a theme switch keeps its text readable.
    connect(&appThemeNotifier(), &AppThemeNotifier::changed, this, &ToastWidget::applyTheme);
    close->setIconSize(QSize(18, 18));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; }"));
    connect(close, &QToolButton::clicked, this, &ToastWidget::dismiss);
    row->addWidget(close, 0, Qt::AlignTop);

    m_total = Clock::scaled(std::chrono::milliseconds(ToastMessage::lifetimeMs)).count();
    m_remainingAtStart = m_total;
    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &QTimer::timeout, this, &ToastWidget::dismiss);
    m_closeTimer.start(static_cast<int>(m_total));
    m_running.start();
    m_progressTimer.setInterval(50);
    connect(&m_progressTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_progressTimer.start();
}

QString ToastWidget::message() const { return m_label->text(); }

void ToastWidget::applyTheme()
{
    const QColor text = toastTextColor(m_type);
    // The icon in the text's shade of the kind's colour: the pure one is too pale to see.
    m_icon->setPixmap(icons::pixmap(iconOf(m_type), text, 26, devicePixelRatioF()));
    m_label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(text.name()));
    m_close->setIcon(icons::icon(QStringLiteral("close"), text, 18));
    update();
}

qint64 ToastWidget::remainingMs() const
{
    if (m_paused)
        return m_remainingAtStart;
    return qMax<qint64>(0, m_remainingAtStart - m_running.elapsed());
}

void ToastWidget::pause()
{
    if (m_paused)
        return;
    m_remainingAtStart = remainingMs();
    m_paused = true;
    m_closeTimer.stop();
}

void ToastWidget::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    m_running.restart();
    m_closeTimer.start(static_cast<int>(qMax<qint64>(1, m_remainingAtStart)));
}

void ToastWidget::restart()
{
    m_remainingAtStart = m_total;
    if (!m_paused) {
        m_running.restart();
        m_closeTimer.start(static_cast<int>(m_total));
    }
    update();
}

void ToastWidget::letClicksThrough()
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_close->hide();
}

void ToastWidget::dismiss()
{
    // Its screen may go after its own timer or close button took it.
    if (m_dismissed)
        return;
    m_dismissed = true;
    m_closeTimer.stop();
    m_progressTimer.stop();
    hide();
    emit dismissed();
    deleteLater();
}

void ToastWidget::enterEvent(QEnterEvent *event)
{
    pause();
    QFrame::enterEvent(event);
}

void ToastWidget::leaveEvent(QEvent *event)
{
    resume();
    QFrame::leaveEvent(event);
}

void ToastWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    p.fillPath(path, toastBackground(m_type));
    // The time left, along the bottom edge.
    const double left = m_total > 0 ? static_cast<double>(remainingMs()) / static_cast<double>(m_total) : 0;
    p.save();
    p.setClipPath(path);
    QColor track = m_style.color;
    track.setAlphaF(0.15);
    p.fillRect(QRectF(box.left(), box.bottom() - 4, box.width(), 4), track);
    p.fillRect(QRectF(box.left(), box.bottom() - 4, box.width() * left, 4), m_style.color);
    p.restore();
    p.setPen(QPen(m_style.frame, 1.5));
    p.drawPath(path);
}

void ToastWidget::mousePressEvent(QMouseEvent *event)
{
    m_dragging = true;
    m_dragStartX = static_cast<int>(event->globalPosition().x());
}

void ToastWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const int dx = static_cast<int>(event->globalPosition().x()) - m_dragStartX;
    if (std::abs(dx) > dismissDragPx) {
        m_dragging = false;
        dismiss();
    }
}

void ToastWidget::mouseReleaseEvent(QMouseEvent *)
{
    // A plain click does nothing.
    m_dragging = false;
}

ToastHost::ToastHost(QWidget *window, Edge edge)
    : QWidget(window)
    , m_edge(edge)
{
    setObjectName(edge == Edge::top ? QStringLiteral("toastHostTop") : QStringLiteral("toastHost"));
    // Not WA_TranslucentBackground: on a child widget it left the toasts
    // unpainted (a bar without text). A plain child paints no background.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    m_column->setSizeConstraint(QLayout::SetFixedSize);
    // The top one stands over what the user is asked: a click there is
    // meant for the button beneath.
    if (edge == Edge::top)
        setAttribute(Qt::WA_TransparentForMouseEvents);
    window->installEventFilter(this);
    hide();
}

ToastHost *ToastHost::forWindow(QWidget *window, Edge edge)
{
    const QString name = edge == Edge::top ? QStringLiteral("toastHostTop") : QStringLiteral("toastHost");
    if (auto *host = window->findChild<ToastHost *>(name, Qt::FindDirectChildrenOnly))
        return host;
    return new ToastHost(window, edge);
}

void ToastHost::add(ToastWidget *toast)
{
    if (m_edge == Edge::top)
        toast->letClicksThrough();
    m_column->addWidget(toast);
    connect(toast, &ToastWidget::dismissed, this, [this, toast] {
        m_column->removeWidget(toast);
        if (toasts().isEmpty())
            hide();
        else
            place();
    });
    show();
    raise();
    place();
}

QList<ToastWidget *> ToastHost::toasts() const
{
    QList<ToastWidget *> out;
    for (int i = 0; i < m_column->count(); ++i)
        if (auto *t = qobject_cast<ToastWidget *>(m_column->itemAt(i)->widget()))
            out << t;
    return out;
}

ToastWidget *ToastHost::showing(const QString &message, ToastType type) const
{
    for (ToastWidget *t : toasts())
        if (!t->isDismissed() && t->type() == type && t->message() == message)
            return t;
    return nullptr;
}

bool ToastHost::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)
        place();
    return false;
}

void ToastHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    moveToEdge();
}

void ToastHost::moveToEdge()
{
    QWidget *window = parentWidget();
    const int y = m_edge == Edge::top ? 24 : window->height() - height() - 24;
    move((window->width() - width()) / 2, y);
}

void ToastHost::place()
{
    m_column->activate();
    resize(m_column->totalSizeHint());
    moveToEdge();
    raise();
}

namespace {

// Shows the toast in `host`, or starts its time again when it is already there.
ToastWidget *showIn(ToastHost *host, const QString &message, ToastType type)
{
    if (ToastWidget *same = host->showing(message, type)) {
        same->restart();
        return same;
    }
    auto *toast = new ToastWidget(message, type);
    host->add(toast);
    return toast;
}

} // namespace

void ToastMessage::show(QWidget *context, const QString &message, ToastType type)
{
    if (context)
        showIn(ToastHost::forWindow(context->window()), message, type);
}

void ToastMessage::showClearOfButtons(QWidget *context, const QString &message, ToastType type)
{
    if (context)
        showIn(ToastHost::forWindow(context->window(), ToastHost::Edge::top), message, type);
}

void ToastMessage::showOnScreen(QWidget *screen, const QString &message, ToastType type)
{
    if (!screen)
        return;
    ToastWidget *toast = showIn(ToastHost::forWindow(screen->window()), message, type);
    // Said about this screen: it goes with it.
    new ScreenBoundToast(toast, screen);
}
