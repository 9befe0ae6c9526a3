#pragma once
// Json as a data-driven test column. Declared once here: test files of one
// folder may be compiled together, and a second declaration would clash.
#include "platform/json.h"

#include <QMetaType>

Q_DECLARE_METATYPE(Json)
