#pragma once
// The line icons of the invoice payment screens that the dashboard set lacks,
// drawn as vectors on the same grid.
#include <QColor>
#include <QIcon>

enum class InvoiceIcon { Share, Delete, Add, Save, Money, Close, Search, Back, PersonSearch, Payments, PlaylistAdd, Error };

QIcon invoiceIcon(InvoiceIcon icon, const QColor &color, int size = 24);
