#pragma once
// The diagnostic console: the in-app log of the run, oldest first, with each
// level coloured, and a button that empties the log.
#include "shared/current_log_message.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;
class QTextEdit;

class DebugPage : public QWidget
{
    Q_OBJECT
public:
    explicit DebugPage(QWidget *parent = nullptr);

    // "[" + ts + "] " + level padded to five characters + ": " + message.
    static QString lineText(const LogEntry &entry);
    // Red for errors, amber for warnings, blue for information, else none.
    static QColor levelColor(const QString &level);

    QTextEdit *view() const { return m_view; }
    QPushButton *clearButton() const { return m_clear; }
    // Shows the log as it is now.
    void reload();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void retranslate();

    QLabel *m_title;
    QLabel *m_empty;
    QPushButton *m_clear;
    QTextEdit *m_view;
};
