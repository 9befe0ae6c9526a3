/*
 * Draws a rounded outline and a label round an editor the caller hands in; the label rests inside
 * the box or floats across its top border. Setters store state and ask for a repaint, and
 * `paintEvent` works out colours, outline and label position afresh from focus, error, lock and
 * theme. The event filter on the editor passes its focus changes to `refresh` and its enabled and
 * read-only changes to `refreshLockedLook`. The locked look needs a mark on the frame or an
 * ancestor, which `drawLockedFieldsAsLocked` sets.
 */
#include "shared/widgets/outlined_field_frame.h"

#include "shared/icons/icon.h"
#include "shared/localization/localization.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kFrameRadius = 8;
constexpr int kTopRoom = 8; // half the floating label sits above the border
constexpr int kFramePadX = 12;
constexpr int kPadY = 12;

// Set on a form whose locked fields draw as locked.
constexpr const char *kLockedLookProperty = "drawsLockedFieldsLocked";

// The lock at the end of a locked field, in the theme's colour of the moment.
class FieldLockMark : public QWidget
{
public:
    explicit FieldLockMark(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("fieldLockMark"));
        setFixedSize(20, 20);
        followTheme(this);
        followThemeAndLanguage(this, [this] { retranslate(); });
        retranslate();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        icons::paint(p, QStringLiteral("lock"), QRectF(rect()), WidgetTheme::current().fieldLockedMark);
    }

private:
    // Both texts are stored on the widget, so the constructor calls this once and also registers
    // it as a callback. The colour needs no such step, being read at each paint.
    void retranslate()
    {
        setToolTip(tx("fieldLocked"));
        setAccessibleName(tx("fieldLocked"));
    }
};

} // namespace

