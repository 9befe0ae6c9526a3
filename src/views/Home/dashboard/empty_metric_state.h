#pragma once
// The empty state of both chart cards: a statistics icon, "no orders" and a
// button that starts a new order of one of the terminal's sale types.
#include "platform/json.h"

#include <QDialog>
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

// The bottom sheet of document types; an entry opens the sale screen.
class NewOrderSheet : public QDialog
{
    Q_OBJECT
public:
    explicit NewOrderSheet(const QList<Json> &types, QWidget *parent = nullptr);
    // The entries in order (their "name" / "Name" / "Documento").
    QList<QPushButton *> entries() const { return m_entries; }
    bool showsNoTypes() const { return m_entries.isEmpty(); }

private:
    QList<QPushButton *> m_entries;
};
