#pragma once

/* Premiere Pro's pixel formats that this project meets, as four-character codes
 * whose first character is the least significant byte. Our own declaration. */

enum PrPixelFormat {
    PrPixelFormat_BGRA_4444_8u = 0x61726762, /* 'b' 'g' 'r' 'a' */
    PrPixelFormat_VUYA_4444_8u = 0x61797576,
    PrPixelFormat_ARGB_4444_8u = 0x62677261,
    PrPixelFormat_BGRA_4444_16u = 0x61726742, /* 'B' 'g' 'r' 'a': 0 to 32768 */
    PrPixelFormat_VUYA_4444_16u = 0x61797556,
    PrPixelFormat_ARGB_4444_16u = 0x62677241,
    PrPixelFormat_BGRA_4444_32f = 0x61724742, /* 'B' 'G' 'r' 'a' */
    PrPixelFormat_VUYA_4444_32f = 0x61795556,
    PrPixelFormat_ARGB_4444_32f = 0x62675241,
    PrPixelFormat_Invalid = 0x66646162, /* 'b' 'a' 'd' 'f' */
    PrPixelFormat_Any = 0
};
