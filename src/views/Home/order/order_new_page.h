#pragma once
// The sale screen. For now it only carries what opens it: the refund flag and
// the target document type.
#include "shared/screens/placeholder_screen.h"

#include <QString>
#include <optional>

class OrderNewPage : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit OrderNewPage(bool isRefund, std::optional<qint64> docTypeTargetId = std::nullopt,
                          std::optional<QString> docTypeName = std::nullopt,
                          std::optional<QString> docSubTypeSO = std::nullopt, QWidget *parent = nullptr);

    bool isRefund() const { return m_isRefund; }
    std::optional<qint64> docTypeTargetId() const { return m_docTypeTargetId; }
    std::optional<QString> docTypeName() const { return m_docTypeName; }
    std::optional<QString> docSubTypeSO() const { return m_docSubTypeSO; }

private:
    bool m_isRefund;
    std::optional<qint64> m_docTypeTargetId;
    std::optional<QString> m_docTypeName;
    std::optional<QString> m_docSubTypeSO;
};
