#include "views/Home/order/order_new_page.h"

#include <QLabel>

OrderNewPage::OrderNewPage(bool isRefund, std::optional<qint64> docTypeTargetId, std::optional<QString> docTypeName,
                           std::optional<QString> docSubTypeSO, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("placeholderOrderNew"), QStringLiteral("placeholderComingSoon"), parent),
      m_isRefund(isRefund), m_docTypeTargetId(docTypeTargetId), m_docTypeName(std::move(docTypeName)),
      m_docSubTypeSO(std::move(docSubTypeSO))
{
    if (m_docTypeName)
        titleLabel()->setText(*m_docTypeName);
}
