#pragma once
// A drop-down list box as the forms draw it: the theme's arrow at its end, in
// both themes, and a choice too long for the box ended with "…" after its
// last whole word that fits (the full text is the tooltip). The open list
// shows the entries whole.
#include <QComboBox>

class ChoiceBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ChoiceBox(QWidget *parent = nullptr);

    // The current entry's text as the closed box shows it.
    QString shownText() const;
    // Where the arrow and the text are drawn, in the box's coordinates.
    QRect arrowRect() const;
    QRect textRect() const;
    // `text` in `width`: whole, or its words that fit followed by "…" (cut
    // within a word only when not even the first one fits).
    static QString fittedAtWords(const QString &text, const QFontMetrics &metrics, int width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void followCurrentText();
};
