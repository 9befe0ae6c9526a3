#pragma once
// A label that cuts its text with an ellipsis to the width it is given, on
// one line or on up to a number of lines broken between words, so a long
// name never widens its row (the full text is the tooltip). Marked-up text is
// shown whole.
#include <QLabel>

class ElidingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidingLabel(const QString &text = {}, QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return m_full; }
    // Breaks the text over at most `lines` lines; the last one is cut.
    void setMaximumLines(int lines);
    // `text` broken into at most `lines` lines of `width` in `font`, the last
    // cut with an ellipsis.
    static QString fitted(const QString &text, const QFont &font, int width, int lines);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool isMarkedUp() const;
    void refit();
    QString m_full;
    int m_lines = 1;
};
