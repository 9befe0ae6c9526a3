#pragma once
// Each area keeps its texts in its own texts_<area>.cpp and is listed once
// in text_tables.cpp, so areas never edit each other's tables.
#include "shared/localization/localization.h"

#include <vector>

// The tables are named after their area (authEs, authEn) so that the files
// can share one translation unit in a unity build.
#define QUENFOLD_TEXT_SLICE(area)                                                                                      \
    TextTableSlice area##TextSlice()                                                                                   \
    {                                                                                                                  \
        return {area##Es, sizeof(area##Es) / sizeof(area##Es[0]), area##En, sizeof(area##En) / sizeof(area##En[0])};  \
    }

TextTableSlice commonTextSlice();
TextTableSlice shellTextSlice();
TextTableSlice widgetsTextSlice();
TextTableSlice productsTextSlice();
TextTableSlice drawerTextSlice();
TextTableSlice customersTextSlice();
TextTableSlice catalogTextSlice();
TextTableSlice authTextSlice();
TextTableSlice serverTextSlice();
TextTableSlice printingTextSlice();
TextTableSlice saleTextSlice();
TextTableSlice dashboardTextSlice();
TextTableSlice closeCashTextSlice();
TextTableSlice feedbackTextSlice();
TextTableSlice settingsTextSlice();
TextTableSlice invoiceDataTextSlice();
TextTableSlice saleCompletionTextSlice();
TextTableSlice saleScreenTextSlice();
TextTableSlice historyScreensTextSlice();
TextTableSlice invoiceScreensTextSlice();

const std::vector<TextTableSlice> &allTextSlices();
