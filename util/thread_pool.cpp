#include "util/thread_pool.h"
