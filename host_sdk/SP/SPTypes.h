#pragma once

/* Scalar types of the basic suite on macOS x86-64. Our own declaration. Plain C. */

#include <stdint.h>

typedef int32_t int32;
typedef uint8_t uint8;

typedef int32 SPErr;
typedef uint8 SPBoolean;

/* Calling convention of the basic suite's entries: the platform's own. */
#define SPAPI
