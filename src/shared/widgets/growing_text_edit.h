#pragma once
// A plain-text editor that starts small and grows with its text, line by
// line, between a least and a most number of lines (0 = no limit), then
// scrolls. Enter either submits or starts a new line.
#include <QPlainTextEdit>

class QValidator;

class GrowingTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    GrowingTextEdit(int minLines, int maxLines, bool enterSubmits, QWidget *parent = nullptr);

    int minLines() const { return m_minLines; }
    int maxLines() const { return m_maxLines; }
    // Visual lines the editor is tall enough to show now.
    int shownLines() const { return m_shownLines; }
    // Edit filters checked in order; a refused edit is undone.
    void setFilters(QList<QValidator *> filters);
    void setAlignment(Qt::Alignment alignment);
    // Sets the text as the owner, without telling it back as a user edit.
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void submitted(const QString &text);
    void userEdited(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
    void checkFilters();

    int m_minLines;
    int m_maxLines;
    bool m_enterSubmits;
    int m_shownLines = 1;
    QList<QValidator *> m_filters;
    QString m_accepted;
    int m_acceptedCursor = 0;
    bool m_reverting = false;
    bool m_ownerSetting = false;
};
