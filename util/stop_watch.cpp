#include "util/stop_watch.h"
