#pragma once
// Small pieces of the cash-close screens: the rounded status pill and the
// modal question with its two answers.
#include "shared/icons/icon.h"
#include <QDialog>
#include <QWidget>

#include "views/Home/report/close_cash_display.h"

class QPushButton;

class StatusPillLabel : public QWidget
{
    Q_OBJECT
public:
    // An invalid colour takes the theme's primary colour.
    StatusPillLabel(const QString &label, const QColor &colour, QString icon, QWidget *parent = nullptr);
    // A document status's pill, in the status's colour (the primary colour
    // for a code outside the table).
    explicit StatusPillLabel(const QString &code, QWidget *parent = nullptr);
    QString text() const { return m_label; }
    QString iconName() const { return m_icon; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    QColor m_colour;
    QString m_icon;
    QString m_statusCode; // empty: a pill of its own colour
};

// A modal question; only the yes button answers yes. With `spread` the two
// buttons stand at both ends.
class QuestionDialog : public QDialog
{
    Q_OBJECT
public:
    QuestionDialog(const QString &title, const QString &text, const QString &noText, const QString &yesText,
                   bool spread, QWidget *parent = nullptr);
    QPushButton *noButton() const { return m_no; }
    QPushButton *yesButton() const { return m_yes; }

private:
    QPushButton *m_no;
    QPushButton *m_yes;
};
