#pragma once

// The JSON helpers live in json/ now; this header keeps older includes building.
#include "json/ordered_json.h"
