#pragma once

/* Pixel formats of After Effects worlds, as four-character codes whose first
 * character is the least significant byte. Our own declaration. Plain C. */

#include "A.h"

typedef A_long PF_PixelFormat;

enum {
    PF_PixelFormat_ARGB32 = 0x62677261,  /* 'a' 'r' 'g' 'b': 8 bits per component */
    PF_PixelFormat_ARGB64 = 0x36316561,  /* 'a' 'e' '1' '6': 16 bits, 0 to 32768 */
    PF_PixelFormat_ARGB128 = 0x32336561, /* 'a' 'e' '3' '2': 32-bit float */
    PF_PixelFormat_GPU_BGRA128 = 0x41444340,
    PF_PixelFormat_RESERVED = 0x61444340,
    PF_PixelFormat_BGRA32 = 0x61726762,
    PF_PixelFormat_VUYA32 = 0x61797576,
    PF_PixelFormat_NTSCDV25 = 0x326E7664,
    PF_PixelFormat_PALDV25 = 0x32707664,
    PF_PixelFormat_INVALID = 0x66646162, /* 'b' 'a' 'd' 'f' */
    PF_PixelFormat_FORCE_LONG_INT = -1
};
