/*
 * Draws a combo box whose closed text is cut at whole words and whose arrow is painted here.
 * shownText() fits the current text to textRect(), which ends before arrowRect(). Painting and the
 * tooltip both use it, so they agree on whether the text was cut; the tooltip is renewed when the
 * text or the size changes.
 */
#include "shared/widgets/choice_box.h"

#include "shared/icons/icon.h"
#include "shared/widgets/widget_theme.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

constexpr int kArrowSize = 24;

} // namespace

ChoiceBox::ChoiceBox(QWidget *parent)
    : QComboBox(parent)
{
    connect(this, &QComboBox::currentTextChanged, this, &ChoiceBox::followCurrentText);
}

QRect ChoiceBox::arrowRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect drop = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    // If the style names no arrow area, a strip 28 wide at the right end stands in: from x = 172
    // in a box 200 wide.
    const QRect box = drop.isValid() ? drop : QRect(width() - kArrowSize - 4, 0, kArrowSize + 4, height());
    QRect arrow(0, 0, kArrowSize, kArrowSize);
    arrow.moveCenter(box.center());
    return arrow;
}

QRect ChoiceBox::textRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The label is drawn a pixel in from each side of the field; it stops
    // short of the arrow.
    field.adjust(1, 0, -1, 0);
    // QRect::right() is the last pixel inside, so this leaves one free column before the arrow.
    field.setRight(std::min(field.right(), arrowRect().left() - 2));
    return field;
}

QString ChoiceBox::fittedAtWords(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString ellipsis(QChar(0x2026));
    // Tries ever shorter cuts from the last space backwards: "Caja de cartón" gives "Caja de…",
    // then "Caja…". A space at position 0 ends the loop, as no word stands before it.
    for (qsizetype cut = text.lastIndexOf(QLatin1Char(' ')); cut > 0;
         cut = text.lastIndexOf(QLatin1Char(' '), cut - 1)) {
        QString words = text.left(cut);
        // "Istmo, S.A." gives "Istmo…", not "Istmo,…".
        while (!words.isEmpty() && (words.back().isSpace() || words.back().isPunct()))
            words.chop(1);
        if (!words.isEmpty() && metrics.horizontalAdvance(words + ellipsis) <= width)
            return words + ellipsis;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

QString ChoiceBox::shownText() const { return fittedAtWords(currentText(), fontMetrics(), textRect().width()); }

void ChoiceBox::followCurrentText()
{
    const QString shown = shownText();
    // An empty tooltip shows none, so it appears only for a shortened text.
    setToolTip(shown == currentText() ? QString() : currentText());
}

void ChoiceBox::resizeEvent(QResizeEvent *event)
{
    QComboBox::resizeEvent(event);
    followCurrentText();
}

void ChoiceBox::paintEvent(QPaintEvent *)
{
    // As the combo box paints itself, with the text fitted and the arrow
    // drawn here: the theme's style sheet gives the drop-down a place but
    // no arrow.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Replaced only in this option, so the box's real current text stays whole.
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    const WidgetTheme &t = WidgetTheme::current();
    icons::paint(painter, QStringLiteral("arrow_drop_down"), arrowRect(),
                 isEnabled() ? t.bodyText : withOpacity(t.bodyText, 0.4));
}
