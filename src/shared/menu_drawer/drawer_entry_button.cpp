/*
 * Draws one drawer row by hand and decides which input counts as a click on it. The setters only
 * store a state and ask for a repaint; paintEvent combines current, inert, loading, hover and
 * focus into the final look. Inertness is enforced apart from Qt's enabled flag: hitButton turns
 * the mouse away and keyPressEvent swallows the activating keys, so both must agree. A timer turns
 * the progress arc while the row is loading.
 */
#include "shared/menu_drawer/drawer_entry_button.h"

#include "platform/clock.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <optional>

namespace {
constexpr int kRowHeight = 44;
constexpr int kIconSize = 22;

// The theme's shade of an entry's own colour; none for the default.
std::optional<QColor> tintColor(DrawerTint tint, const AppTheme &theme)
{
    switch (tint) {
    case DrawerTint::returnType: return theme.redAccent;
    case DrawerTint::leave: return theme.alert;
    case DrawerTint::none: break;
    }
    return std::nullopt;
}
} // namespace

DrawerEntryButton::DrawerEntryButton(const DrawerItem &item, QWidget *parent)
    : QAbstractButton(parent)
    , m_item(item)
{
    setObjectName(QStringLiteral("drawerEntry"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The label is resolved once here; a language change needs a new setText or a new row.
    setText(item.label());
    setAccessibleName(item.label());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spinTimer.setInterval(40);
    connect(&m_spinTimer, &QTimer::timeout, this, [this] {
        // Each tick adds 24 degrees, so 15 ticks of 40 ms make a full turn in 0.6 s; the modulo
        // keeps the angle below 360.
        m_spin = (m_spin + 24) % 360;
        update();
    });
}

void DrawerEntryButton::setCurrent(bool current)
{
    m_current = current;
    update();
}

void DrawerEntryButton::setInert(bool inert)
{
    m_inert = inert;
    setCursor(inert ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void DrawerEntryButton::setLoading(bool loading)
{
    m_loading = loading;
    if (loading)
        m_spinTimer.start();
    else
        m_spinTimer.stop();
    update();
}

QSize DrawerEntryButton::sizeHint() const { return {240, kRowHeight}; }

// QAbstractButton asks this before it reacts to the mouse, so a false answer keeps an inert row
// from being pressed or clicked.
bool DrawerEntryButton::hitButton(const QPoint &pos) const { return !m_inert && rect().contains(pos); }

void DrawerEntryButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DrawerEntryButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void DrawerEntryButton::focusInEvent(QFocusEvent *event)
{
    // The ring marks keyboard travel only, not the row a drawer opens on.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void DrawerEntryButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void DrawerEntryButton::keyPressEvent(QKeyEvent *event)
{
    // Returning without ignoring the event leaves it accepted, so the key does not travel on to
    // the parent widget.
    if (m_inert && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        return;
    // Return and Enter are turned into clicks here; Space is left to QAbstractButton, which
    // already presses on it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void DrawerEntryButton::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = appThemeNotifier().value();
    const ColorScheme &s = theme.scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A loading row is inert too but keeps full opacity, so its progress arc stands out from the
    // dimmed rows.
    if (m_inert && !m_loading)
        p.setOpacity(0.55);

    const QRectF pill = QRectF(rect()).adjusted(10, 2, -10, -2);
    QPainterPath shape;
    shape.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    if (m_current)
        p.fillPath(shape, withOpacity(s.primary, theme.isDark() ? 0.30 : 0.16));
    else if ((m_hover || isDown()) && !m_inert)
        p.fillPath(shape, withOpacity(s.onSurface, isDown() ? 0.12 : 0.06));
    if (hasFocus() && m_keyboardFocus) {
        p.setPen(QPen(s.primary, 1.6));
        p.drawPath(shape);
    }

    const std::optional<QColor> ownIcon = tintColor(m_item.iconTint, theme);
    const std::optional<QColor> ownLabel = tintColor(m_item.labelTint, theme);
    QColor iconColor = ownIcon.value_or(withOpacity(s.primary, 0.8));
    QColor labelColor = ownLabel.value_or(s.onSurface);
    if (theme.isDark() && !ownIcon)
        iconColor = withOpacity(s.primary, 0.9);
    const QRectF iconBox(pill.left() + 16, pill.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
    if (m_loading) {
        p.setPen(QPen(iconColor, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise when positive. The negated
        // start makes the three-quarter arc turn clockwise.
        p.drawArc(iconBox.adjusted(3, 3, -3, -3), -m_spin * 16, 270 * 16);
    } else {
        paintDrawerGlyph(p, m_item.glyph, iconBox, iconColor);
    }

    QFont font = AppTheme::font(10, m_current ? QFont::DemiBold : QFont::Medium);
    p.setFont(font);
    // A label with its own tint keeps it even on the current row; otherwise the current row takes
    // the primary colour, or onSurface in the dark theme.
    p.setPen(m_current && !ownLabel ? s.primary : labelColor);
    if (theme.isDark() && m_current && !ownLabel)
        p.setPen(s.onSurface);
    // For a row 320 wide the pill spans 10 to 310 and the icon 26 to 48, so the text starts at 64,
    // is 234 wide and ends 12 before the pill does. Longer labels are elided to that width.
    const QRectF textBox(iconBox.right() + 16, pill.top(), pill.right() - iconBox.right() - 28, pill.height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, int(textBox.width())));
}
