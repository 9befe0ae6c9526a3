#pragma once
// The sale screen's product picker. Its in-memory pages live in the product
// repository; clearing them makes the picker read them again.
class ProductSelectionPopup
{
public:
    static void clearGlobalCache();
};
