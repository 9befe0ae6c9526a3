#pragma once
// The sheet that rises from the bottom with the document types an order can
// be copied to. It goes, with no choice, when the history that opened it goes.
#include "shared/widgets/bottom_sheet.h"
#include "views/Home/order/history/order_card_logic.h"

#include <QCoro/QCoroTask>
#include <optional>

class QLabel;
class QPushButton;

class ConvertSheet : public BottomSheet
{
    Q_OBJECT
public:
    ConvertSheet(const QString &title, const QList<ConvertTarget> &targets, QWidget *opener);
    QList<QPushButton *> rows() const { return m_rows; }
    QString title() const;
    // The sheets open over `window`.
    static QList<ConvertSheet *> openOn(QWidget *window);

private:
    QLabel *m_title;
    QList<QPushButton *> m_rows;
};

// Shows the sheet over `screen`'s window; the chosen target, or none (also
// when the navigator lets `screen` go meanwhile).
QCoro::Task<std::optional<ConvertTarget>> chooseConvertTarget(QWidget *screen, QString title,
                                                              QList<ConvertTarget> targets);
