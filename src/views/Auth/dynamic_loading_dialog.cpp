/*
 * Draws a turning progress circle above a line of text that steps through a fixed series of
 * messages, in a card laid over a screen's window. show() puts the widget in a ModalOverlay and
 * ties it to the screen; the constructor sets the first message and starts the timer, and each
 * tick goes through advance() to showCurrent(), which swaps the text and animates it. The callers
 * need not keep a pointer: hide() and openOn() find the dialog again by searching the overlays
 * open on the window.
 */
#include "views/Auth/dynamic_loading_dialog.h"

#include "platform/clock.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/localization/localization.h"
#include "shared/widgets/widget_theme.h"
#include "shared/widgets/modal_overlay.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace std::chrono_literals;

LoadingSpinner::LoadingSpinner(QWidget *parent)
    : QWidget(parent)
    , m_turn(new QVariantAnimation(this))
{
    setFixedSize(52, 52);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(1100);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toReal();
        update();
    });
    followTheme(this);
}

// The turn runs while the widget is visible, so a hidden spinner asks for no repaints.
void LoadingSpinner::showEvent(QShowEvent *) { m_turn->start(); }
void LoadingSpinner::hideEvent(QHideEvent *) { m_turn->stop(); }

void LoadingSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = WidgetTheme::current().primary;
    // The 4.5 px pen straddles the path, 2.25 px to each side, so the 5 px inset keeps the whole
    // stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(5, 5, -5, -5);
    p.setPen(QPen(withOpacity(primary, 0.18), 4.5));
    p.drawEllipse(box);
    p.setPen(QPen(primary, 4.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock; the
    // minus sign makes the arc turn clockwise. At m_angle 90 the start is -1440, which is six
    // o'clock, and the arc spans 100 degrees from there.
    p.drawArc(box, int(-m_angle * 16), 100 * 16);
}

const QStringList &DynamicLoadingDialog::messageKeys()
{
    static const QStringList keys{QStringLiteral("loadingMsg1"), QStringLiteral("loadingMsg2"),
                                  QStringLiteral("loadingMsg3"), QStringLiteral("loadingMsg4"),
                                  QStringLiteral("loadingMsg5")};
    return keys;
}

DynamicLoadingDialog::DynamicLoadingDialog(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dynamicLoadingDialog"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(8, 12, 8, 8);
    col->setSpacing(22);
    col->addWidget(new LoadingSpinner, 0, Qt::AlignHCenter);
    m_text = new QLabel;
    m_text->setObjectName(QStringLiteral("loadingMessage"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setMinimumHeight(48);
    m_text->setFont(WidgetTheme::current().bodyLarge);
    setTextOpacity(1.0);
    col->addWidget(m_text);

    m_timer.setInterval(Clock::scaled(std::chrono::milliseconds(stepMs)));
    connect(&m_timer, &QTimer::timeout, this, &DynamicLoadingDialog::advance);
    connect(&Localization::instance(), &Localization::languageChanged, this, [this] { showCurrent(false); });
    showCurrent(false);
    m_timer.start();
}

void DynamicLoadingDialog::setTextOpacity(qreal opacity)
{
    // The text colour's alpha, not an opacity effect: effects do not nest
    // inside the dialog card's shadow.
    const WidgetTheme &t = WidgetTheme::current();
    QColor color = t.bodyText.isValid() ? t.bodyText : t.onSurface;
    color.setAlphaF(qBound(0.0, opacity, 1.0));
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
}

QString DynamicLoadingDialog::shownText() const { return m_text->text(); }

// Five messages take four ticks: the fourth moves m_index from 3 to 4 and stops the timer. The
// first test keeps m_index inside the list should another tick arrive, since showCurrent() indexes
// without a check.
void DynamicLoadingDialog::advance()
{
    if (m_index + 1 >= messageKeys().size()) {
        m_timer.stop();
        return;
    }
    ++m_index;
    if (m_index + 1 >= messageKeys().size())
        m_timer.stop(); // the last message stays
    showCurrent(true);
}

void DynamicLoadingDialog::showCurrent(bool animate)
{
    m_text->setText(tx(messageKeys().at(m_index)));
    if (!animate)
        return;
    // The new text fades in and rises a few pixels.
    if (!m_slide) {
        m_slide = new QVariantAnimation(this);
        m_slide->setStartValue(0.0);
        m_slide->setEndValue(1.0);
        m_slide->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            const qreal t = v.toReal();
            setTextOpacity(t);
            m_text->setContentsMargins(0, int((1 - t) * 12), 0, 0);
        });
    }
    // start() does nothing on a running animation, so it is stopped first and the fade begins
    // again from zero for the new text.
    m_slide->stop();
    m_slide->setDuration(int(Clock::scaled(500ms).count()));
    m_slide->start();
}

DynamicLoadingDialog *DynamicLoadingDialog::openOn(const ScreenContext &context)
{
    auto *widget = qobject_cast<QWidget *>(context.data());
    QWidget *window = widget ? widget->window() : navigatorFor(context.data());
    if (window)
        window = window->window();
    const QList<ModalOverlay *> open = ModalOverlay::openOn(window);
    // Walks the list from its end and takes the first loading dialog it meets; overlays with other
    // content are skipped.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (auto *dialog = qobject_cast<DynamicLoadingDialog *>((*it)->content()))
            return dialog;
    return nullptr;
}

DynamicLoadingDialog *DynamicLoadingDialog::show(const ScreenContext &context)
{
    auto *widget = qobject_cast<QWidget *>(context.data());
    if (!widget)
        return nullptr;
    auto *dialog = new DynamicLoadingDialog;
    auto *overlay = new ModalOverlay(widget, dialog, 340);
    overlay->setObjectName(QStringLiteral("loadingOverlay"));
    // The dialog belongs to its screen: when a new set of screens replaces
    // it (a session that ended meanwhile), the dialog goes with it.
    QPointer<QWidget> screen(widget);
    QPointer<ModalOverlay> guard(overlay);
    // A QPointer is cleared before destroyed is emitted, so a deleted screen reads as null here.
    // Both connections use the overlay as context and end with it.
    auto closeIfGone = [screen, guard] {
        if (guard && (!screen || !isScreenShown(screen)))
            guard->dismiss();
    };
    QObject::connect(widget, &QObject::destroyed, overlay, closeIfGone);
    if (Navigator *nav = navigatorFor(widget))
        QObject::connect(nav, &Navigator::screensChanged, overlay, closeIfGone);
    overlay->open();
    return dialog;
}

void DynamicLoadingDialog::hide(const ScreenContext &context)
{
    // The overlay is reached as the grandparent of its content. With any other nesting the cast
    // gives null and nothing is closed.
    if (DynamicLoadingDialog *dialog = openOn(context))
        if (auto *overlay = qobject_cast<ModalOverlay *>(dialog->parentWidget()->parentWidget()))
            overlay->dismiss();
}
