#pragma once
// The name under which an order line is printed and listed.
#include "platform/json.h"

#include <QString>

// The product's name (the text after the first "_" of an identifier such as
// "1001_Coca Cola"), else the charge's name, else the description, else
// "Cargo". Never empty.
QString orderLineDisplayName(const Json &line);
