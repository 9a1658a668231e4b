/* Scalar types of Premiere Pro's interfaces. Our own declaration. Its include
 * guard is the hosts' own name: PrSDKAESupport.h looks for it. */

#ifndef PRSDKTYPES_H
#define PRSDKTYPES_H

#include <stdint.h>

typedef int32_t csSDK_int32;
typedef uint32_t csSDK_uint32;
typedef int64_t csSDK_int64;
typedef csSDK_int64 prInt64;
typedef csSDK_int64 PrTime;
typedef csSDK_int32 prFieldType;
typedef csSDK_int32 PrTimelineID;
typedef csSDK_int32 PrClipID;

#pragma pack(push, 1)
typedef struct {
    csSDK_int64 opaque[2];
} PrSDKString;
#pragma pack(pop)

#endif
