/*
 * Joins a growing plain-text editor with an outlined frame and submits its text on Ctrl+Enter. The
 * editor holds the text and the frame draws around it, learning through a probe whether it is
 * empty. Key presses pass through this widget's event filter before the editor sees them, and
 * theme changes are applied again to both parts.
 */
#include "shared/widgets/text_field_comments.h"

#include "shared/widgets/growing_text_edit.h"
#include "shared/widgets/outlined_field_frame.h"
#include "shared/widgets/widget_theme.h"

#include <QKeyEvent>
#include <QVBoxLayout>

TextFieldComments::TextFieldComments(const QString &label, std::function<void(const QString &)> onSubmitted,
                                     QWidget *parent)
    : QWidget(parent)
    , m_onSubmitted(std::move(onSubmitted))
    , m_frame(new OutlinedFieldFrame(this))
    , m_edit(new GrowingTextEdit(4, 0, false, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_frame->setEditor(m_edit);
    m_frame->setLabel(label);
    m_frame->setLabelAtTop(true);
    // The probe reads the editor's current text at each call. The connection below refreshes the
    // frame on every text change, whether typed or set by setText.
    m_frame->setEmptyProbe([this] { return m_edit->toPlainText().isEmpty(); });
    connect(m_edit, &QPlainTextEdit::textChanged, m_frame, &OutlinedFieldFrame::refresh);
    m_edit->installEventFilter(this);
    connect(&WidgetThemeNotifier::instance(), &WidgetThemeNotifier::changed, this, [this] { refreshTheme(); });
    refreshTheme();
}

QString TextFieldComments::text() const { return m_edit->toPlainText(); }
void TextFieldComments::setText(const QString &text) { m_edit->setText(text); }

bool TextFieldComments::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The main and the keypad Enter both count, and other modifiers may be held as well.
        // Returning true keeps the key from the editor, so submitting adds no line. The callback
        // runs before the signal, and the text is read again for the signal, so it carries
        // whatever the callback left in the field.
        if (enter && (key->modifiers() & Qt::ControlModifier)) {
            if (m_onSubmitted)
                m_onSubmitted(text());
            emit submitted(text());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TextFieldComments::refreshTheme()
{
    const WidgetTheme &t = WidgetTheme::current();
    m_edit->setFont(t.bodyLarge);
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Text, t.dark ? QColor(Qt::white) : t.onSurface);
    // The editor's own background is transparent, so that what the frame paints behind it stays
    // visible.
    pal.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(pal);
    m_frame->setLabelFonts(t.bodyMedium, t.bodyLarge);
}
