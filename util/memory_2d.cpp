#include "util/memory_2d.h"

// The blocks are defined in the header; this unit keeps it compiling on its own.
