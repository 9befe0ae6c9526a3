#pragma once
// The in-window dialog moved to the shared widgets; this name stays for the
// screens that include it from here.
#include "shared/widgets/modal_overlay.h"
