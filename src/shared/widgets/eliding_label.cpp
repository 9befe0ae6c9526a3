/*
 * Keeps the whole text in m_full and puts a cut copy into the underlying QLabel. Changes of text,
 * width, font, style or line count lead to refit, which recomputes the copy from m_full, so
 * widening the label brings the hidden words back.
 */
#include "shared/widgets/eliding_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextDocument>
#include <QTextLayout>

ElidingLabel::ElidingLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidingLabel::setFullText(const QString &text)
{
    m_full = text;
    setToolTip(text);
    refit();
}

QSize ElidingLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QSize ElidingLabel::sizeHint() const
{
    if (isMarkedUp())
        return QLabel::sizeHint();
    // Measures the full text, not the cut copy; otherwise each cut would shrink the width the
    // label asks for.
    return {fontMetrics().horizontalAdvance(m_full), QLabel::sizeHint().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refit();
}

void ElidingLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        refit();
}

void ElidingLabel::setMaximumLines(int lines)
{
    m_lines = qMax(1, lines);
    refit();
}

QString ElidingLabel::fitted(const QString &text, const QFont &font, int width, int lines)
{
    const QFontMetrics metrics(font);
    width = qMax(0, width);
    if (lines <= 1 || width == 0)
        return metrics.elidedText(text, Qt::ElideRight, width);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList out;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (i == lines - 1) {
            // The last line takes all the remaining text, not just what the layout fitted, so that
            // the ellipsis appears when words are left over. simplified() turns line breaks in
            // that rest into spaces, keeping it on one line.
            out << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out.join(QLatin1Char('\n'));
}

bool ElidingLabel::isMarkedUp() const { return Qt::mightBeRichText(m_full); }

void ElidingLabel::refit()
{
    // Marked-up text (a title in two sizes) is shown as given: cutting it
    // would cut its markup.
    if (isMarkedUp()) {
        if (text() != m_full)
            setText(m_full);
        return;
    }
    const QString shown = fitted(m_full, font(), contentsRect().width(), m_lines);
    // setText can start a new layout pass and so another resize; skipping equal text lets that
    // cycle end.
    if (shown != text())
        setText(shown);
}
