#pragma once
// The sale screen. For now it carries what opens it (the refund flag and the
// target document type), its lines, and the hold action the drawer runs
// before it leaves the screen.
#include "platform/json.h"
#include "shared/screens/placeholder_screen.h"
#include "views/Home/order/order_new_page_state.h"

#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

class OrderNewPage : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit OrderNewPage(bool isRefund, std::optional<qint64> docTypeTargetId = std::nullopt,
                          std::optional<QString> docTypeName = std::nullopt,
                          std::optional<QString> docSubTypeSO = std::nullopt, QWidget *parent = nullptr);
    explicit OrderNewPage(OrderNewPageArgs args, QWidget *parent = nullptr);
    ~OrderNewPage() override;

    bool isRefund() const { return m_isRefund; }
    std::optional<qint64> docTypeTargetId() const { return m_docTypeTargetId; }
    std::optional<QString> docTypeName() const { return m_docTypeName; }
    std::optional<QString> docSubTypeSO() const { return m_docSubTypeSO; }
    std::optional<qint64> sourceOrderId() const { return m_sourceOrderId; }

    // The sale's lines, each a line map.
    const QList<Json> &lines() const { return m_lines; }
    void setLines(QList<Json> lines) { m_lines = std::move(lines); }
    // Set while the sale is being sent to the server.
    void setSubmitting(bool submitting) { m_submitting = submitting; }

    // Holds a sale with lines that is not being sent, clears the screen for a
    // new sale and says so; does nothing otherwise. Completes when stored.
    QCoro::Task<> _autoPutOnHold();

private:
    bool m_isRefund;
    std::optional<qint64> m_docTypeTargetId;
    std::optional<QString> m_docTypeName;
    std::optional<QString> m_docSubTypeSO;
    std::optional<qint64> m_sourceOrderId;
    QList<Json> m_lines;
    bool m_submitting = false;
};
