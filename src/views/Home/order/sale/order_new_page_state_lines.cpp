// The sale state's line changes from the line editor, the product
// suggestions and the picker.
#include "views/Home/order/sale/order_new_page_state.h"

#include "API/pos.h"
#include "views/Home/order/sale/product_picker_reads.h"
#include "views/Home/product/product_service.h"

#include <QPointer>

namespace {
using Guard = QPointer<OrderNewPageState>;
} // namespace

// Puts an edited line in place of the one at index, or adds a new one. A missing, negative or too
// large index means append: with three lines, index 1 replaces the second where it stands, while
// index 3 adds a fourth. The payments are reset first, and the lines stay untouched when that
// reset answers false.
QCoro::Task<bool> OrderNewPageState::_submitLine(CartLine line, std::optional<int> index)
{
    Guard self(this);
    const bool reset = co_await _resetPaymentsForProductChange();
    // The page state may be destroyed during the wait, so self is tested before any member is
    // touched.
    if (!self || !reset)
        co_return false;
    int at = int(m_invoiceLines.size());
    // The index is checked against the lines as they are after the wait, not as they were at the
    // call.
    if (index && *index >= 0 && *index < m_invoiceLines.size()) {
        m_invoiceLines.removeAt(*index);
        at = *index;
    }
    m_invoiceLines.insert(at, std::move(line));
    _startPriceValidation(at);
    _recalculateSummary();
    m_productQueryText.clear();
    emit productQueryRewritten();
    _validateForm();
    co_return true;
}

QCoro::Task<bool> OrderNewPageState::_deleteLine(int index)
{
    Guard self(this);
    const bool reset = co_await _resetPaymentsForProductChange();
    if (!self || !reset)
        co_return false;
    // The index was chosen before the wait and is passed on as given.
    co_return removeLine(index);
}

QCoro::Task<bool> OrderNewPageState::_addProductFromSuggestion(Json product)
{
    Guard self(this);
    const bool reset = co_await _resetPaymentsForProductChange();
    if (!self || !reset)
        co_return false;
    // Until the taxes are read lineDefaultTax gives none; applyTaxes later gives a tax to lines
    // that were added without one.
    CartLine line = sale::cartLineFromProduct(product, 1, lineDefaultTax());
    m_invoiceLines.append(std::move(line));
    _startPriceValidation(int(m_invoiceLines.size()) - 1);
    _recalculateSummary();
    m_productQueryText.clear();
    emit productQueryRewritten();
    _validateForm();
    emit focusProductSearchRequested();
    co_return true;
}

QCoro::Task<bool> OrderNewPageState::_applyProductSelection(picker::ProductSelectionResult result)
{
    Guard self(this);
    // Stored ahead of the refusals below, so later suggestion searches use these categories even
    // when the products are not taken.
    m_selectedCategories = result.selectedCategoryIDs;
    // With or without a terminal: a possibly-sent cart stays as it was sent.
    if (refusedWhileSent())
        co_return false;
    if (POS::cPosID) {
        const bool reset = co_await _resetPaymentsForProductChange();
        if (!self)
            co_return false;
        // The lines stay as they were, but the categories have already changed, so changed is
        // still emitted.
        if (!reset) {
            emit changed();
            co_return false;
        }
    }
    const picker::MergedCart merged = picker::mergeSelection(m_invoiceLines.all(), result, lineDefaultTax());
    m_invoiceLines.assign(merged.lines, merged.unchangedFrom);
    // These indexes count in the merged cart, so it must be assigned before the price checks
    // start.
    for (const int index : merged.newLineIndexes)
        _startPriceValidation(index);
    _recalculateSummary();
    if (POS::cPosID)
        _validateForm();
    emit changed();
    co_return true;
}

QCoro::Task<QList<Json>> OrderNewPageState::_searchProductSuggestions(QString text)
{
    Guard self(this);
    const QString term = text.trimmed();
    if (term.isEmpty()) {
        const QList<Json> result;
        co_return result;
    }
    const QList<qint64> categories(m_selectedCategories.begin(), m_selectedCategories.end());
    QList<qint64> matching;
    // Categories are matched by name only when none is selected; otherwise matching stays empty.
    if (categories.isEmpty()) {
        if (m_productCategories.isEmpty()) {
            const QList<Json> reread = co_await fetchProductCategory();
            if (!self) {
                const QList<Json> result;
                co_return result;
            }
            // An empty answer is not stored, so the next search asks for the categories again.
            if (!reread.isEmpty())
                m_productCategories = reread;
        }
        matching = picker::findMatchingCategoryIDs(term, m_productCategories);
    }
    ProductPageOptions first;
    first.categoryID = categories;
    first.searchTerm = term;
    first.priceListID = m_bpartnerPriceListID;
    first.preferCache = false;
    first.waitForStock = true;
    // The reader is copied and no member is used after the next wait, which is why no guard test
    // follows it.
    const ProductPageReader reader = m_productPageReader;
    const picker::SearchPages read = co_await picker::readSearchPages(reader, first, matching, true);
    const QList<QList<Json>> pages{read.first.records, read.second.records};
    QList<Json> merged = picker::mergeById(pages);
    co_return merged;
}

QCoro::Task<bool> OrderNewPageState::_cancelQrFromRow(qint64 tenderId)
{
    if (refusedWhileSent() || !m_yappyTransactionId)
        co_return false;
    Guard self(this);
    const bool cancelled = co_await cancelQr(*m_yappyTransactionId);
    if (!self || !cancelled || !shown())
        co_return false;
    // The field is usable again: a new code can be asked for.
    clearQrPayment(tenderId);
    toast(QStringLiteral("Pago anulado correctamente"), ToastKind::Help);
    co_return true;
}
