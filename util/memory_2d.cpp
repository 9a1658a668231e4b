#include "util/memory_2d.h"
