/*
 * Clearing the picker's cache clears the shared product repository's memory, nothing else.
 */
#include "views/Home/order/product_selection_popup.h"

#include "views/Home/product/product_repository.h"

void ProductSelectionPopup::clearGlobalCache()
{
    ProductRepository::instance().clearMemory();
}
