#pragma once

/* Our own declaration of the effect ("PF") programming interface that After
 * Effects and Premiere Pro offer to an effect plug-in: the records of a command,
 * the parameter records, images, the smart-render extras, the command selectors,
 * error codes and flags. Only what this plug-in and its standalone host use is
 * declared, under the host's names; the layouts are ours. Plain C, so any
 * language that speaks C can include it. */

#include <stdint.h>

#include "host_sdk/sp_basic_suite.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Scalar types ---------------------------------------------------------- */

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef char A_char;
typedef unsigned char A_u_char;
typedef int32_t A_Err;

typedef A_long PF_Err;
typedef A_long PF_Cmd;
typedef A_char PF_Boolean;
typedef A_long PF_Fixed; /* signed 16.16 fixed point */
typedef double PF_FpLong;
typedef float PF_FpShort;
typedef A_long PF_ParamIndex;
typedef A_long PF_ParamType;
typedef A_long PF_ParamFlags;
typedef A_long PF_ParamUIFlags;
typedef A_long PF_ChangeFlags;
typedef A_long PF_ValueDisplayFlags;
typedef A_long PF_OutFlags;
typedef A_long PF_OutFlags2;
typedef A_long PF_PixelFormat; /* four-character code of an After Effects world */
typedef A_u_long PrPixelFormat; /* four-character code of a Premiere Pro image */

/* Identifies the effect instance of the current command towards the host; opaque
 * to the plug-in, defined by each host. */
typedef struct PF_ProgressInfo* PF_ProgPtr;

/* Lengths of the host's text fields, without the terminating zero. */
#define PF_MAX_EFFECT_PARAM_NAME_LEN 31
#define PF_MAX_EFFECT_MSG_LEN 255

/* Name the host looks the entry point up by. */
#define PF_ENTRY_POINT_NAME "EntryPointFunc"

/* ---- Geometry and pixels --------------------------------------------------- */

/* A ratio; the denominator is unsigned. Used for downsampling and pixel aspect. */
typedef struct PF_RationalScale {
    A_long num;
    A_u_long den;
} PF_RationalScale;

typedef struct PF_Point {
    A_long h;
    A_long v;
} PF_Point;

/* Host rectangle order: left, top, right (exclusive), bottom (exclusive). */
typedef struct PF_LRect {
    A_long left;
    A_long top;
    A_long right;
    A_long bottom;
} PF_LRect;
typedef PF_LRect PF_Rect;

/* 8-bit pixel of a colour control, alpha first as in After Effects worlds. */
typedef struct PF_Pixel {
    A_u_char alpha;
    A_u_char red;
    A_u_char green;
    A_u_char blue;
} PF_Pixel;

typedef struct PF_PixelFloat {
    PF_FpShort alpha;
    PF_FpShort red;
    PF_FpShort green;
    PF_FpShort blue;
} PF_PixelFloat;

/* ---- Images ---------------------------------------------------------------- */

/* An image the host hands out: the effect's input and output, a checked-out layer
 * parameter, or the world of a smart render. `data` points to the first pixel of
 * the top row; rows are `rowbytes` apart. The pixel format is not in the record:
 * it is asked from the world suite (After Effects) or the pixel format suite
 * (Premiere Pro). */
typedef struct PF_LayerDef {
    /* Host reference of the layer connected to a layer parameter: not null exactly
     * when a layer is connected, also in the command's params array where `data`
     * stays null until the parameter is checked out. */
    void* connected_layer;
    A_long world_flags;
    void* data;
    A_long rowbytes;
    A_long width;
    A_long height;
    PF_LRect extent_hint;
    PF_RationalScale pix_aspect_ratio;
    A_long origin_x; /* place of the buffer's first pixel in layer coordinates */
    A_long origin_y;
    A_long dephault; /* layer parameters: PF_LayerDefault_NONE or _MYSELF */
} PF_LayerDef;
typedef PF_LayerDef PF_EffectWorld;

/* ---- Parameter records ----------------------------------------------------- */

enum {
    PF_Param_LAYER = 0,
    PF_Param_SLIDER = 1,
    PF_Param_FIX_SLIDER = 2,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_COLOR = 5,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
    PF_Param_BUTTON = 15
};

enum {
    PF_ParamFlag_CANNOT_TIME_VARY = 1 << 1,
    PF_ParamFlag_COLLAPSE_TWIRLY = 1 << 5,
    PF_ParamFlag_SUPERVISE = 1 << 6
};

