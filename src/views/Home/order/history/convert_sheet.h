#pragma once
// The sheet that rises from the bottom with the document types an order can
// be copied to.
#include "views/Home/order/history/order_card_logic.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class QPushButton;

class ConvertSheet : public QWidget
{
    Q_OBJECT
public:
    ConvertSheet(const QString &title, const QList<ConvertTarget> &targets, QWidget *window);
    QList<QPushButton *> rows() const { return m_rows; }
    QString title() const;
    // The sheets open over `window`.
    static QList<ConvertSheet *> openOn(QWidget *window);

signals:
    // The chosen row, or -1 when the sheet closed without a choice.
    void finished(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    void place();
    void finish(int index);
    QWidget *m_panel;
    class QLabel *m_title;
    QList<QPushButton *> m_rows;
    bool m_done = false;
};

// Shows the sheet over `screen`'s window; the chosen target, or none.
QCoro::Task<std::optional<ConvertTarget>> chooseConvertTarget(QWidget *screen, QString title,
                                                              QList<ConvertTarget> targets);
