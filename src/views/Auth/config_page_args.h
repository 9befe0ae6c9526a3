#pragma once
// What the choice of company, role and organisation is opened with (its route's arguments).
#include "platform/json.h"

struct ConfigPageArgs
{
    // The sign-in answer's list of clients (an array).
    Json clients;
};