enum {
    PF_PUI_STD_CONTROL_ONLY = 1 << 2,
    PF_PUI_NO_ECW_UI = 1 << 3,
    PF_PUI_DISABLED = 1 << 5,
    PF_PUI_INVISIBLE = 1 << 9
};

enum {
    PF_ValueDisplayFlag_PERCENT = 1 << 0,
    PF_ValueDisplayFlag_PIXEL = 1 << 1
};

enum { PF_ChangeFlag_CHANGED_VALUE = 1 << 0 };

enum {
    PF_LayerDefault_MYSELF = -1,
    PF_LayerDefault_NONE = 0
};

/* Integer slider. */
typedef struct PF_SliderDef {
    A_long value;
    A_char value_str[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
    A_char value_desc[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
    A_long valid_min;
    A_long valid_max;
    A_long slider_min;
    A_long slider_max;
    A_long dephault;
} PF_SliderDef;

/* Floating-point slider; its range and default are single precision. */
typedef struct PF_FloatSliderDef {
    PF_FpLong value;
    A_char value_desc[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
    PF_FpShort valid_min;
    PF_FpShort valid_max;
    PF_FpShort slider_min;
    PF_FpShort slider_max;
    PF_FpShort dephault;
    A_short precision; /* digits after the decimal point */
    A_short display_flags; /* PF_ValueDisplayFlag_... */
    PF_FpShort curve_tolerance;
} PF_FloatSliderDef;

/* Angle in degrees, 16.16 fixed point. */
typedef struct PF_AngleDef {
    PF_Fixed value;
    PF_Fixed dephault;
    PF_Fixed valid_min;
    PF_Fixed valid_max;
} PF_AngleDef;

typedef struct PF_CheckBoxDef {
    A_long value;
    A_long dephault;
    union {
        const A_char* nameptr; /* text beside the box */
    } u;
} PF_CheckBoxDef;

typedef struct PF_ColorDef {
    PF_Pixel value;
    PF_Pixel dephault;
} PF_ColorDef;

/* Popup menu; values count from 1. */
typedef struct PF_PopupDef {
    A_long value;
    A_short num_choices;
    A_short dephault;
    union {
        const A_char* namesptr; /* the entries joined with "|" */
    } u;
} PF_PopupDef;

/* Point. Defaults are 16.16 percentages of the layer's width and height; values are
 * 16.16 layer pixels at the resolution of the command. */
typedef struct PF_PointDef {
    PF_Fixed x_value;
    PF_Fixed y_value;
    PF_Boolean restrict_bounds;
    PF_Fixed x_dephault;
    PF_Fixed y_dephault;
} PF_PointDef;

typedef struct PF_ButtonDef {
    A_long value;
    union {
        const A_char* namesptr; /* text on the button */
    } u;
} PF_ButtonDef;

typedef union PF_ParamDefUnion {
    PF_LayerDef ld;
    PF_SliderDef sd;
    PF_AngleDef ad;
    PF_CheckBoxDef bd;
    PF_ColorDef cd;
    PF_PointDef td;
    PF_PopupDef pd;
    PF_FloatSliderDef fs_d;
    PF_ButtonDef button_d;
} PF_ParamDefUnion;

/* One parameter: the record a plug-in fills to register a control with
 * PF_ADD_PARAM, and the record the host fills on check-out and in the params
 * array of a command. */
typedef struct PF_ParamDef {
    union {
        A_long id; /* persistent id, read when the parameter is registered */
        PF_ChangeFlags change_flags; /* during a command: what the plug-in changed */
    } uu;
    PF_ParamUIFlags ui_flags;
    PF_ParamType param_type;
    A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
    PF_ParamFlags flags;
    /* The host's own reference of a record it filled; a plug-in copies it along
     * with the record and never changes it (check-in finds the record by it). */
    void* host_ref;
    PF_ParamDefUnion u;
} PF_ParamDef;

typedef PF_ParamDef* PF_ParamDefPtr;
typedef PF_ParamDef** PF_ParamList;

/* ---- Callbacks of PF_InData ------------------------------------------------ */

/* Callbacks of the host for the current command (PF_InData's inter). Times are in
 * host units of time_scale; index -1 for add_param appends. progress returns
 * PF_Interrupt_CANCEL when the user interrupted. */
typedef struct PF_InteractCallbacks {
    PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                             A_long time_step, A_u_long time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
    PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
    PF_Err (*progress)(PF_ProgPtr effect_ref, A_long count, A_long total);
} PF_InteractCallbacks;

/* The host's string functions (PF_InData's utils->ansi). */
typedef struct PF_ANSICallbacks {
    A_long (*sprintf)(A_char* buffer, const A_char* format, ...);
    A_char* (*strcpy)(A_char* destination, const A_char* source);
} PF_ANSICallbacks;

typedef struct PF_UtilCallbacks {
    PF_ANSICallbacks ansi;
} PF_UtilCallbacks;

/* ---- The command records --------------------------------------------------- */

/* Effect API version of the host: two 16-bit numbers. */
typedef struct PF_SpecVersion {
    A_short major;
    A_short minor;
} PF_SpecVersion;

/* Application ids of the hosts. */
enum {
    PF_APPL_ID_AFTER_EFFECTS = 0x46585443, /* 'FXTC' */
    PF_APPL_ID_PREMIERE = 0x50724D72        /* 'PrMr' */
};

/* What the host tells the plug-in with every command. */
typedef struct PF_InData {
    PF_InteractCallbacks inter;
    PF_UtilCallbacks* utils;
    PF_ProgPtr effect_ref;
    PF_SpecVersion version;
    A_long appl_id;
    A_long num_params;
    A_long current_time; /* host time units */
    A_long time_step;    /* duration of the current frame of the composition */
    A_long local_time_step; /* duration of one frame of the layer */
    A_long total_time;
    A_u_long time_scale; /* host time units per second */
    A_long width;  /* source layer size at full resolution */
    A_long height;
    PF_LRect extent_hint;
    PF_RationalScale downsample_x; /* 1/2: half resolution */
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    SPBasicSuite* pica_basicP;
} PF_InData;

/* What the plug-in answers. */
typedef struct PF_OutData {
    A_u_long my_version; /* PF_VERSION word of the plug-in */
    A_long num_params;   /* answer of PF_Cmd_PARAMS_SETUP, the input layer included */
    PF_Point origin;     /* classic render: output origin relative to the input */
    PF_OutFlags out_flags;
    PF_OutFlags2 out_flags2;
    A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
} PF_OutData;

/* Layout of the version word (my_version): build in bits 0-8, stage in 9-10, bug
 * fix in 11-14, minor in 15-18, major bits 0-2 in 19-21 and bits 3-6 in 26-29. */
#define PF_VERSION_WORD(major, minor, bugfix, stage, build)                               \
    ((A_u_long)((((A_u_long)(major) & 0x78u) << 23) | (((A_u_long)(major) & 7u) << 19) | \
                (((A_u_long)(minor) & 15u) << 15) | (((A_u_long)(bugfix) & 15u) << 11) | \
                (((A_u_long)(stage) & 3u) << 9) | ((A_u_long)(build) & 0x1FFu)))
enum {
    PF_Stage_DEVELOP = 0,
    PF_Stage_ALPHA = 1,
    PF_Stage_BETA = 2,
    PF_Stage_RELEASE = 3
};

enum {
    PF_OutFlag_FORCE_RERENDER = 1 << 22,
    PF_OutFlag_DEEP_COLOR_AWARE = 1 << 25,
    PF_OutFlag_SEND_UPDATE_PARAMS_UI = 1 << 26
};

enum {
    PF_OutFlag2_REVEALS_ZERO_ALPHA = 1 << 7,
    PF_OutFlag2_SUPPORTS_SMART_RENDER = 1 << 10,
    PF_OutFlag2_FLOAT_COLOR_AWARE = 1 << 12,
    PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 1 << 22,
    PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA = 1 << 23
};

/* ---- Commands and errors --------------------------------------------------- */

enum {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15,
    PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
    PF_Cmd_COMPLETELY_GENERAL = 17,
    PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
    PF_Cmd_AUDIO_RENDER = 19,
    PF_Cmd_AUDIO_SETUP = 20,
    PF_Cmd_AUDIO_SETDOWN = 21,
    PF_Cmd_ARBITRARY_CALLBACK = 22,
    PF_Cmd_SMART_PRE_RENDER = 23,
    PF_Cmd_SMART_RENDER = 24,
    PF_Cmd_RESERVED1 = 25,
    PF_Cmd_RESERVED2 = 26,
    PF_Cmd_RESERVED3 = 27,
    PF_Cmd_GET_FLATTENED_SEQUENCE_DATA = 28,
    PF_Cmd_TRANSLATE_PARAMS_TO_PREFS = 29
};

enum {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
    PF_Interrupt_CANCEL = 517,
    PF_Err_CANNOT_PARSE_KEYFRAME_TEXT = 518
};

/* ---- Extra records of particular commands ---------------------------------- */

/* PF_Cmd_USER_CHANGED_PARAM. */
typedef struct PF_UserChangedParamExtra {
    PF_ParamIndex param_index;
} PF_UserChangedParamExtra;

/* What a smart pre-render asks of a layer. */
typedef struct PF_RenderRequest {
    PF_LRect rect; /* wanted part, layer coordinates at the command's resolution */
    A_long field;
    A_long channel_mask; /* 0xF: alpha, red, green and blue */
    PF_Boolean preserve_rgb_of_zero_alpha;
} PF_RenderRequest;

/* What the host answers to a layer checkout of a smart pre-render. */
typedef struct PF_CheckoutResult {
    PF_LRect result_rect;     /* the part that will be available */
    PF_LRect max_result_rect; /* the layer's whole extent */
    PF_RationalScale par;     /* pixel aspect ratio of the layer */
    PF_Boolean solid;
    A_long ref_width;  /* layer size at full resolution */
    A_long ref_height;
} PF_CheckoutResult;

typedef struct PF_PreRenderInput {
    PF_RenderRequest output_request;
    A_short bitdepth; /* bits per component of the render: 8, 16 or 32 */
} PF_PreRenderInput;

typedef struct PF_PreRenderOutput {
    PF_LRect result_rect;     /* the part of the output the effect will fill */
    PF_LRect max_result_rect; /* the output's whole extent */
    PF_Boolean solid;
} PF_PreRenderOutput;

typedef struct PF_PreRenderCallbacks {
    /* checkout_idL names the checkout; the smart render asks for its pixels by it. */
    PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_idL,
                             const PF_RenderRequest* req, A_long what_time, A_long time_step,
                             A_u_long time_scale, PF_CheckoutResult* checkout_result);
} PF_PreRenderCallbacks;

/* PF_Cmd_SMART_PRE_RENDER. */
typedef struct PF_PreRenderExtra {
    PF_PreRenderInput* input;
    PF_PreRenderOutput* output;
    PF_PreRenderCallbacks* cb;
} PF_PreRenderExtra;

typedef struct PF_SmartRenderInput {
    PF_RenderRequest output_request;
    A_short bitdepth;
} PF_SmartRenderInput;

typedef struct PF_SmartRenderCallbacks {
    /* A null world means no layer is connected to the checked-out parameter. */
    PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL, PF_EffectWorld** pixels);
    PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL);
    PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
} PF_SmartRenderCallbacks;

