#include "record_store/util/version.h"
