#pragma once

/* Basic scalar types of the host interface, as the hosts define them on macOS
 * x86-64 (LP64). Our own declaration; a build against the hosts' published headers
 * takes theirs instead (see MORVANE_AE_SDK_HEADERS). Plain C. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef char A_char;
typedef uint8_t A_u_char;
typedef uint8_t A_Boolean;
typedef double A_FpLong;
typedef float A_FpShort;
typedef A_long A_Err;
typedef void* A_Handle;
typedef A_long A_Fixed;
typedef A_u_long A_UFixed;
typedef intptr_t A_intptr_t;
typedef uint64_t A_u_longlong;
typedef uint64_t A_HandleSize;
typedef uint16_t A_UTF16Char;

typedef struct {
    A_long value;
    A_u_long scale;
} A_Time;

typedef struct {
    A_long num;
    A_u_long den;
} A_Ratio;

#ifdef __cplusplus
}
#endif
