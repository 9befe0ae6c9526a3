#pragma once
// The outlined, filled frame every shared input field uses: rounded border
// (2 wide in the primary colour while focused), a label that rests inside
// while the field is empty and floats on the border otherwise, an optional
// leading icon and trailing widget, and the hover tint.
//
// On a form that asks for it (drawLockedFieldsAsLocked), a field whose
// editor is read-only or disabled, or that is disabled as a whole, is drawn
// locked: the theme's muted fill, its neutral outline in place of the edit
// outline, no hover tint, and a lock mark in place of a trailing mark (a
// trailing button stays). Elsewhere those states keep the shared look.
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

    // Every field inside `form`, now and later, draws its locked state as
    // locked (see above).
    static void drawLockedFieldsAsLocked(QWidget *form);
    // Whether the field shows the locked look now.
    bool drawnLocked() const;
    // The lock mark, shown while the field is drawn locked; none before.
    QWidget *lockMark() const { return m_lockMark; }

signals:
    void labelFloatChanged(bool floats);

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshLockedLook();

    QHBoxLayout *m_row;
    QLabel *m_leading = nullptr;
    QWidget *m_trailing = nullptr;
    QWidget *m_lockMark = nullptr;
    bool m_trailingHiddenByLock = false;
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
