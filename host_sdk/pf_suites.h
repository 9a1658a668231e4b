#pragma once

/* The host suites this plug-in acquires through the basic suite, each by its name
 * and version, with the entries it calls. Function tables are our own layout; a
 * suite table is used only between its acquisition and its release. */

#include "host_sdk/pf_effect.h"
#include "host_sdk/pr_suite_error.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Image formats --------------------------------------------------------- */

/* After Effects world formats: alpha, red, green, blue. */
enum {
    PF_PixelFormat_ARGB32 = 0x62677261,  /* 8 bits per component */
    PF_PixelFormat_ARGB64 = 0x36316561,  /* 16 bits per component, 0 to 32768 */
    PF_PixelFormat_ARGB128 = 0x32336561, /* 32-bit float components */
    PF_PixelFormat_INVALID = 0x21646F67
};

/* Premiere Pro formats: blue, green, red, alpha. */
enum {
    PrPixelFormat_BGRA_4444_8u = 0x61726762,
    PrPixelFormat_BGRA_4444_16u = 0x61726742,
    PrPixelFormat_BGRA_4444_32f = 0x61724742
};

/* ---- "PF World Suite" 2 ---------------------------------------------------- */

#define kPFWorldSuite "PF World Suite"
#define kPFWorldSuiteVersion2 2

typedef struct PF_WorldSuite2 {
    PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* pixel_format);
} PF_WorldSuite2;

/* ---- "PF Pixel Format Suite" 1 (Premiere Pro) ------------------------------ */

#define kPFPixelFormatSuite "PF Pixel Format Suite"
#define kPFPixelFormatSuiteVersion1 1

/* Global setup declares the formats the effect renders in, in order of preference. */
typedef struct PF_PixelFormatSuite1 {
    PF_Err (*ClearSupportedPixelFormats)(PF_ProgPtr effect_ref);
    PF_Err (*AddSupportedPixelFormat)(PF_ProgPtr effect_ref, PrPixelFormat pixel_format);
    PF_Err (*GetPixelFormat)(const PF_EffectWorld* world, PrPixelFormat* pixel_format);
} PF_PixelFormatSuite1;

/* ---- "AEGP Proj Suite" 8 --------------------------------------------------- */

#define kAEGPProjSuite "AEGP Proj Suite"
#define kAEGPProjSuiteVersion8 8

typedef struct AEGP_ProjectOpaque* AEGP_ProjectH;

/* Bit depth of a project, as an index. */
typedef A_char AEGP_ProjBitDepth;
enum {
    AEGP_ProjBitDepth_8 = 0,
    AEGP_ProjBitDepth_16 = 1,
    AEGP_ProjBitDepth_32 = 2
};

typedef struct AEGP_ProjSuite8 {
    A_Err (*AEGP_GetProjectByIndex)(A_long project_index, AEGP_ProjectH* project);
    A_Err (*AEGP_GetProjectBitDepth)(AEGP_ProjectH project, AEGP_ProjBitDepth* bit_depth);
} AEGP_ProjSuite8;

/* ---- "PF Handle Suite" 2 --------------------------------------------------- */

#define kPFHandleSuite "PF Handle Suite"
#define kPFHandleSuiteVersion2 2

/* A block of host memory; its address is valid while it is locked. */
typedef struct PF_HandleOpaque* PF_Handle;

typedef struct PF_HandleSuite2 {
    PF_Handle (*host_new_handle)(A_u_long size); /* null when the host refuses */
    void* (*host_lock_handle)(PF_Handle handle);  /* null when it cannot be locked */
    void (*host_unlock_handle)(PF_Handle handle);
    void (*host_dispose_handle)(PF_Handle handle);
} PF_HandleSuite2;

/* ---- "PF AE Channel Suite" 1 ----------------------------------------------- */

#define kPFChannelSuite "PF AE Channel Suite"
#define kPFChannelSuiteVersion1 1

