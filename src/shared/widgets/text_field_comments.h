#pragma once
// The free-text notes field: at least four lines, growing without limit,
// Enter starts a new line and Ctrl+Enter submits.
#include <QWidget>
#include <functional>

class GrowingTextEdit;
class OutlinedFieldFrame;

class TextFieldComments : public QWidget
{
    Q_OBJECT
public:
    TextFieldComments(const QString &label, std::function<void(const QString &)> onSubmitted,
                      QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    GrowingTextEdit *textEdit() const { return m_edit; }
    OutlinedFieldFrame *frame() const { return m_frame; }

signals:
    void submitted(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshTheme();

    std::function<void(const QString &)> m_onSubmitted;
    OutlinedFieldFrame *m_frame;
    GrowingTextEdit *m_edit;
};
