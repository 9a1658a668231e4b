#pragma once

/* The suites Premiere Pro adds to the effect interface: the pixel format suite,
 * through which an effect declares the formats it renders in, and the utility
 * suite. Our own declaration, complete to the last entry of each table. C++, like
 * the host's own.
 *
 * Like the hosts' copy in the After Effects SDK, it declares Premiere's scalar
 * types and string itself unless PrSDKTypes.h came first. Its string is not
 * Premiere's (that one is packed to 1), so PrSDKTypes.h, or a header that
 * includes it, must come before this one, never after. Its 64-bit type exists
 * only for a platform the hosts know (AE_OS_MAC, AE_OS_WIN). */

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "PrSDKPixelFormat.h"
#include "SPBasic.h"

#ifndef PRSDKTYPES_H
typedef uint32_t csSDK_uint32;
typedef int32_t csSDK_int32;
#if defined(AE_OS_MAC) || defined(AE_OS_WIN)
typedef int64_t csSDK_int64;
#endif
typedef csSDK_int64 PrTime;
typedef csSDK_int32 prFieldType;
typedef csSDK_int32 PrTimelineID;

typedef struct {
    csSDK_int64 opaque[2];
} PrSDKString;
#endif

typedef csSDK_uint32 PF_TimeDisplay;
enum {
    PF_TimeDisplay_24 = 1,
    PF_TimeDisplay_25,
    PF_TimeDisplay_30Drop,
    PF_TimeDisplay_30NonDrop,
    PF_TimeDisplay_50,
    PF_TimeDisplay_60Drop,
    PF_TimeDisplay_60NonDrop,
    PF_TimeDisplay_NonStandard,
    PF_TimeDisplay_Invalid
};

/* ---- "PF Pixel Format Suite" 1 --------------------------------------------- */

#define kPFPixelFormatSuite "PF Pixel Format Suite"
#define kPFPixelFormatSuiteVersion1 1
#define kPFPixelFormatSuiteVersion kPFPixelFormatSuiteVersion1

/* Global setup declares the formats the effect renders in, in order of preference. */
typedef struct {
    SPAPI PF_Err (*AddSupportedPixelFormat)(PF_ProgPtr effect_ref, PrPixelFormat pixelFormat);
    SPAPI PF_Err (*ClearSupportedPixelFormats)(PF_ProgPtr effect_ref);
    SPAPI PF_Err (*NewWorldOfPixelFormat)(PF_ProgPtr effect_ref, A_u_long width, A_u_long height,
                                          PF_NewWorldFlags flags, PrPixelFormat pixelFormat, PF_EffectWorld* world);
    SPAPI PF_Err (*DisposeWorld)(PF_ProgPtr effect_ref, PF_EffectWorld* world);
    SPAPI PF_Err (*GetPixelFormat)(PF_EffectWorld* inWorld, PrPixelFormat* pixelFormat);
    SPAPI PF_Err (*GetBlackForPixelFormat)(const PrPixelFormat pixelFormat, void* pixelData);
    SPAPI PF_Err (*GetWhiteForPixelFormat)(const PrPixelFormat pixelFormat, void* pixelData);
    SPAPI PF_Err (*ConvertColorToPixelFormattedData)(const PrPixelFormat pixelFormat, const float alpha,
                                                     const float red, const float green, const float blue,
                                                     void* pixelData);
} PF_PixelFormatSuite;
typedef PF_PixelFormatSuite PF_PixelFormatSuite1;

/* ---- "PF Utility Suite" 4 -------------------------------------------------- */

#define kPFUtilitySuite "PF Utility Suite"
#define kPFUtilitySuiteVersion4 4

typedef struct {
    SPAPI PF_Err (*GetFilterInstanceID)(PF_ProgPtr effect_ref, A_long* outFilterInstanceID);
    SPAPI PF_Err (*GetMediaTimecode)(PF_ProgPtr effect_ref, A_long* outCurrentFrame, PF_TimeDisplay* outTimeDisplay);
    SPAPI PF_Err (*GetClipSpeed)(PF_ProgPtr effect_ref, double* speed);
    SPAPI PF_Err (*GetClipDuration)(PF_ProgPtr effect_ref, A_long* frameDuration);
    SPAPI PF_Err (*GetClipStart)(PF_ProgPtr effect_ref, A_long* startFrame);
    SPAPI PF_Err (*GetUnscaledClipDuration)(PF_ProgPtr effect_ref, A_long* unscaledFrameDuration);
    SPAPI PF_Err (*GetUnscaledClipStart)(PF_ProgPtr effect_ref, A_long* unscaledStartFrame);
    SPAPI PF_Err (*GetTrackItemStart)(PF_ProgPtr effect_ref, A_long* trackItemStart);
    SPAPI PF_Err (*GetMediaFieldType)(PF_ProgPtr effect_ref, prFieldType* outFieldType);
    SPAPI PF_Err (*GetMediaFrameRate)(PF_ProgPtr effect_ref, PrTime* outTicksPerFrame);
    SPAPI PF_Err (*GetContainingTimelineID)(PF_ProgPtr effect_ref, PrTimelineID* outTimelineID);
    SPAPI PF_Err (*GetClipName)(PF_ProgPtr effect_ref, PrSDKString* outSDKString);
    /* Asks that frames the effect checks out from now on come in the render's format. */
    SPAPI PF_Err (*EffectWantsCheckedOutFramesToMatchRenderPixelFormat)(PF_ProgPtr effect_ref);
} PF_UtilitySuite4;
