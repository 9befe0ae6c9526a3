#pragma once
// Line icons of the product screens, drawn as vectors in any colour.
#include <QColor>
#include <QIcon>

enum class ProductIcon { Inventory, Money, Stock, Chevron, Plus, Category, Tune, Stop, Back, Help, Close };

QIcon productIcon(ProductIcon icon, const QColor &color, int size = 24);
