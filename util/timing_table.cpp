#include "util/timing_table.h"
