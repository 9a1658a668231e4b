#include "util/memory.h"

// The blocks are defined in the header; this unit keeps it compiling on its own.
