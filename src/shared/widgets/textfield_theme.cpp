/*
 * Builds one outlined field around either a single-line or a growing editor and gives both the
 * same interface. The constructor picks the editor from the options, and from then on exactly one
 * of m_line and m_multi is set, which the other methods test. User edits and submissions from
 * either editor pass through edited() and submit(), which call the owner's callback and then emit
 * the signal. The refresh methods derive the hint, colours, echo mode and focus policy from
 * m_options, the theme and the eye's state, and are called again whenever one of these changes.
 */
#include "shared/widgets/textfield_theme.h"

#include "shared/widgets/growing_text_edit.h"
#include "shared/icons/icon.h"
#include "shared/widgets/outlined_field_frame.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

namespace {

// Runs the field's edit filters one after another.
class FilterChain : public QValidator
{
public:
    FilterChain(QList<QValidator *> filters, QObject *parent)
        : QValidator(parent)
        , m_filters(std::move(filters))
    {}
    // Gives the worst result of the chain: Acceptable, Intermediate, Acceptable makes
    // Intermediate, while one Invalid ends it at once. Text and cursor are passed by reference, so
    // each filter sees what the ones before it changed, and their order matters. An empty chain
    // accepts everything.
    State validate(QString &input, int &pos) const override
    {
        State worst = Acceptable;
        for (QValidator *f : m_filters) {
            const State s = f->validate(input, pos);
            if (s == Invalid)
                return Invalid;
            // Intermediate lets the typing stand, but QLineEdit holds back returnPressed until the
            // text is Acceptable, so such text is not submitted by Enter.
            if (s == Intermediate)
                worst = Intermediate;
        }
        return worst;
    }

private:
    // Not owned here: the filters belong to the field or to the parent they came with.
    QList<QValidator *> m_filters;
};

// Keeps every mouse selection away from a read-only hidden field.
class SelectionBlocker : public QObject
{
public:
    using QObject::QObject;
    // Returning true ends the event before the line edit sees it. Key events still pass, which is
    // why refreshEcho also takes the focus policy away.
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::ContextMenu: return true;
        default: return false;
        }
    }
};

Qt::InputMethodHints hintsFor(InputType type)
{
    switch (type) {
    case InputType::Number: return Qt::ImhDigitsOnly;
    case InputType::Decimal: return Qt::ImhFormattedNumbersOnly;
    case InputType::Email: return Qt::ImhEmailCharactersOnly;
    case InputType::Phone: return Qt::ImhDialableCharactersOnly;
    case InputType::Url: return Qt::ImhUrlCharactersOnly;
    default: return Qt::ImhNone;
    }
}

} // namespace

