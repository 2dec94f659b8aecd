// GCR code, sector codec, track checks and comparison, cycle detection, extraction,
// length reduction and the layout tables.
#pragma once

#include "compare.h"
#include "cycle.h"
#include "disk.h"
#include "extract.h"
#include "gcr_code.h"
#include "reduce.h"
#include "sector.h"
#include "track_check.h"
