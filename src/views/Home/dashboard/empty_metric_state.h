#pragma once
// The empty state of both chart cards: a statistics icon, "no orders" and a
// button that starts a new order of one of the terminal's sale types.
#include "platform/json.h"
#include "shared/widgets/bottom_sheet.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

class EmptyMetricState : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyMetricState(QWidget *parent = nullptr);
    QPushButton *newOrderButton() const { return m_button; }
    // The button's action: a toast without document types, else the sheet.
    void newOrder();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    QLabel *m_icon;
    QLabel *m_headline;
    QLabel *m_text;
    QPushButton *m_button;
};

// The sale types a new order may take: the terminal's types without the
// return types ("DocSubTypeSO" "RM" or the refund type's id).
QList<Json> newOrderDocTypes(const QList<Json> &docTypes, std::optional<qint64> refundDocTypeId);
// A type's shown name: its "name", else its "Name", else "Documento".
QString newOrderTypeName(const Json &type);
// A type's id: an integer as it is, a text parsed as one, else none.
std::optional<qint64> newOrderTypeId(const Json &type);

// The bottom sheet of document types over `opener`'s window: each entry a
// tinted circle with a cart, the type's name and a chevron; an entry chosen
// closes it with the entry's index (the empty state opens the sale screen
// then). It goes with no choice when `opener`'s screen goes.
class NewOrderSheet : public BottomSheet
{
    Q_OBJECT
public:
    NewOrderSheet(const QList<Json> &types, QWidget *opener);
    // The entries in order (their "name" / "Name" / "Documento").
    QList<QPushButton *> entries() const { return m_entries; }
    bool showsNoTypes() const { return m_entries.isEmpty(); }
    // The sheets open over `window`.
    static QList<NewOrderSheet *> openOn(QWidget *window);

private:
    QList<QPushButton *> m_entries;
};