/* Auxiliary channels of a layer, and the types of their values. */
typedef A_long PF_ChannelType;
typedef A_long PF_DataType;
enum { PF_ChannelType_DEPTH = 0x44505448 }; /* 'DPTH' */
enum {
    PF_DataType_FLOAT = 0x464C5434, /* 'FLT4' */
    PF_DataType_DOUBLE = 0x44424C38 /* 'DBL8' */
};

/* The host's reference of one channel of one layer. */
typedef struct PF_ChannelRef {
    void* opaque;
} PF_ChannelRef;

typedef struct PF_ChannelDesc {
    PF_ChannelType channel_type;
    PF_DataType data_type;
    A_long dimension; /* values per pixel */
} PF_ChannelDesc;

/* The values of a checked-out channel: `height` rows of `width` values, rows
 * `row_bytes` apart. */
typedef struct PF_ChannelChunk {
    PF_ChannelRef channel_ref;
    A_long width;
    A_long height;
    A_long dimension;
    A_long row_bytes;
    PF_DataType data_type;
    void* data;
} PF_ChannelChunk;

typedef struct PF_ChannelSuite1 {
    /* `found` tells whether layer parameter `param_index` has the channel. */
    PF_Err (*PF_GetLayerChannelTypedRefAndDesc)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                                                PF_ChannelType channel_type, PF_Boolean* found,
                                                PF_ChannelRef* channel_ref, PF_ChannelDesc* channel_desc);
    PF_Err (*PF_CheckoutLayerChannel)(PF_ProgPtr effect_ref, const PF_ChannelRef* channel_ref,
                                      A_long what_time, A_long duration, A_u_long time_scale,
                                      PF_DataType data_type, PF_ChannelChunk* chunk);
    PF_Err (*PF_CheckinLayerChannel)(PF_ProgPtr effect_ref, const PF_ChannelRef* channel_ref,
                                     PF_ChannelChunk* chunk);
} PF_ChannelSuite1;

/* ---- "PF Utility Suite" 4 -------------------------------------------------- */

#define kPFUtilitySuite "PF Utility Suite"
#define kPFUtilitySuiteVersion4 4

/* Of this suite the plug-in calls only the thirteenth entry; the twelve before it
 * belong to features it does not use and are declared as placeholders. */
typedef struct PF_UtilitySuite4 {
    PF_Err (*reserved[12])(void);
    /* Asks that layers checked out from now on come in the render's pixel format. */
    PF_Err (*CheckoutsFollowRenderPixelFormat)(PF_ProgPtr effect_ref);
} PF_UtilitySuite4;

/* ---- "MediaCore App Info Suite" 2 (Premiere Pro) --------------------------- */

#define kPrSDKAppInfoSuite "MediaCore App Info Suite"
#define kPrSDKAppInfoSuiteVersion2 2

typedef A_long PrAppInfoSelector;
enum { kAppInfo_Version = 1 }; /* answer: PrAppInfoVersion */

typedef struct PrAppInfoVersion {
    A_u_long major;
    A_u_long minor;
    A_u_long patch;
} PrAppInfoVersion;

typedef struct PrSDKAppInfoSuite2 {
    prSuiteError (*GetAppInfo)(PrAppInfoSelector selector, void* app_info);
} PrSDKAppInfoSuite2;

/* ---- "PF Param Utils Suite" 2 ---------------------------------------------- */

#define kPFParamUtilsSuite "PF Param Utils Suite"
#define kPFParamUtilsSuiteVersion2 2

typedef struct PF_ParamUtilsSuite2 {
    /* Shows the flags, ranges and value of `param` in the host's control now. */
    PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const PF_ParamDef* param);
} PF_ParamUtilsSuite2;

/* ---- "PF ColorParamSuite" 1 ------------------------------------------------ */

#define kPFColorParamSuite "PF ColorParamSuite"
#define kPFColorParamSuiteVersion1 1

typedef struct PF_ColorParamSuite1 {
    /* The colour of a checked-out colour parameter at full floating-point precision. */
    PF_Err (*PF_GetFloatingPointColorFromColorDef)(PF_ProgPtr effect_ref, const PF_ParamDef* color_param,
                                                   PF_PixelFloat* floating_point_color);
} PF_ColorParamSuite1;

#ifdef __cplusplus
}
#endif
