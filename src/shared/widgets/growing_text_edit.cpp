/*
 * Edits plain text in a box whose height follows the number of wrapped lines. Layout and width
 * changes lead to fitHeight, while text changes lead to checkFilters, which either records the
 * text as the last accepted one or restores the previous one.
 */
#include "shared/widgets/growing_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QValidator>

GrowingTextEdit::GrowingTextEdit(int minLines, int maxLines, bool enterSubmits, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_minLines(std::max(1, minLines))
    , m_maxLines(maxLines)
    , m_enterSubmits(enterSubmits)
{
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    connect(this, &QPlainTextEdit::textChanged, this, [this] { checkFilters(); });
    fitHeight();
}

void GrowingTextEdit::setFilters(QList<QValidator *> filters)
{
    m_filters = std::move(filters);
    // The text present now becomes the one to fall back to, without being checked itself.
    m_accepted = toPlainText();
}

void GrowingTextEdit::setText(const QString &text)
{
    // The filters still run on the owner's text; the flag only holds back userEdited.
    m_ownerSetting = true;
    setPlainText(text);
    m_ownerSetting = false;
}

void GrowingTextEdit::setAlignment(Qt::Alignment alignment)
{
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(alignment);
    document()->setDefaultTextOption(option);
}

void GrowingTextEdit::checkFilters()
{
    if (m_reverting)
        return;
    QString text = toPlainText();
    int pos = textCursor().position();
    for (QValidator *filter : m_filters) {
        // Only Invalid refuses an edit, so an Intermediate text, still being typed, stays.
        if (filter->validate(text, pos) == QValidator::Invalid) {
            // Put back the last accepted text and cursor, as if the edit never happened.
            m_reverting = true;
            // This fires textChanged again; m_reverting makes that nested call return at once.
            setPlainText(m_accepted);
            QTextCursor c = textCursor();
            c.setPosition(std::min<int>(m_acceptedCursor, int(m_accepted.size())));
            setTextCursor(c);
            m_reverting = false;
            return;
        }
    }
    m_accepted = text;
    m_acceptedCursor = textCursor().position();
    if (!m_ownerSetting)
        emit userEdited(text);
}

void GrowingTextEdit::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_enterSubmits) {
        emit submitted(toPlainText());
        return;
    }
    // Saved before the key is handled, since checkFilters runs inside the base call. With the
    // cursor at 2 in "123", a refused "x" restores "123" and position 2.
    m_acceptedCursor = textCursor().position();
    QPlainTextEdit::keyPressEvent(event);
    m_acceptedCursor = textCursor().position();
}

void GrowingTextEdit::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void GrowingTextEdit::fitHeight()
{
    // The plain-text layout measures its document in visual lines.
    const int lines = std::max(1, int(document()->documentLayout()->documentSize().height()));
    int shown = std::max(m_minLines, lines);
    // The upper limit is applied last and wins over a larger minimum. With limits 1 and 4, six
    // lines show as 4 and the scroll bar becomes available.
    if (m_maxLines > 0)
        shown = std::min(shown, m_maxLines);
    m_shownLines = shown;
    const int h = shown * fontMetrics().lineSpacing() + 2 * int(document()->documentMargin()) + 4;
    setVerticalScrollBarPolicy(m_maxLines > 0 && lines > m_maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // setFixedHeight causes a resize, which calls fitHeight again; the comparison ends that loop.
    if (height() != h)
        setFixedHeight(h);
}

QSize GrowingTextEdit::sizeHint() const { return {200, height()}; }
QSize GrowingTextEdit::minimumSizeHint() const { return {40, height()}; }
