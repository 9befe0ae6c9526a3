#pragma once
// The shared outlined text field of every form: optional leading icon and
// hint, hidden text with an eye toggle, a red resting border for an empty
// required field, and growth from one line up to a number of lines.
// The field holds the text; its owner reads it with text() and sets it
// with setText().
#include <QColor>
#include <QIcon>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class GrowingTextEdit;
class OutlinedFieldFrame;
class QLineEdit;
class QToolButton;
class QValidator;

enum class InputType { Text, Number, Decimal, Email, Phone, Url, Multiline };

struct TextfieldOptions
{
    QIcon icono; // leading icon
    QString pista; // hint while empty
    bool obscure = false; // hidden text
    bool showSubIcon = false; // eye button
    std::function<void(const QString &)> onSubmitted;
    std::function<void(const QString &)> onChanged;
    InputType inputType = InputType::Text;
    QList<QValidator *> inputFormatters; // edit filters in order; the field takes the parentless ones
    bool colorEmpty = false;
    bool readOnly = false;
    std::optional<int> maxLines;
    Qt::Alignment textAlign = Qt::AlignLeft;
    std::optional<QColor> fillColor;
};

class TextfieldTheme : public QWidget
{
    Q_OBJECT
public:
    TextfieldTheme(const QString &label, const TextfieldOptions &options = TextfieldOptions(),
                   QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void setLabel(const QString &label);
    void setHint(const QString &hint);
    void setColorEmpty(bool colorEmpty);
    void setReadOnly(bool readOnly);

    // Whether the user asked to see the hidden text.
    bool eyeOpen() const { return m_eyeOpen; }
    bool textHidden() const;
    // The most lines the field grows to (0: no limit); 1 for hidden text.
    int effectiveMaxLines() const;

    QWidget *editor() const;
    QLineEdit *lineEdit() const { return m_line; }
    GrowingTextEdit *textEdit() const { return m_multi; }
    QToolButton *eyeButton() const { return m_eye; }
    OutlinedFieldFrame *frame() const { return m_frame; }

signals:
    void textEdited(const QString &text);
    void submitted(const QString &text);

private:
    void refreshTheme();
    void refreshEcho();
    void refreshHint();
    void edited(const QString &text);
    void submit(const QString &text);

    TextfieldOptions m_options;
    bool m_eyeOpen = false;
    OutlinedFieldFrame *m_frame;
    QLineEdit *m_line = nullptr;
    GrowingTextEdit *m_multi = nullptr;
    QToolButton *m_eye = nullptr;
    QObject *m_selectionBlocker = nullptr;
};