/* PF_Cmd_SMART_RENDER. */
typedef struct PF_SmartRenderExtra {
    PF_SmartRenderInput* input;
    PF_SmartRenderCallbacks* cb;
} PF_SmartRenderExtra;

/* ---- The entry point ------------------------------------------------------- */

/* The one function a plug-in exports, with plain C linkage, under
 * PF_ENTRY_POINT_NAME. `params` is null for commands that carry no parameters
 * (the smart-render commands among them); `output` is the output world of the
 * classic render; `extra` is the command's extra record or null. */
typedef PF_Err (*PF_EntryPointFunc)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                    PF_ParamDef* params[], PF_LayerDef* output, void* extra);

#define PF_EXPORT __attribute__((visibility("default")))

/* Shorthands for the callbacks of a command's in_data. */
#define PF_ADD_PARAM(in_data, index, def) ((in_data)->inter.add_param((in_data)->effect_ref, (index), (def)))
#define PF_CHECKOUT_PARAM(in_data, index, time, step, scale, param) \
    ((in_data)->inter.checkout_param((in_data)->effect_ref, (index), (time), (step), (scale), (param)))
#define PF_CHECKIN_PARAM(in_data, param) ((in_data)->inter.checkin_param((in_data)->effect_ref, (param)))
#define PF_PROGRESS(in_data, count, total) ((in_data)->inter.progress((in_data)->effect_ref, (count), (total)))
#define PF_STRCPY(in_data, destination, source) ((in_data)->utils->ansi.strcpy((destination), (source)))

#ifdef __cplusplus
}
#endif
