#pragma once
// The sale's line editor: quantity with its stepper, the list price, the
// price and discount fields that follow each other, the tax and a
// description. The confirm button asks the owner to write the line; the
// dialog stays open until the owner accepts it. A code scanned into it
// (the keys a tap on a line leaves here) closes it unchanged.
#include "views/Home/order/sale/sale_line_editor.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SearchableDropdown;
class TextFieldComments;
class TextfieldTheme;

class LineEditorDialog : public QDialog
{
    Q_OBJECT
public:
    LineEditorDialog(sale::LineEditorStart start, QList<TaxRecord> taxes, QWidget *parent = nullptr);

    const sale::LineEditorStart &start() const { return m_start; }
    QString quantityText() const;
    QString priceText() const;
    QString discountText() const;
    QString descriptionText() const;
    Json taxId() const { return m_taxId; }
    // The code whose scan closed the dialog (rejected, nothing applied).
    const std::optional<QString> &scannedCode() const { return m_scannedCode; }
    // Marks the quantity field as refused (below 1) and says why under it.
    void markQuantityRefused(bool refused);
    QLabel *quantityReason() const { return m_quantityReason; }
    // Says that this terminal keeps the price; hidden where prices may change.
    QLabel *priceLockedNote() const { return m_priceLocked; }

    QLineEdit *quantityField() const { return m_quantity; }
    QToolButton *minusButton() const { return m_minus; }
    QToolButton *plusButton() const { return m_plus; }
    QLabel *listPriceLabel() const { return m_listPrice; }
    TextfieldTheme *priceField() const { return m_price; }
    TextfieldTheme *discountField() const { return m_discount; }
    SearchableDropdown *taxDropdown() const { return m_tax; }
    TextFieldComments *descriptionField() const { return m_description; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }

signals:
    void submitRequested();
    // A code was scanned into the dialog, which has just closed unchanged:
    // its owner takes the code at once, before the scanner's next keys.
    void scannedAway(const QString &code);

private:
    void onPriceEdited(const QString &text);
    void onDiscountEdited(const QString &text);
    void leaveForScan(const QString &code);

    sale::LineEditorStart m_start;
    Json m_taxId;
    QLineEdit *m_quantity;
    QToolButton *m_minus;
    QToolButton *m_plus;
    QLabel *m_quantityReason;
    QLabel *m_listPrice;
    TextfieldTheme *m_price;
    TextfieldTheme *m_discount;
    QLabel *m_priceLocked;
    SearchableDropdown *m_tax;
    TextFieldComments *m_description;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
    std::optional<QString> m_scannedCode;
};