TextfieldTheme::TextfieldTheme(const QString &label, const TextfieldOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_frame(new OutlinedFieldFrame(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A filter that already has a parent stays with it, and that parent must then keep it alive as
    // long as this field uses it.
    for (QValidator *f : m_options.inputFormatters)
        if (!f->parent())
            f->setParent(this);

    if (effectiveMaxLines() == 1) {
        m_line = new QLineEdit(this);
        m_line->setFrame(false);
        m_line->setAlignment(m_options.textAlign | Qt::AlignVCenter);
        m_line->setInputMethodHints(hintsFor(m_options.inputType));
        m_line->setReadOnly(m_options.readOnly);
        if (!m_options.inputFormatters.isEmpty())
            m_line->setValidator(new FilterChain(m_options.inputFormatters, this));
        // textEdited reports only the user's changes, so setText does not call onChanged.
        // textChanged reports both kinds, which the frame needs to notice a text set by the owner.
        connect(m_line, &QLineEdit::textEdited, this, &TextfieldTheme::edited);
        connect(m_line, &QLineEdit::textChanged, m_frame, &OutlinedFieldFrame::refresh);
        connect(m_line, &QLineEdit::returnPressed, this, [this] { submit(m_line->text()); });
        m_frame->setEditor(m_line);
        m_frame->setEmptyProbe([this] { return m_line->text().isEmpty(); });
    } else {
        const bool multilineKeyboard = m_options.inputType == InputType::Multiline;
        m_multi = new GrowingTextEdit(1, effectiveMaxLines(), !multilineKeyboard, this);
        m_multi->setAlignment(m_options.textAlign);
        m_multi->setInputMethodHints(hintsFor(m_options.inputType));
        m_multi->setReadOnly(m_options.readOnly);
        m_multi->setFilters(m_options.inputFormatters);
        connect(m_multi, &GrowingTextEdit::userEdited, this, &TextfieldTheme::edited);
        connect(m_multi, &QPlainTextEdit::textChanged, m_frame, &OutlinedFieldFrame::refresh);
        connect(m_multi, &GrowingTextEdit::submitted, this, &TextfieldTheme::submit);
        m_frame->setEditor(m_multi);
        m_frame->setEmptyProbe([this] { return m_multi->toPlainText().isEmpty(); });
    }
    m_frame->setLabel(label);
    m_frame->setLeadingIcon(m_options.icono);
    m_frame->setErrorBorder(m_options.colorEmpty);
    m_frame->setFillColor(m_options.fillColor);
    // The hint depends on where the label stands, so it is worked out again each time the label
    // floats or returns.
    connect(m_frame, &OutlinedFieldFrame::labelFloatChanged, this, [this] { refreshHint(); });

    if (m_options.showSubIcon) {
        m_eye = new QToolButton(this);
        m_eye->setObjectName(QStringLiteral("eyeButton"));
        m_eye->setCursor(Qt::PointingHandCursor);
        m_eye->setAutoRaise(true);
        // Without a focus policy of its own the eye does not take the focus from the editor when
        // clicked.
        m_eye->setFocusPolicy(Qt::NoFocus);
        m_eye->setIconSize(QSize(22, 22));
        m_eye->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        connect(m_eye, &QToolButton::clicked, this, [this] {
            m_eyeOpen = !m_eyeOpen;
            // This comes before the focus test because it may change the editor's focus policy: in
            // a read-only field, opening the eye makes the editor focusable again and closing it
            // ends that.
            refreshEcho();
            // The typing goes on in the field, so Enter still submits it.
            if (QWidget *editor = this->editor(); editor && editor->focusPolicy() != Qt::NoFocus)
                editor->setFocus(Qt::MouseFocusReason);
        });
        m_frame->setTrailingWidget(m_eye);
    }
    connect(&WidgetThemeNotifier::instance(), &WidgetThemeNotifier::changed, this, [this] { refreshTheme(); });
    refreshTheme();
    refreshEcho();
    refreshHint();
}

// Hidden text wins over maxLines, as only QLineEdit has a password mode. A given maxLines is
// raised to at least 1, so 0 means one line, not unlimited. Without it, Multiline returns 0 for no
// limit and the other types return 5.
int TextfieldTheme::effectiveMaxLines() const
{
    if (m_options.obscure)
        return 1;
    if (m_options.maxLines)
        return std::max(1, *m_options.maxLines);
    return m_options.inputType == InputType::Multiline ? 0 : 5;
}

bool TextfieldTheme::textHidden() const { return m_options.obscure && !m_eyeOpen; }

QWidget *TextfieldTheme::editor() const { return m_line ? static_cast<QWidget *>(m_line) : m_multi; }

QString TextfieldTheme::text() const { return m_line ? m_line->text() : m_multi->toPlainText(); }

void TextfieldTheme::setText(const QString &text)
{
    if (m_line)
        m_line->setText(text);
    else
        m_multi->setText(text);
}

void TextfieldTheme::setLabel(const QString &label) { m_frame->setLabel(label); }

void TextfieldTheme::setHint(const QString &hint)
{
    m_options.pista = hint;
    refreshHint();
}

void TextfieldTheme::setColorEmpty(bool colorEmpty)
{
    m_options.colorEmpty = colorEmpty;
    m_frame->setErrorBorder(colorEmpty);
}

// The growing editor is set here; the single-line one gets the flag in refreshEcho, since there it
// also decides whether selection is blocked.
void TextfieldTheme::setReadOnly(bool readOnly)
{
    m_options.readOnly = readOnly;
    if (m_multi)
        m_multi->setReadOnly(readOnly);
    refreshEcho();
}

void TextfieldTheme::edited(const QString &text)
{
    if (m_options.onChanged)
        m_options.onChanged(text);
    emit textEdited(text);
}

void TextfieldTheme::submit(const QString &text)
{
    if (m_options.onSubmitted)
        m_options.onSubmitted(text);
    emit submitted(text);
}

// The full hint stays in m_options.pista and the editor gets it or an empty string, so it can come
// back when the label floats again. With no label there is nothing to collide with and the hint is
// shown at once.
void TextfieldTheme::refreshHint()
{
    // The hint shows only once the label has moved out of its way.
    const QString hint = m_frame->labelFloats() || m_frame->label().isEmpty() ? m_options.pista : QString();
    if (m_line)
        m_line->setPlaceholderText(hint);
    else
        m_multi->setPlaceholderText(hint);
}

void TextfieldTheme::refreshTheme()
{
    const WidgetTheme &t = WidgetTheme::current();
    QWidget *ed = editor();
    ed->setFont(t.bodyLarge);
    QPalette pal = ed->palette();
    pal.setColor(QPalette::Text, t.dark ? QColor(Qt::white) : t.onSurface);
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Highlight, withOpacity(t.primary, 0.35));
    // Selected text keeps the normal text colour, read back from the palette, so Text must be set
    // before this line.
    pal.setColor(QPalette::HighlightedText, pal.color(QPalette::Text));
    ed->setPalette(pal);
    if (m_line)
        m_line->setStyleSheet(
            QStringLiteral("QLineEdit { background: transparent; lineedit-password-character: 8226; }"));
    m_frame->setLabelFonts(t.bodyLarge, t.bodyLarge);
    // The eye's icon is drawn in theme colours, so it has to be made again too.
    refreshEcho();
}

// Brings the line edit and the eye in step with the options and the eye's state. It can be called
// repeatedly: m_selectionBlocker is set exactly while the block is in place, so the filter is
// neither installed twice nor removed twice.
void TextfieldTheme::refreshEcho()
{
    const WidgetTheme &t = WidgetTheme::current();
    if (m_line) {
        const bool hidden = textHidden();
        m_line->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
        // Hidden text takes no smart punctuation from input methods either.
        m_line->setInputMethodHints(
            hintsFor(m_options.inputType)
            | (hidden ? Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData : Qt::ImhNone));
        m_line->setReadOnly(m_options.readOnly);
        // Both conditions are needed: a hidden field that can be edited must take clicks, and a
        // visible read-only one may be selected and copied. Opening the eye makes hidden false and
        // so lifts the block.
        const bool blockSelection = m_options.readOnly && hidden;
        if (blockSelection && !m_selectionBlocker) {
            // The blocker stops only new selections, so one already made is cleared first.
            m_line->deselect();
            m_selectionBlocker = new SelectionBlocker(m_line);
            m_line->installEventFilter(m_selectionBlocker);
            m_line->setFocusPolicy(Qt::NoFocus);
        } else if (!blockSelection && m_selectionBlocker) {
            // Deleting a QObject also removes it as an event filter, so no separate removal is
            // needed. The pointer must be cleared for the block to be set up again later.
            delete m_selectionBlocker;
            m_selectionBlocker = nullptr;
            m_line->setFocusPolicy(Qt::StrongFocus);
        }
    }
    if (m_eye) {
        m_eye->setIcon(m_eyeOpen ? icons::icon(QStringLiteral("visibility"), t.error)
                                 : icons::icon(QStringLiteral("visibility_off"), t.secondary));
        m_eye->setToolTip(QString());
    }
    m_frame->update();
}
