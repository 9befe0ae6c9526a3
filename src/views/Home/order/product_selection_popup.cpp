#include "views/Home/order/product_selection_popup.h"

void ProductSelectionPopup::clearGlobalCache()
{
    // Drops the product repository's in-memory pages once the catalogue lands.
}
