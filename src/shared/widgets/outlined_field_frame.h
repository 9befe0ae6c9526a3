#pragma once
// The outlined, filled frame every shared input field uses: rounded border
// (2 wide in the primary colour while focused), a label that rests inside
// while the field is empty and floats on the border otherwise, an optional
// leading icon and trailing widget, and the hover tint.
#include <QColor>
#include <QFont>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

class OutlinedFieldFrame : public QWidget
{
    Q_OBJECT
public:
    explicit OutlinedFieldFrame(QWidget *parent = nullptr);

    void setEditor(QWidget *editor);
    QWidget *editor() const { return m_editor; }
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    // The label's font while resting and while floating.
    void setLabelFonts(const QFont &resting, const QFont &floating);
    void setLeadingIcon(const QIcon &icon);
    void setTrailingWidget(QWidget *widget);
    void setErrorBorder(bool error);
    void setFillColor(std::optional<QColor> color);
    // Tells whether the editor is empty (the resting label needs the room).
    void setEmptyProbe(std::function<bool()> isEmpty);
    // The resting label sits level with the first line instead of centred.
    void setLabelAtTop(bool atTop);

    bool editorHasFocus() const;
    bool labelFloats() const;
    QColor borderColor() const;
    qreal borderWidth() const;
    // Where the outline runs (the middle of its line), in the frame's pixels.
    QRectF outlineRect() const;
    QColor fillColor() const;

    void refresh();

signals:
    void labelFloatChanged(bool floats);

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    QHBoxLayout *m_row;
    QLabel *m_leading = nullptr;
    QWidget *m_trailing = nullptr;
    QWidget *m_editor = nullptr;
    QString m_label;
    QFont m_restingFont;
    QFont m_floatingFont;
    bool m_customFonts = false;
    bool m_error = false;
    bool m_hover = false;
    bool m_labelAtTop = false;
    bool m_lastFloat = false;
    std::optional<QColor> m_fill;
    std::function<bool()> m_isEmpty;
};
