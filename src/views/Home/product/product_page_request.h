#pragma once
// What one product page read asks for: the list screens, the sale screen's
// picker and the synchronisation all send this to the product repository.
#include <QList>
#include <QString>
#include <optional>

struct ProductPageRequest
{
    QList<qint64> categoryID;
    qint64 pageIndex = 0;
    bool preferCache = true;
    std::optional<qint64> priceListID;
    QString searchTerm;
    bool waitForStock = false;
};

// The sale screen's name for the same options.
using ProductPageOptions = ProductPageRequest;
