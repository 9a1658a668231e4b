#include "util/memory.h"
