/*
 * Collects the areas' text slices into one list, built on the first call and shared from then on.
 */
#include "shared/localization/text_tables.h"

const std::vector<TextTableSlice> &allTextSlices()
{
    // An area whose slice is not listed here has its keys shown in place of its texts.
    static const std::vector<TextTableSlice> slices{
        commonTextSlice(),         shellTextSlice(),      widgetsTextSlice(),        productsTextSlice(),
        drawerTextSlice(),         customersTextSlice(),  catalogTextSlice(),        authTextSlice(),
        serverTextSlice(),         printingTextSlice(),   saleTextSlice(),           dashboardTextSlice(),
        closeCashTextSlice(),      feedbackTextSlice(),   settingsTextSlice(),       invoiceDataTextSlice(),
        saleCompletionTextSlice(), saleScreenTextSlice(), historyScreensTextSlice(), invoiceScreensTextSlice(),
    };
    return slices;
}