OutlinedFieldFrame::OutlinedFieldFrame(QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
{
    // The outline starts `kTopRoom` below the widget's top, so the top margin is 8 + 12 = 20 to
    // leave the same 12 inside the border as at the bottom.
    m_row->setContentsMargins(kFramePadX, kTopRoom + kPadY, 8, kPadY);
    m_row->setSpacing(10);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTheme(this);
}

void OutlinedFieldFrame::setEditor(QWidget *editor)
{
    m_editor = editor;
    // A leading icon keeps index 0. If it is set later, it is inserted at 0 and pushes the editor
    // along, so the two setters work in either order.
    const int at = m_leading ? 1 : 0;
    m_row->insertWidget(at, editor, 1);
    editor->installEventFilter(this);
    refresh();
}

void OutlinedFieldFrame::setLabel(const QString &label)
{
    m_label = label;
    update();
}

void OutlinedFieldFrame::setLabelFonts(const QFont &resting, const QFont &floating)
{
    m_restingFont = resting;
    m_floatingFont = floating;
    m_customFonts = true;
    update();
}

void OutlinedFieldFrame::setLeadingIcon(const QIcon &icon)
{
    if (icon.isNull())
        return;
    if (!m_leading) {
        m_leading = new QLabel(this);
        m_leading->setFixedSize(24, 24);
        m_row->insertWidget(0, m_leading, 0, Qt::AlignVCenter);
    }
    // The untinted icon is kept as a property, because `refresh` renders it again in the theme's
    // primary colour at the current pixel ratio.
    m_leading->setProperty("icon", icon);
    refresh();
}

void OutlinedFieldFrame::setTrailingWidget(QWidget *widget)
{
    m_trailing = widget;
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

void OutlinedFieldFrame::setErrorBorder(bool error)
{
    m_error = error;
    update();
}

void OutlinedFieldFrame::setFillColor(std::optional<QColor> color)
{
    m_fill = color;
    update();
}

void OutlinedFieldFrame::setEmptyProbe(std::function<bool()> isEmpty)
{
    m_isEmpty = std::move(isEmpty);
    refresh();
}

void OutlinedFieldFrame::setLabelAtTop(bool atTop)
{
    m_labelAtTop = atTop;
    update();
}

void OutlinedFieldFrame::drawLockedFieldsAsLocked(QWidget *form)
{
    // The mark goes on before the loop, since each frame looks for it up its chain of parents.
    form->setProperty(kLockedLookProperty, true);
    for (OutlinedFieldFrame *frame : form->findChildren<OutlinedFieldFrame *>())
        frame->refreshLockedLook();
}

bool OutlinedFieldFrame::drawnLocked() const
{
    bool asked = false;
    // The search starts at the frame itself and one mark anywhere above is enough; a nearer widget
    // with the property set to false does not cancel it.
    for (const QWidget *w = this; w && !asked; w = w->parentWidget())
        asked = w->property(kLockedLookProperty).toBool();
    if (!asked)
        return false;
    if (!isEnabled())
        return true;
    // QLineEdit and the text edits have the property; a plain label has none.
    return m_editor && (!m_editor->isEnabled() || m_editor->property("readOnly").toBool());
}

void OutlinedFieldFrame::refreshLockedLook()
{
    const bool locked = drawnLocked();
    // The mark is made the first time the field locks, and after that only shown or hidden.
    if (locked && !m_lockMark) {
        m_lockMark = new FieldLockMark(this);
        m_row->addWidget(m_lockMark, 0, Qt::AlignVCenter);
    }
    if (m_lockMark)
        m_lockMark->setVisible(locked);
    // A mark that says the field opens gives way to the lock; a button
    // (the eye of a hidden text) still works on a locked field.
    if (m_trailing && !qobject_cast<QAbstractButton *>(m_trailing)) {
        // The flag records that the lock did the hiding, so unlocking does not reveal a widget
        // that was already hidden for another reason. `isVisibleTo` gives the right answer even
        // before the window is shown.
        if (locked && m_trailing->isVisibleTo(this)) {
            m_trailing->hide();
            m_trailingHiddenByLock = true;
        } else if (!locked && m_trailingHiddenByLock) {
            m_trailing->show();
            m_trailingHiddenByLock = false;
        }
    }
    update();
}

bool OutlinedFieldFrame::editorHasFocus() const { return m_editor && m_editor->hasFocus(); }

// Without a probe the label floats for good. With one it rests only while the probe reports empty
// and the editor has no focus.
bool OutlinedFieldFrame::labelFloats() const { return editorHasFocus() || !m_isEmpty || !m_isEmpty(); }

QColor OutlinedFieldFrame::borderColor() const
{
    const WidgetTheme &t = WidgetTheme::current();
    // Nothing to edit or to mend on a locked field: its outline stays neutral.
    if (drawnLocked())
        return t.fieldLockedOutline;
    // Focus outranks the error: a wrong field shows the primary colour while it is edited and the
    // error outline once it is left.
    if (editorHasFocus())
        return t.primary;
    return m_error ? t.fieldErrorOutline : t.fieldOutline;
}

qreal OutlinedFieldFrame::borderWidth() const { return editorHasFocus() ? 2.0 : 1.0; }

QRectF OutlinedFieldFrame::outlineRect() const
{
    const qreal bw = borderWidth();
    // A stroke is centred on its path, so the inset of half its width keeps it inside the widget:
    // width 2 puts the top at 9, width 1 at 8.5.
    return QRectF(rect()).adjusted(bw / 2, kTopRoom + bw / 2, -bw / 2, -bw / 2);
}

// The locked fill wins over a colour from `setFillColor`, which wins over the theme's own.
QColor OutlinedFieldFrame::fillColor() const
{
    const WidgetTheme &t = WidgetTheme::current();
    if (drawnLocked())
        return t.fieldLockedFill;
    if (m_fill)
        return *m_fill;
    return t.dark ? QColor(Qt::transparent) : t.card;
}

void OutlinedFieldFrame::refresh()
{
    if (m_leading) {
        const QIcon icon = m_leading->property("icon").value<QIcon>();
        m_leading->setPixmap(tintedPixmap(icon, 24, WidgetTheme::current().primary, devicePixelRatioF()));
    }
    const bool floats = labelFloats();
    // The signal goes out only when the state differs from the last one seen here. `paintEvent`
    // asks `labelFloats` itself and emits nothing.
    if (floats != m_lastFloat) {
        m_lastFloat = floats;
        emit labelFloatChanged(floats);
    }
    update();
}

bool OutlinedFieldFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut: refresh(); break;
        case QEvent::EnabledChange:
        case QEvent::ReadOnlyChange: refreshLockedLook(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OutlinedFieldFrame::changeEvent(QEvent *event)
{
    // Covers the frame being enabled or disabled; a change to the editor alone comes through the
    // event filter.
    if (event->type() == QEvent::EnabledChange)
        refreshLockedLook();
    QWidget::changeEvent(event);
}

void OutlinedFieldFrame::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void OutlinedFieldFrame::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

void OutlinedFieldFrame::paintEvent(QPaintEvent *)
{
    const WidgetTheme &t = WidgetTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal bw = borderWidth();
    const QRectF box = outlineRect();

    QPainterPath shape;
    shape.addRoundedRect(box, kFrameRadius, kFrameRadius);
    p.fillPath(shape, fillColor());
    const bool locked = drawnLocked();
    if (m_hover && isEnabled() && !locked)
        p.fillPath(shape, QColor(t.primary.red(), t.primary.green(), t.primary.blue(), 40));

    const QFont resting = m_customFonts ? m_restingFont : t.bodyLarge;
    QFont floating = m_customFonts ? m_floatingFont : t.bodyLarge;
    const bool floats = labelFloats();
    QRectF labelRect;
    QFont labelFont = resting;
    if (!m_label.isEmpty()) {
        if (floats) {
            // A 16-pixel font floats at 12, and none goes below 9. A font sized in points reports
            // -1 here and so ends at 9.
            floating.setPixelSize(std::max(9, int(floating.pixelSize() * 0.75)));
            labelFont = floating;
            const QFontMetricsF fm(labelFont);
            labelRect = QRectF(kFramePadX, 0, fm.horizontalAdvance(m_label) + 8, fm.height());
            // Centres the label on the border line: a height of 16 gives top 0 and middle 8, which
            // is `kTopRoom`.
            labelRect.moveTop(kTopRoom - fm.height() / 2);
        } else {
            const QFontMetricsF fm(labelFont);
            const qreal left = m_editor ? m_editor->geometry().left() : kFramePadX;
            const qreal top = (m_labelAtTop || !m_editor) ? kTopRoom + kPadY + 2
                                                          : m_editor->geometry().center().y() - fm.height() / 2 + 1;
            // The text is drawn 4 in from this rectangle, so starting at `left - 4` lines it up
            // with the editor's left edge.
            labelRect = QRectF(left - 4, top, width() - left - 8, fm.height());
        }
    }

    // The border leaves a gap where the floating label crosses it.
    p.save();
    if (floats && !labelRect.isEmpty()) {
        QPainterPath clip;
        clip.addRect(QRectF(rect()));
        QPainterPath gap;
        gap.addRect(labelRect.adjusted(0, -2, 0, 2));
        // The restore below must come before the text is drawn, because this clip shuts out the
        // very area where the floating label goes.
        p.setClipPath(clip.subtracted(gap));
    }
    p.setPen(QPen(borderColor(), bw));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, kFrameRadius, kFrameRadius);
    p.restore();

    if (!labelRect.isEmpty()) {
        p.setFont(labelFont);
        QColor c = floats && editorHasFocus() && !locked ? t.primary : t.bodyText;
        // A resting label is dimmed like a placeholder, whatever colour was chosen above.
        if (!floats)
            c = withOpacity(t.bodyText, t.dark ? 0.75 : 0.85);
        p.setPen(c);
        p.drawText(labelRect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(labelFont).elidedText(m_label, Qt::ElideRight, labelRect.width()));
    }
}
