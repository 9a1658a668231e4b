#pragma once

/* The whole host programming interface as this project declares it: the effect
 * records and commands, the basic suite, the suites and Premiere Pro's errors. */

#include "host_sdk/sp_basic_suite.h"
#include "host_sdk/pf_effect.h"
#include "host_sdk/pr_suite_error.h"
#include "host_sdk/pf_suites.h"
