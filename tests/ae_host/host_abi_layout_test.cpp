// The layout of the host interface headers, checked while this file compiles: the
// size and alignment of every record, the offset, size and type of every field and
// table entry, and the value of every constant, as After Effects and Premiere Pro
// lay them out on macOS x86-64. The numbers are the hosts' published ones; a record
// that drifts fails the build. It holds for host_sdk/ and for the published
// headers alike (MORVANE_AE_SDK_HEADERS).

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "AE_ChannelSuites.h"
#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectCBSuites.h"
#include "AE_EffectPixelFormat.h"
#include "AE_EffectSuites.h"
#include "AE_GeneralPlug.h"
#include "PrSDKMALErrors.h"
#include "SPBasic.h"
#include "SPErrorCodes.h"

// Premiere's types (through its app-info suite) before the After Effects SDK's
// PrSDKAESupport.h, which would otherwise declare a string of its own that
// conflicts with Premiere's. A block of its own keeps the order.
#include "PrSDKAppInfoSuite.h"

#include "PrSDKAESupport.h"

namespace {

// Checks place and size together without making an object. The record and field names become the
// text of the failed assertion, such as PF_InData::inter. The closing semicolon is left to the
// use. Padding is not checked directly, but it shows wherever one field's offset plus its size is
// less than the next offset.
#define MORVANE_FIELD(record, field, offset, size) \
    static_assert(offsetof(record, field) == (offset) && sizeof(record::field) == (size), #record "::" #field)

// Compared as the 32 bits the host stores.
#define MORVANE_VALUE(name, value) static_assert(static_cast<std::uint32_t>(name) == std::uint32_t{value}, #name)

// A field or entry of the right size can still be of the wrong type: a signed number
// where the host stores an unsigned one, a 32-bit parameter where it passes 64 bits.
#define MORVANE_TYPE(record, member, ...) \
    static_assert(std::is_same<decltype(record::member), __VA_ARGS__>::value, #record "::" #member)

// ---- Scalar types ---------------------------------------------------------------

static_assert(sizeof(A_long) == 4 && sizeof(A_u_long) == 4 && sizeof(A_short) == 2 && sizeof(A_char) == 1);
// A_Boolean takes one byte while A_long takes four, so replacing one by the other in a record
// shifts what follows. The two floating types are eight and four bytes, and several records below
// mix them.
static_assert(sizeof(A_Boolean) == 1 && sizeof(A_FpLong) == 8 && sizeof(A_FpShort) == 4);
static_assert(sizeof(A_intptr_t) == 8 && sizeof(A_u_longlong) == 8 && sizeof(A_HandleSize) == 8);
// Converting -1 gives 255 in an unsigned byte and stays -1 in a signed one, so the comparison with
// 0 tells the two apart.
static_assert(sizeof(PF_Boolean) == 1 && static_cast<PF_Boolean>(-1) > 0, "PF_Boolean is unsigned");
static_assert(sizeof(PF_Fixed) == 4 && sizeof(PF_Handle) == 8 && sizeof(PF_ProgPtr) == 8);
// These two flag types take two bytes, although flags in other records take four.
// PF_PreRenderOutput relies on it: its flags sit at 34, and four bytes would not be aligned there.
static_assert(sizeof(PF_ValueDisplayFlags) == 2 && sizeof(PF_RenderOutputFlags) == 2);
static_assert(sizeof(PF_PixelFormat) == 4 && sizeof(PrPixelFormat) == 4);
static_assert(sizeof(SPErr) == 4 && sizeof(SPBoolean) == 1 && sizeof(prSuiteError) == 4);
// A project bit depth is one byte. The project suite writes it through a pointer, so a caller that
// passes the address of a wider variable would get just one of its bytes set.
static_assert(sizeof(AEGP_ProjBitDepth) == 1 && sizeof(PF_TimeDisplay) == 4 && sizeof(PrTime) == 8);
// The caller supplies this record and the host fills it through a pointer (see GetClipName), so a
// smaller definition would let the host write past the end of the caller's variable.
static_assert(sizeof(PrSDKString) == 16);

// The types themselves, signedness included.
static_assert(std::is_same<A_long, std::int32_t>::value && std::is_same<A_u_long, std::uint32_t>::value);
static_assert(std::is_same<A_short, std::int16_t>::value && std::is_same<A_u_short, std::uint16_t>::value);
// The language leaves the sign of plain char to the platform, so the test asks for it separately.
// char is also a type distinct from signed char, which is why is_same names char itself.
static_assert(std::is_same<A_char, char>::value && std::is_signed<A_char>::value);
static_assert(std::is_same<A_u_char, std::uint8_t>::value && std::is_same<A_Boolean, std::uint8_t>::value);
static_assert(std::is_same<A_FpLong, double>::value && std::is_same<A_FpShort, float>::value);
// On macOS std::uint64_t is unsigned long long while size_t is unsigned long. Both have eight
// bytes, but is_same treats them as different types, so a header that used size_t here would fail
// although each size matches.
static_assert(std::is_same<A_u_longlong, std::uint64_t>::value && std::is_same<A_HandleSize, std::uint64_t>::value);
// A_Handle is a plain void pointer, unlike PF_Handle below, which points to a pointer. Both are
// eight bytes, so the size checks above cannot tell them apart.
static_assert(std::is_same<A_intptr_t, std::intptr_t>::value && std::is_same<A_Handle, void*>::value);
static_assert(std::is_same<PF_Boolean, unsigned char>::value && std::is_same<PF_Fixed, std::int32_t>::value);
// A PF_Handle points to a pointer to the data. Code has to go through that second pointer, or use
// the lock function, to reach the bytes.
static_assert(std::is_same<PF_UFixed, std::uint32_t>::value && std::is_same<PF_Handle, char**>::value);
// The struct keyword finds the type the header declared at global scope. If the header did not
// declare it, the same words would introduce a new type inside this unnamed namespace and the
// comparison would fail.
static_assert(std::is_same<PF_ProgPtr, struct PF_ProgressInfo*>::value && std::is_same<PF_PixelPtr, PF_Pixel*>::value);
static_assert(std::is_same<PF_ParamList, PF_ParamDef**>::value && std::is_same<PF_FSliderFlags, std::uint32_t>::value);
static_assert(std::is_same<PF_ValueDisplayFlags, std::int16_t>::value);
static_assert(std::is_same<PF_RenderOutputFlags, short>::value);
// Pixel formats and new-world flags are signed 32-bit numbers, not enumeration types. Passing one
// where the other belongs compiles without a complaint, so the order of arguments in the world
// functions needs care.
static_assert(std::is_same<PF_PixelFormat, std::int32_t>::value && std::is_same<PF_NewWorldFlags, std::int32_t>::value);
static_assert(std::is_same<SPErr, std::int32_t>::value && std::is_same<SPBoolean, std::uint8_t>::value);
// PrTime is a signed 64-bit count, while the time fields of PF_InData have 32 bits. Storing a
// PrTime in an A_long would cut off its upper half.
static_assert(std::is_same<prSuiteError, std::int32_t>::value && std::is_same<PrTime, std::int64_t>::value);
static_assert(std::is_same<PF_TimeDisplay, std::uint32_t>::value && std::is_same<AEGP_ProjBitDepth, char>::value);
// Opaque handles: the structs are named but their contents are not needed. The project and memory
// handles are pointers to pointers, while PF_LayerAudio further down is a single pointer, and
// is_same keeps that difference.
static_assert(std::is_same<AEGP_ProjectH, struct _AEGP_Project**>::value);
static_assert(std::is_same<AEGP_MemHandle, struct _Up_OpaqueMem**>::value);
static_assert(std::is_same<PF_LayerAudio, struct _PF_LayerAudio*>::value);
// Kernel flags are unsigned here, whereas the new-world flags above are signed. The two share a
// size, so this difference shows in the type check and not in a size check.
static_assert(std::is_same<PF_KernelFlags, std::uint32_t>::value);

// The entry point every command goes through.
static_assert(
    std::is_same<PF_FilterProc, PF_Err (*)(PF_Cmd, PF_InData*, PF_OutData*, PF_ParamList, PF_LayerDef*, void*)>::value);

// ---- Records and tables -----------------------------------------------------------

// PF_InData
static_assert(sizeof(PF_InData) == 408);
static_assert(alignof(PF_InData) == 8);
// The callback table is stored inside the record by value and fills bytes 0 to 175, while the
// utility table that follows is reached by a pointer of eight bytes. If PF_InteractCallbacks grew
// by one entry, each field after it would move by eight.
MORVANE_FIELD(PF_InData, inter, 0, 176);
MORVANE_FIELD(PF_InData, utils, 176, 8);
MORVANE_FIELD(PF_InData, effect_ref, 184, 8);
MORVANE_FIELD(PF_InData, quality, 192, 4);
// The version is a pair of 16-bit numbers packed into four bytes, so the fields around it stay on
// multiples of four without padding.
MORVANE_FIELD(PF_InData, version, 196, 4);
MORVANE_FIELD(PF_InData, serial_num, 200, 4);
MORVANE_FIELD(PF_InData, appl_id, 204, 4);
MORVANE_FIELD(PF_InData, num_params, 208, 4);
MORVANE_FIELD(PF_InData, reserved, 212, 4);
MORVANE_FIELD(PF_InData, what_cpu, 216, 4);
MORVANE_FIELD(PF_InData, what_fpu, 220, 4);
MORVANE_FIELD(PF_InData, current_time, 224, 4);
MORVANE_FIELD(PF_InData, time_step, 228, 4);
MORVANE_FIELD(PF_InData, total_time, 232, 4);
MORVANE_FIELD(PF_InData, local_time_step, 236, 4);
MORVANE_FIELD(PF_InData, time_scale, 240, 4);
MORVANE_FIELD(PF_InData, field, 244, 4);
MORVANE_FIELD(PF_InData, shutter_angle, 248, 4);
MORVANE_FIELD(PF_InData, width, 252, 4);
MORVANE_FIELD(PF_InData, height, 256, 4);
// Four 32-bit edges take 16 bytes, from 260 to 275, and the output origin follows at 276 with no
// gap.
MORVANE_FIELD(PF_InData, extent_hint, 260, 16);
MORVANE_FIELD(PF_InData, output_origin_x, 276, 4);
MORVANE_FIELD(PF_InData, output_origin_y, 280, 4);
// A scale is two 32-bit numbers and needs an alignment of four, so it may start at 284, which is
// not a multiple of eight. A 64-bit number of the same size would have been moved to 288.
MORVANE_FIELD(PF_InData, downsample_x, 284, 8);
MORVANE_FIELD(PF_InData, downsample_y, 292, 8);
MORVANE_FIELD(PF_InData, pixel_aspect_ratio, 300, 8);
MORVANE_FIELD(PF_InData, in_flags, 308, 4);
// The flags before it end at 312, which is 39 times 8, so this pointer needs no padding. The three
// handles then follow each other in steps of eight.
MORVANE_FIELD(PF_InData, global_data, 312, 8);
MORVANE_FIELD(PF_InData, sequence_data, 320, 8);
MORVANE_FIELD(PF_InData, frame_data, 328, 8);
MORVANE_FIELD(PF_InData, start_sampL, 336, 4);
MORVANE_FIELD(PF_InData, dur_sampL, 340, 4);
MORVANE_FIELD(PF_InData, total_sampL, 344, 4);
// The sample counts end at 348. The sound record contains a double and a pointer and needs a
// multiple of eight, so four bytes of padding come first and it starts at 352.
MORVANE_FIELD(PF_InData, src_snd, 352, 32);
MORVANE_FIELD(PF_InData, pica_basicP, 384, 8);
MORVANE_FIELD(PF_InData, pre_effect_source_origin_x, 392, 4);
MORVANE_FIELD(PF_InData, pre_effect_source_origin_y, 396, 4);
// The last field ends at 404. The record is aligned to eight because of its pointers, so its size
// is rounded up to 408.
MORVANE_FIELD(PF_InData, shutter_phase, 400, 4);

// PF_OutData
static_assert(sizeof(PF_OutData) == 408);
// The total is 408 as in PF_InData, but the inner layouts differ: global_data is at 40 here and at
// 312 there. Equal sizes do not make the two records interchangeable.
static_assert(alignof(PF_OutData) == 8);
MORVANE_FIELD(PF_OutData, my_version, 0, 4);
MORVANE_FIELD(PF_OutData, name, 4, 32);
// The name before it occupies bytes 4 to 35. Four bytes of padding bring this pointer to 40. The
// same happens after num_params and after flat_sdata_size, each a 32-bit number followed by a
// handle.
MORVANE_FIELD(PF_OutData, global_data, 40, 8);
MORVANE_FIELD(PF_OutData, num_params, 48, 4);
MORVANE_FIELD(PF_OutData, sequence_data, 56, 8);
MORVANE_FIELD(PF_OutData, flat_sdata_size, 64, 4);
MORVANE_FIELD(PF_OutData, frame_data, 72, 8);
MORVANE_FIELD(PF_OutData, width, 80, 4);
MORVANE_FIELD(PF_OutData, height, 84, 4);
MORVANE_FIELD(PF_OutData, origin, 88, 8);
MORVANE_FIELD(PF_OutData, out_flags, 96, 4);
// The message is stored in the record itself: 256 bytes from 100 to 355, which is 255 characters
// (PF_MAX_EFFECT_MSG_LEN) and the terminator. A longer text would run into start_sampL at 356.
MORVANE_FIELD(PF_OutData, return_msg, 100, 256);
MORVANE_FIELD(PF_OutData, start_sampL, 356, 4);
MORVANE_FIELD(PF_OutData, dur_sampL, 360, 4);
// dur_sampL ends at 364, so four bytes of padding precede the sound record at 368. It takes 32
// bytes, and out_flags2 follows it at 400.
MORVANE_FIELD(PF_OutData, dest_snd, 368, 32);
MORVANE_FIELD(PF_OutData, out_flags2, 400, 4);

// PF_SpecVersion
static_assert(sizeof(PF_SpecVersion) == 4);
// Two 16-bit numbers need an alignment of two and no more. Reading the record as one 32-bit number
// would depend on the byte order, so major and minor are read as separate fields.
static_assert(alignof(PF_SpecVersion) == 2);
MORVANE_FIELD(PF_SpecVersion, major, 0, 2);
MORVANE_FIELD(PF_SpecVersion, minor, 2, 2);

// PF_SoundFormatInfo
static_assert(sizeof(PF_SoundFormatInfo) == 16);
static_assert(alignof(PF_SoundFormatInfo) == 8);
MORVANE_FIELD(PF_SoundFormatInfo, rateF, 0, 8);
MORVANE_FIELD(PF_SoundFormatInfo, num_channels, 8, 2);
MORVANE_FIELD(PF_SoundFormatInfo, format, 10, 2);
// The three 16-bit fields end at 14, and the double at the start rounds the size up to 16.
// PF_SoundWorld depends on this, because its sample count starts right at 16.
MORVANE_FIELD(PF_SoundFormatInfo, sample_size, 12, 2);

// PF_SoundWorld
static_assert(sizeof(PF_SoundWorld) == 32);
static_assert(alignof(PF_SoundWorld) == 8);
MORVANE_FIELD(PF_SoundWorld, fi, 0, 16);
MORVANE_FIELD(PF_SoundWorld, num_samples, 16, 4);
// The sample count ends at 20 and the pointer needs a multiple of eight, so bytes 20 to 23 are
// padding.
MORVANE_FIELD(PF_SoundWorld, dataP, 24, 8);

// PF_ParamDef
static_assert(sizeof(PF_ParamDef) == 176);
static_assert(alignof(PF_ParamDef) == 8);
// The leading union is checked by place and size alone; it has no line in the type section below.
// The same holds for the member u of the checkbox, popup and button records.
MORVANE_FIELD(PF_ParamDef, uu, 0, 4);
MORVANE_FIELD(PF_ParamDef, ui_flags, 4, 4);
MORVANE_FIELD(PF_ParamDef, ui_width, 8, 2);
MORVANE_FIELD(PF_ParamDef, ui_height, 10, 2);
MORVANE_FIELD(PF_ParamDef, param_type, 12, 4);
// The name is an array inside the record, with 31 characters (PF_MAX_EFFECT_PARAM_NAME_LEN) and a
// terminator. It is not a pointer, so a name has to be copied in and cut to fit.
MORVANE_FIELD(PF_ParamDef, name, 16, 32);
MORVANE_FIELD(PF_ParamDef, flags, 48, 4);
MORVANE_FIELD(PF_ParamDef, unused, 52, 4);
// The union starts at 56, right after the 32-bit field at 52, and takes the remaining 120 bytes:
// 56 plus 120 is the 176 of the whole record.
MORVANE_FIELD(PF_ParamDef, u, 56, 120);

// PF_ParamDefUnion
static_assert(sizeof(PF_ParamDefUnion) == 120);
static_assert(alignof(PF_ParamDefUnion) == 8);
// The layer arm is the largest and sets the size of the union. A parameter of another kind, such
// as a color with eight bytes, still takes the full 120.
MORVANE_FIELD(PF_ParamDefUnion, ld, 0, 120);
MORVANE_FIELD(PF_ParamDefUnion, sd, 0, 88);
MORVANE_FIELD(PF_ParamDefUnion, fd, 0, 92);
MORVANE_FIELD(PF_ParamDefUnion, ad, 0, 16);
MORVANE_FIELD(PF_ParamDefUnion, bd, 0, 16);
MORVANE_FIELD(PF_ParamDefUnion, cd, 0, 8);
// The arms share offset 0, so writing one overwrites the start of the others. The union does not
// record which arm is valid; param_type, which lies outside it at 12 in PF_ParamDef, has to be
// consulted first.
MORVANE_FIELD(PF_ParamDefUnion, td, 0, 20);
MORVANE_FIELD(PF_ParamDefUnion, pd, 0, 16);
MORVANE_FIELD(PF_ParamDefUnion, fs_d, 0, 88);
MORVANE_FIELD(PF_ParamDefUnion, arb_d, 0, 32);
MORVANE_FIELD(PF_ParamDefUnion, path_d, 0, 12);
MORVANE_FIELD(PF_ParamDefUnion, button_d, 0, 16);
MORVANE_FIELD(PF_ParamDefUnion, point3d_d, 0, 64);

// PF_LayerDef
static_assert(sizeof(PF_LayerDef) == 120);
static_assert(alignof(PF_LayerDef) == 8);
MORVANE_FIELD(PF_LayerDef, reserved0, 0, 8);
MORVANE_FIELD(PF_LayerDef, reserved1, 8, 8);
MORVANE_FIELD(PF_LayerDef, world_flags, 16, 4);
// The world flags end at 20, and four bytes of padding bring the pixel pointer to 24. The row
// length, width and height then follow as three 32-bit numbers.
MORVANE_FIELD(PF_LayerDef, data, 24, 8);
// The distance between rows is kept apart from the width and counts bytes, not pixels. Code that
// steps through rows has to use it, because width times pixel size need not give the same number.
MORVANE_FIELD(PF_LayerDef, rowbytes, 32, 4);
MORVANE_FIELD(PF_LayerDef, width, 36, 4);
MORVANE_FIELD(PF_LayerDef, height, 40, 4);
MORVANE_FIELD(PF_LayerDef, extent_hint, 44, 16);
// The extent hint ends at 60, so four bytes of padding come before this pointer. The 32-bit number
// at 72 is followed by padding for the same reason, up to 80.
MORVANE_FIELD(PF_LayerDef, platform_ref, 64, 8);
MORVANE_FIELD(PF_LayerDef, reserved_long1, 72, 4);
MORVANE_FIELD(PF_LayerDef, reserved_long4, 80, 8);
MORVANE_FIELD(PF_LayerDef, pix_aspect_ratio, 88, 8);
MORVANE_FIELD(PF_LayerDef, reserved_long2, 96, 8);
MORVANE_FIELD(PF_LayerDef, origin_x, 104, 4);
MORVANE_FIELD(PF_LayerDef, origin_y, 108, 4);
MORVANE_FIELD(PF_LayerDef, reserved_long3, 112, 4);
// The record ends exactly at 120, a multiple of eight, so there is no padding at the end. This
// size is also the size of the parameter union.
MORVANE_FIELD(PF_LayerDef, dephault, 116, 4);

// PF_SliderDef
static_assert(sizeof(PF_SliderDef) == 88);
static_assert(alignof(PF_SliderDef) == 4);
MORVANE_FIELD(PF_SliderDef, value, 0, 4);
// Two 32-byte texts follow the value and end at 68, and five 32-bit numbers fill the record to 88.
// There is no padding.
MORVANE_FIELD(PF_SliderDef, value_str, 4, 32);
MORVANE_FIELD(PF_SliderDef, value_desc, 36, 32);
MORVANE_FIELD(PF_SliderDef, valid_min, 68, 4);
MORVANE_FIELD(PF_SliderDef, valid_max, 72, 4);
MORVANE_FIELD(PF_SliderDef, slider_min, 76, 4);
MORVANE_FIELD(PF_SliderDef, slider_max, 80, 4);
MORVANE_FIELD(PF_SliderDef, dephault, 84, 4);

// PF_FixedSliderDef
static_assert(sizeof(PF_FixedSliderDef) == 92);
// The largest field is a 32-bit number, so the size of 92 is not rounded up to a multiple of
// eight. The first 88 bytes have the same offsets as PF_SliderDef, but the numbers in them are
// fixed point.
static_assert(alignof(PF_FixedSliderDef) == 4);
MORVANE_FIELD(PF_FixedSliderDef, value, 0, 4);
MORVANE_FIELD(PF_FixedSliderDef, value_str, 4, 32);
MORVANE_FIELD(PF_FixedSliderDef, value_desc, 36, 32);
MORVANE_FIELD(PF_FixedSliderDef, valid_min, 68, 4);
MORVANE_FIELD(PF_FixedSliderDef, valid_max, 72, 4);
MORVANE_FIELD(PF_FixedSliderDef, slider_min, 76, 4);
MORVANE_FIELD(PF_FixedSliderDef, slider_max, 80, 4);
MORVANE_FIELD(PF_FixedSliderDef, dephault, 84, 4);
MORVANE_FIELD(PF_FixedSliderDef, precision, 88, 2);
// The two 16-bit fields at 88 and 90 share one group of four bytes. Display flags of four bytes
// would make the record 96 bytes long.
MORVANE_FIELD(PF_FixedSliderDef, display_flags, 90, 2);

// PF_FloatSliderDef
static_assert(sizeof(PF_FloatSliderDef) == 88);
static_assert(alignof(PF_FloatSliderDef) == 8);
MORVANE_FIELD(PF_FloatSliderDef, value, 0, 8);
// The value and the phase are doubles, and there is no value_str as in the two slider records
// above, so the description starts at 16 and the limits at 48.
MORVANE_FIELD(PF_FloatSliderDef, phase, 8, 8);
MORVANE_FIELD(PF_FloatSliderDef, value_desc, 16, 32);
MORVANE_FIELD(PF_FloatSliderDef, valid_min, 48, 4);
MORVANE_FIELD(PF_FloatSliderDef, valid_max, 52, 4);
MORVANE_FIELD(PF_FloatSliderDef, slider_min, 56, 4);
MORVANE_FIELD(PF_FloatSliderDef, slider_max, 60, 4);
// The default and the four limits are 4-byte floats although the value is a double. A default of
// 0.1 is therefore stored as about 0.1000000015 and is not equal to the double 0.1.
MORVANE_FIELD(PF_FloatSliderDef, dephault, 64, 4);
MORVANE_FIELD(PF_FloatSliderDef, precision, 68, 2);
MORVANE_FIELD(PF_FloatSliderDef, display_flags, 70, 2);
MORVANE_FIELD(PF_FloatSliderDef, fs_flags, 72, 4);
MORVANE_FIELD(PF_FloatSliderDef, curve_tolerance, 76, 4);
MORVANE_FIELD(PF_FloatSliderDef, useExponent, 80, 1);
// useExponent takes the one byte at 80. The float after it needs a multiple of four, so bytes 81
// to 83 are padding.
MORVANE_FIELD(PF_FloatSliderDef, exponent, 84, 4);

// PF_AngleDef
static_assert(sizeof(PF_AngleDef) == 16);
// Four fixed-point numbers with 16 bits behind the point. An angle of 90 degrees is stored as 90
// times 65536, which is 5898240.
static_assert(alignof(PF_AngleDef) == 4);
MORVANE_FIELD(PF_AngleDef, value, 0, 4);
MORVANE_FIELD(PF_AngleDef, dephault, 4, 4);
MORVANE_FIELD(PF_AngleDef, valid_min, 8, 4);
MORVANE_FIELD(PF_AngleDef, valid_max, 12, 4);

// PF_CheckBoxDef
static_assert(sizeof(PF_CheckBoxDef) == 16);
static_assert(alignof(PF_CheckBoxDef) == 8);
MORVANE_FIELD(PF_CheckBoxDef, value, 0, 4);
// The value takes 32 bits but the default takes one byte. A second byte and a 16-bit number are
// declared as reserved after it and bring the union to 8 without hidden padding.
MORVANE_FIELD(PF_CheckBoxDef, dephault, 4, 1);
MORVANE_FIELD(PF_CheckBoxDef, reserved, 5, 1);
MORVANE_FIELD(PF_CheckBoxDef, reserved1, 6, 2);
MORVANE_FIELD(PF_CheckBoxDef, u, 8, 8);

// PF_ColorDef
static_assert(sizeof(PF_ColorDef) == 8);
// The record is made of single bytes, so it may start at any address. The current color fills the
// first four bytes and the default the last four.
static_assert(alignof(PF_ColorDef) == 1);
MORVANE_FIELD(PF_ColorDef, value, 0, 4);
MORVANE_FIELD(PF_ColorDef, dephault, 4, 4);

// PF_PointDef
static_assert(sizeof(PF_PointDef) == 20);
static_assert(alignof(PF_PointDef) == 4);
MORVANE_FIELD(PF_PointDef, x_value, 0, 4);
MORVANE_FIELD(PF_PointDef, y_value, 4, 4);
MORVANE_FIELD(PF_PointDef, reserved, 8, 3);
// Three reserved bytes and this flag make up one group of four, from 8 to 11, so the defaults
// start at 12 without hidden padding.
MORVANE_FIELD(PF_PointDef, restrict_bounds, 11, 1);
MORVANE_FIELD(PF_PointDef, x_dephault, 12, 4);
MORVANE_FIELD(PF_PointDef, y_dephault, 16, 4);

// PF_PopupDef
static_assert(sizeof(PF_PopupDef) == 16);
static_assert(alignof(PF_PopupDef) == 8);
MORVANE_FIELD(PF_PopupDef, value, 0, 4);
MORVANE_FIELD(PF_PopupDef, num_choices, 4, 2);
// The number of choices and the default are 16-bit numbers, while the chosen value has 32 bits.
// Together they fill the first eight bytes, and the union follows at 8.
MORVANE_FIELD(PF_PopupDef, dephault, 6, 2);
MORVANE_FIELD(PF_PopupDef, u, 8, 8);

// PF_ButtonDef
static_assert(sizeof(PF_ButtonDef) == 16);
static_assert(alignof(PF_ButtonDef) == 8);
MORVANE_FIELD(PF_ButtonDef, value, 0, 4);
// The value ends at 4 and the union needs a multiple of eight, so four bytes of padding lie
// between them. In the popup record the same place is taken by two 16-bit fields.
MORVANE_FIELD(PF_ButtonDef, u, 8, 8);

// PF_ArbitraryDef
static_assert(sizeof(PF_ArbitraryDef) == 32);
static_assert(alignof(PF_ArbitraryDef) == 8);
MORVANE_FIELD(PF_ArbitraryDef, id, 0, 2);
// The declared pad covers bytes 2 and 3. The compiler adds four more, from 4 to 7, because the
// handle after it has to start at 8.
MORVANE_FIELD(PF_ArbitraryDef, pad, 2, 2);
MORVANE_FIELD(PF_ArbitraryDef, dephault, 8, 8);
MORVANE_FIELD(PF_ArbitraryDef, value, 16, 8);
MORVANE_FIELD(PF_ArbitraryDef, refconPV, 24, 8);

// PF_PathDef
static_assert(sizeof(PF_PathDef) == 12);
static_assert(alignof(PF_PathDef) == 4);
MORVANE_FIELD(PF_PathDef, path_id, 0, 4);
MORVANE_FIELD(PF_PathDef, reserved0, 4, 4);
MORVANE_FIELD(PF_PathDef, dephault, 8, 4);

// PF_Point3DDef
static_assert(sizeof(PF_Point3DDef) == 64);
// The 3D point keeps its coordinates as doubles, while PF_PointDef uses 32-bit fixed-point
// numbers. Code shared by both kinds has to convert one of them and cannot just copy bytes.
static_assert(alignof(PF_Point3DDef) == 8);
MORVANE_FIELD(PF_Point3DDef, x_value, 0, 8);
MORVANE_FIELD(PF_Point3DDef, y_value, 8, 8);
MORVANE_FIELD(PF_Point3DDef, z_value, 16, 8);
MORVANE_FIELD(PF_Point3DDef, x_dephault, 24, 8);
MORVANE_FIELD(PF_Point3DDef, y_dephault, 32, 8);
MORVANE_FIELD(PF_Point3DDef, z_dephault, 40, 8);
MORVANE_FIELD(PF_Point3DDef, reserved, 48, 16);

// PF_Pixel
static_assert(sizeof(PF_Pixel) == 4);
// Alpha comes first, followed by red, green and blue. Code written for pixels with alpha in the
// last byte would read each channel from the wrong place.
static_assert(alignof(PF_Pixel) == 1);
MORVANE_FIELD(PF_Pixel, alpha, 0, 1);
MORVANE_FIELD(PF_Pixel, red, 1, 1);
MORVANE_FIELD(PF_Pixel, green, 2, 1);
MORVANE_FIELD(PF_Pixel, blue, 3, 1);

// PF_Pixel16
static_assert(sizeof(PF_Pixel16) == 8);
// The order of the channels is the same as in the 8-bit pixel but each takes two bytes, so a row
// of the same width needs twice the space: 100 pixels are 800 bytes instead of 400.
static_assert(alignof(PF_Pixel16) == 2);
MORVANE_FIELD(PF_Pixel16, alpha, 0, 2);
MORVANE_FIELD(PF_Pixel16, red, 2, 2);
MORVANE_FIELD(PF_Pixel16, green, 4, 2);
MORVANE_FIELD(PF_Pixel16, blue, 6, 2);

// PF_PixelFloat
static_assert(sizeof(PF_PixelFloat) == 16);
// Sixteen bytes of floats with an alignment of four. Nothing here promises a 16-byte address, so
// vector loads that demand one cannot rely on this type.
static_assert(alignof(PF_PixelFloat) == 4);
MORVANE_FIELD(PF_PixelFloat, alpha, 0, 4);
MORVANE_FIELD(PF_PixelFloat, red, 4, 4);
MORVANE_FIELD(PF_PixelFloat, green, 8, 4);
MORVANE_FIELD(PF_PixelFloat, blue, 12, 4);

// PF_LRect
static_assert(sizeof(PF_LRect) == 16);
static_assert(alignof(PF_LRect) == 4);
MORVANE_FIELD(PF_LRect, left, 0, 4);
// The fields run left, top, right, bottom. They are edges and not a position with a size, so a
// width is right minus left.
MORVANE_FIELD(PF_LRect, top, 4, 4);
MORVANE_FIELD(PF_LRect, right, 8, 4);
MORVANE_FIELD(PF_LRect, bottom, 12, 4);

// PF_RationalScale
static_assert(sizeof(PF_RationalScale) == 8);
// An alignment of four lets the records above place a scale right behind a 32-bit field, as
// PF_InData does at 284.
static_assert(alignof(PF_RationalScale) == 4);
MORVANE_FIELD(PF_RationalScale, num, 0, 4);
MORVANE_FIELD(PF_RationalScale, den, 4, 4);

// PF_Point
static_assert(sizeof(PF_Point) == 8);
static_assert(alignof(PF_Point) == 4);
// The horizontal part comes first. An initializer written in row and column order would swap the
// two without an error, since both have one type.
MORVANE_FIELD(PF_Point, h, 0, 4);
MORVANE_FIELD(PF_Point, v, 4, 4);

// PF_InteractCallbacks
static_assert(sizeof(PF_InteractCallbacks) == 176);
static_assert(alignof(PF_InteractCallbacks) == 8);
MORVANE_FIELD(PF_InteractCallbacks, checkout_param, 0, 8);
MORVANE_FIELD(PF_InteractCallbacks, checkin_param, 8, 8);
MORVANE_FIELD(PF_InteractCallbacks, add_param, 16, 8);
MORVANE_FIELD(PF_InteractCallbacks, abort, 24, 8);
MORVANE_FIELD(PF_InteractCallbacks, progress, 32, 8);
MORVANE_FIELD(PF_InteractCallbacks, register_ui, 40, 8);
MORVANE_FIELD(PF_InteractCallbacks, checkout_layer_audio, 48, 8);
MORVANE_FIELD(PF_InteractCallbacks, checkin_layer_audio, 56, 8);
MORVANE_FIELD(PF_InteractCallbacks, get_audio_data, 64, 8);
// Nine functions fill the first 72 bytes, then come 3 and 10 reserved pointers: 22 entries of
// eight bytes are 176. The reserved places matter because this table lies at the start of
// PF_InData.
MORVANE_FIELD(PF_InteractCallbacks, reserved_str, 72, 24);
MORVANE_FIELD(PF_InteractCallbacks, reserved, 96, 80);

// PF_UtilCallbacks
static_assert(sizeof(PF_UtilCallbacks) == 552);
static_assert(alignof(PF_UtilCallbacks) == 8);
MORVANE_FIELD(PF_UtilCallbacks, begin_sampling, 0, 8);
// This entry and area_sample after it take the same arguments, so exchanging them would pass the
// type checks further down. The offset is what tells them apart.
MORVANE_FIELD(PF_UtilCallbacks, subpixel_sample, 8, 8);
MORVANE_FIELD(PF_UtilCallbacks, area_sample, 16, 8);
MORVANE_FIELD(PF_UtilCallbacks, get_batch_func_is_deprecated, 24, 8);
MORVANE_FIELD(PF_UtilCallbacks, end_sampling, 32, 8);
MORVANE_FIELD(PF_UtilCallbacks, composite_rect, 40, 8);
MORVANE_FIELD(PF_UtilCallbacks, blend, 48, 8);
MORVANE_FIELD(PF_UtilCallbacks, convolve, 56, 8);
MORVANE_FIELD(PF_UtilCallbacks, copy, 64, 8);
MORVANE_FIELD(PF_UtilCallbacks, fill, 72, 8);
MORVANE_FIELD(PF_UtilCallbacks, gaussian_kernel, 80, 8);
MORVANE_FIELD(PF_UtilCallbacks, iterate, 88, 8);
MORVANE_FIELD(PF_UtilCallbacks, premultiply, 96, 8);
MORVANE_FIELD(PF_UtilCallbacks, premultiply_color, 104, 8);
MORVANE_FIELD(PF_UtilCallbacks, new_world, 112, 8);
MORVANE_FIELD(PF_UtilCallbacks, dispose_world, 120, 8);
MORVANE_FIELD(PF_UtilCallbacks, iterate_origin, 128, 8);
MORVANE_FIELD(PF_UtilCallbacks, iterate_lut, 136, 8);
MORVANE_FIELD(PF_UtilCallbacks, transfer_rect, 144, 8);
MORVANE_FIELD(PF_UtilCallbacks, transform_world, 152, 8);
MORVANE_FIELD(PF_UtilCallbacks, host_new_handle, 160, 8);
MORVANE_FIELD(PF_UtilCallbacks, host_lock_handle, 168, 8);
MORVANE_FIELD(PF_UtilCallbacks, host_unlock_handle, 176, 8);
MORVANE_FIELD(PF_UtilCallbacks, host_dispose_handle, 184, 8);
MORVANE_FIELD(PF_UtilCallbacks, get_callback_addr, 192, 8);
MORVANE_FIELD(PF_UtilCallbacks, app, 200, 8);
// The table of mathematics functions is embedded by value, from 208 to 367, and the color table
// follows it to 431. A change of size in either would shift the later entries, starting with
// get_platform_data at 432.
MORVANE_FIELD(PF_UtilCallbacks, ansi, 208, 160);
MORVANE_FIELD(PF_UtilCallbacks, colorCB, 368, 64);
MORVANE_FIELD(PF_UtilCallbacks, get_platform_data, 432, 8);
MORVANE_FIELD(PF_UtilCallbacks, host_get_handle_size, 440, 8);
MORVANE_FIELD(PF_UtilCallbacks, iterate_origin_non_clip_src, 448, 8);
MORVANE_FIELD(PF_UtilCallbacks, iterate_generic, 456, 8);
MORVANE_FIELD(PF_UtilCallbacks, host_resize_handle, 464, 8);
// The 16-bit versions of the pixel functions stand in a group from 472 on, away from their 8-bit
// partners. The distance between partners is not constant, so one cannot be computed from the
// other.
MORVANE_FIELD(PF_UtilCallbacks, subpixel_sample16, 472, 8);
MORVANE_FIELD(PF_UtilCallbacks, area_sample16, 480, 8);
MORVANE_FIELD(PF_UtilCallbacks, fill16, 488, 8);
MORVANE_FIELD(PF_UtilCallbacks, premultiply_color16, 496, 8);
MORVANE_FIELD(PF_UtilCallbacks, iterate16, 504, 8);
MORVANE_FIELD(PF_UtilCallbacks, iterate_origin16, 512, 8);
MORVANE_FIELD(PF_UtilCallbacks, iterate_origin_non_clip_src16, 520, 8);
MORVANE_FIELD(PF_UtilCallbacks, get_pixel_data8, 528, 8);
MORVANE_FIELD(PF_UtilCallbacks, get_pixel_data16, 536, 8);
// The last field has four bytes and ends at 548. Padding brings the table to 552.
MORVANE_FIELD(PF_UtilCallbacks, reserved, 544, 4);

// PF_ANSICallbacks
static_assert(sizeof(PF_ANSICallbacks) == 160);
static_assert(alignof(PF_ANSICallbacks) == 8);
MORVANE_FIELD(PF_ANSICallbacks, atan, 0, 8);
MORVANE_FIELD(PF_ANSICallbacks, atan2, 8, 8);
MORVANE_FIELD(PF_ANSICallbacks, ceil, 16, 8);
// Several entries take one double and return one, so a cosine stored in the place of a sine would
// have the right type. The offsets, 24 here and 96 for the sine, catch such a swap.
MORVANE_FIELD(PF_ANSICallbacks, cos, 24, 8);
MORVANE_FIELD(PF_ANSICallbacks, exp, 32, 8);
MORVANE_FIELD(PF_ANSICallbacks, fabs, 40, 8);
MORVANE_FIELD(PF_ANSICallbacks, floor, 48, 8);
MORVANE_FIELD(PF_ANSICallbacks, fmod, 56, 8);
MORVANE_FIELD(PF_ANSICallbacks, hypot, 64, 8);
MORVANE_FIELD(PF_ANSICallbacks, log, 72, 8);
MORVANE_FIELD(PF_ANSICallbacks, log10, 80, 8);
MORVANE_FIELD(PF_ANSICallbacks, pow, 88, 8);
MORVANE_FIELD(PF_ANSICallbacks, sin, 96, 8);
MORVANE_FIELD(PF_ANSICallbacks, sqrt, 104, 8);
MORVANE_FIELD(PF_ANSICallbacks, tan, 112, 8);
MORVANE_FIELD(PF_ANSICallbacks, sprintf, 120, 8);
MORVANE_FIELD(PF_ANSICallbacks, strcpy, 128, 8);
MORVANE_FIELD(PF_ANSICallbacks, asin, 136, 8);
MORVANE_FIELD(PF_ANSICallbacks, acos, 144, 8);
// Nineteen function pointers end at 152. One 32-bit number follows, and four bytes of padding
// complete the 160 that PF_UtilCallbacks sets aside.
MORVANE_FIELD(PF_ANSICallbacks, ansi_procs, 152, 4);

// PF_ColorCallbacks
static_assert(sizeof(PF_ColorCallbacks) == 64);
static_assert(alignof(PF_ColorCallbacks) == 8);
MORVANE_FIELD(PF_ColorCallbacks, RGBtoHLS, 0, 8);
MORVANE_FIELD(PF_ColorCallbacks, HLStoRGB, 8, 8);
MORVANE_FIELD(PF_ColorCallbacks, RGBtoYIQ, 16, 8);
MORVANE_FIELD(PF_ColorCallbacks, YIQtoRGB, 24, 8);
MORVANE_FIELD(PF_ColorCallbacks, Luminance, 32, 8);
MORVANE_FIELD(PF_ColorCallbacks, Hue, 40, 8);
MORVANE_FIELD(PF_ColorCallbacks, Lightness, 48, 8);
// Eight entries of eight bytes give the 64 bytes that the table takes inside PF_UtilCallbacks at
// 368.
MORVANE_FIELD(PF_ColorCallbacks, Saturation, 56, 8);

// PF_PreRenderExtra
static_assert(sizeof(PF_PreRenderExtra) == 24);
static_assert(alignof(PF_PreRenderExtra) == 8);
MORVANE_FIELD(PF_PreRenderExtra, input, 0, 8);
// Three pointers: what the host asks, where the answer goes, and the functions to call. The record
// for the smart render below has no output pointer, so its callbacks lie at 8 and not at 16.
MORVANE_FIELD(PF_PreRenderExtra, output, 8, 8);
MORVANE_FIELD(PF_PreRenderExtra, cb, 16, 8);

// PF_PreRenderInput
static_assert(sizeof(PF_PreRenderInput) == 64);
static_assert(alignof(PF_PreRenderInput) == 8);
MORVANE_FIELD(PF_PreRenderInput, output_request, 0, 44);
// The request takes 44 bytes and the bit depth two more, ending at 46. Two bytes of padding follow
// before the pointer at 48.
MORVANE_FIELD(PF_PreRenderInput, bitdepth, 44, 2);
MORVANE_FIELD(PF_PreRenderInput, gpu_data, 48, 8);
MORVANE_FIELD(PF_PreRenderInput, what_gpu, 56, 4);
MORVANE_FIELD(PF_PreRenderInput, device_index, 60, 4);

// PF_PreRenderOutput
static_assert(sizeof(PF_PreRenderOutput) == 56);
static_assert(alignof(PF_PreRenderOutput) == 8);
MORVANE_FIELD(PF_PreRenderOutput, result_rect, 0, 16);
MORVANE_FIELD(PF_PreRenderOutput, max_result_rect, 16, 16);
MORVANE_FIELD(PF_PreRenderOutput, solid, 32, 1);
MORVANE_FIELD(PF_PreRenderOutput, reserved, 33, 1);
// A flag, a reserved byte and these 16 bits fill 32 to 35. The data pointer needs a multiple of
// eight, so 36 to 39 are padding.
MORVANE_FIELD(PF_PreRenderOutput, flags, 34, 2);
MORVANE_FIELD(PF_PreRenderOutput, pre_render_data, 40, 8);
// The function that deletes the private data is stored beside the pointer to it. Together they let
// the host dispose of data whose type it does not know.
MORVANE_FIELD(PF_PreRenderOutput, delete_pre_render_data_func, 48, 8);

// PF_PreRenderCallbacks
static_assert(sizeof(PF_PreRenderCallbacks) == 16);
static_assert(alignof(PF_PreRenderCallbacks) == 8);
MORVANE_FIELD(PF_PreRenderCallbacks, checkout_layer, 0, 8);
MORVANE_FIELD(PF_PreRenderCallbacks, GuidMixInPtr, 8, 8);

// PF_RenderRequest
static_assert(sizeof(PF_RenderRequest) == 44);
static_assert(alignof(PF_RenderRequest) == 4);
MORVANE_FIELD(PF_RenderRequest, rect, 0, 16);
MORVANE_FIELD(PF_RenderRequest, field, 16, 4);
MORVANE_FIELD(PF_RenderRequest, channel_mask, 20, 4);
MORVANE_FIELD(PF_RenderRequest, preserve_rgb_of_zero_alpha, 24, 1);
// Three unused bytes are declared openly after the flag at 24, which puts the reserved numbers at
// 28. The size of 44 is a multiple of four but not of eight, and the records that embed the
// request continue right behind it.
MORVANE_FIELD(PF_RenderRequest, unused, 25, 3);
MORVANE_FIELD(PF_RenderRequest, reserved, 28, 16);

// PF_CheckoutResult
static_assert(sizeof(PF_CheckoutResult) == 76);
static_assert(alignof(PF_CheckoutResult) == 4);
MORVANE_FIELD(PF_CheckoutResult, result_rect, 0, 16);
MORVANE_FIELD(PF_CheckoutResult, max_result_rect, 16, 16);
// Two rectangles come first, so the pixel aspect ratio starts at 32. It is a pair of 32-bit
// numbers, which lets the whole record keep an alignment of four and a size of 76.
MORVANE_FIELD(PF_CheckoutResult, par, 32, 8);
MORVANE_FIELD(PF_CheckoutResult, solid, 40, 1);
MORVANE_FIELD(PF_CheckoutResult, reservedB, 41, 3);
MORVANE_FIELD(PF_CheckoutResult, ref_width, 44, 4);
MORVANE_FIELD(PF_CheckoutResult, ref_height, 48, 4);
MORVANE_FIELD(PF_CheckoutResult, reserved, 52, 24);

// PF_SmartRenderExtra
static_assert(sizeof(PF_SmartRenderExtra) == 16);
static_assert(alignof(PF_SmartRenderExtra) == 8);
MORVANE_FIELD(PF_SmartRenderExtra, input, 0, 8);
MORVANE_FIELD(PF_SmartRenderExtra, cb, 8, 8);

// PF_SmartRenderInput
static_assert(sizeof(PF_SmartRenderInput) == 72);
static_assert(alignof(PF_SmartRenderInput) == 8);
MORVANE_FIELD(PF_SmartRenderInput, output_request, 0, 44);
MORVANE_FIELD(PF_SmartRenderInput, bitdepth, 44, 2);
// This pointer is what separates the record from PF_PreRenderInput. The first 46 bytes agree, but
// here 48 holds the private data and the GPU data moves to 56, so treating one record as the other
// would mix up the two pointers.
MORVANE_FIELD(PF_SmartRenderInput, pre_render_data, 48, 8);
MORVANE_FIELD(PF_SmartRenderInput, gpu_data, 56, 8);
MORVANE_FIELD(PF_SmartRenderInput, what_gpu, 64, 4);
MORVANE_FIELD(PF_SmartRenderInput, device_index, 68, 4);

// PF_SmartRenderCallbacks
static_assert(sizeof(PF_SmartRenderCallbacks) == 24);
static_assert(alignof(PF_SmartRenderCallbacks) == 8);
MORVANE_FIELD(PF_SmartRenderCallbacks, checkout_layer_pixels, 0, 8);
MORVANE_FIELD(PF_SmartRenderCallbacks, checkin_layer_pixels, 8, 8);
// The output buffer has a function of its own, apart from the one for input layers. There is no
// matching function to check it in.
MORVANE_FIELD(PF_SmartRenderCallbacks, checkout_output, 16, 8);

// PF_UserChangedParamExtra
static_assert(sizeof(PF_UserChangedParamExtra) == 4);
static_assert(alignof(PF_UserChangedParamExtra) == 4);
MORVANE_FIELD(PF_UserChangedParamExtra, param_index, 0, 4);

// PF_ChannelRef
static_assert(sizeof(PF_ChannelRef) == 64);
static_assert(alignof(PF_ChannelRef) == 8);
// Eight machine words whose meaning is left to the host. Callers keep the record and hand it back
// unchanged.
MORVANE_FIELD(PF_ChannelRef, opaque, 0, 64);

// PF_ChannelDesc
static_assert(sizeof(PF_ChannelDesc) == 76);
static_assert(alignof(PF_ChannelDesc) == 4);
MORVANE_FIELD(PF_ChannelDesc, channel_type, 0, 4);
// The name takes 64 bytes inside the record, 63 characters and a terminator, and ends at 68 where
// the data type begins.
MORVANE_FIELD(PF_ChannelDesc, name, 4, 64);
MORVANE_FIELD(PF_ChannelDesc, data_type, 68, 4);
MORVANE_FIELD(PF_ChannelDesc, dimension, 72, 4);

// PF_ChannelChunk
static_assert(sizeof(PF_ChannelChunk) == 104);
static_assert(alignof(PF_ChannelChunk) == 8);
MORVANE_FIELD(PF_ChannelChunk, channel_ref, 0, 64);
MORVANE_FIELD(PF_ChannelChunk, widthL, 64, 4);
MORVANE_FIELD(PF_ChannelChunk, heightL, 68, 4);
MORVANE_FIELD(PF_ChannelChunk, dimensionL, 72, 4);
MORVANE_FIELD(PF_ChannelChunk, row_bytesL, 76, 4);
MORVANE_FIELD(PF_ChannelChunk, data_type, 80, 4);
// Five 32-bit numbers follow the channel reference and end at 84. Four bytes of padding bring the
// handle to 88.
MORVANE_FIELD(PF_ChannelChunk, dataH, 88, 8);
MORVANE_FIELD(PF_ChannelChunk, dataPV, 96, 8);

// SPBasicSuite
static_assert(sizeof(SPBasicSuite) == 56);
static_assert(alignof(SPBasicSuite) == 8);
MORVANE_FIELD(SPBasicSuite, AcquireSuite, 0, 8);
// Seven entries of eight bytes make the whole table. Other suites are reached through the first
// two, so an error in these offsets would break each later suite call.
MORVANE_FIELD(SPBasicSuite, ReleaseSuite, 8, 8);
MORVANE_FIELD(SPBasicSuite, IsEqual, 16, 8);
MORVANE_FIELD(SPBasicSuite, AllocateBlock, 24, 8);
MORVANE_FIELD(SPBasicSuite, FreeBlock, 32, 8);
MORVANE_FIELD(SPBasicSuite, ReallocateBlock, 40, 8);
MORVANE_FIELD(SPBasicSuite, Undefined, 48, 8);

// A_Time
static_assert(sizeof(A_Time) == 8);
static_assert(alignof(A_Time) == 4);
MORVANE_FIELD(A_Time, value, 0, 4);
// A time is a count and the number of units in a second. The value 12 with a scale of 24 is half a
// second.
MORVANE_FIELD(A_Time, scale, 4, 4);

// PF_WorldSuite2
static_assert(sizeof(PF_WorldSuite2) == 24);
// For a table of function pointers the size gives the number of entries: 24 divided by 8 is 3. A
// function added at the end of the header would fail the size check, and one inserted earlier
// would also move the offsets.
MORVANE_FIELD(PF_WorldSuite2, PF_NewWorld, 0, 8);
MORVANE_FIELD(PF_WorldSuite2, PF_DisposeWorld, 8, 8);
MORVANE_FIELD(PF_WorldSuite2, PF_GetPixelFormat, 16, 8);

// PF_PixelFormatSuite
static_assert(sizeof(PF_PixelFormatSuite) == 64);
MORVANE_FIELD(PF_PixelFormatSuite, AddSupportedPixelFormat, 0, 8);
MORVANE_FIELD(PF_PixelFormatSuite, ClearSupportedPixelFormats, 8, 8);
// This table has its own pair for making and disposing worlds, at 16 and 24, while PF_WorldSuite2
// has such a pair at 0 and 8. The two tables are not laid out alike.
MORVANE_FIELD(PF_PixelFormatSuite, NewWorldOfPixelFormat, 16, 8);
MORVANE_FIELD(PF_PixelFormatSuite, DisposeWorld, 24, 8);
MORVANE_FIELD(PF_PixelFormatSuite, GetPixelFormat, 32, 8);
MORVANE_FIELD(PF_PixelFormatSuite, GetBlackForPixelFormat, 40, 8);
MORVANE_FIELD(PF_PixelFormatSuite, GetWhiteForPixelFormat, 48, 8);
MORVANE_FIELD(PF_PixelFormatSuite, ConvertColorToPixelFormattedData, 56, 8);

// PF_PixelFormatSuite2
static_assert(sizeof(PF_PixelFormatSuite2) == 16);
MORVANE_FIELD(PF_PixelFormatSuite2, PF_AddSupportedPixelFormat, 0, 8);
// The second version holds two entries, at the places the first version uses for the same two
// jobs. Code that casts this table to the first version would read past its end for anything from
// offset 16 on.
MORVANE_FIELD(PF_PixelFormatSuite2, PF_ClearSupportedPixelFormats, 8, 8);

// AEGP_ProjSuite6
static_assert(sizeof(AEGP_ProjSuite6) == 112);
MORVANE_FIELD(AEGP_ProjSuite6, AEGP_GetNumProjects, 0, 8);
MORVANE_FIELD(AEGP_ProjSuite6, AEGP_GetProjectByIndex, 8, 8);
MORVANE_FIELD(AEGP_ProjSuite6, AEGP_GetProjectName, 16, 8);
MORVANE_FIELD(AEGP_ProjSuite6, AEGP_GetProjectPath, 24, 8);
MORVANE_FIELD(AEGP_ProjSuite6, AEGP_GetProjectRootFolder, 32, 8);
MORVANE_FIELD(AEGP_ProjSuite6, AEGP_SaveProjectToPath, 40, 8);
MORVANE_FIELD(AEGP_ProjSuite6, AEGP_GetProjectTimeDisplay, 48, 8);
MORVANE_FIELD(AEGP_ProjSuite6, AEGP_SetProjectTimeDisplay, 56, 8);
MORVANE_FIELD(AEGP_ProjSuite6, AEGP_ProjectIsDirty, 64, 8);
MORVANE_FIELD(AEGP_ProjSuite6, AEGP_SaveProjectAs, 72, 8);
MORVANE_FIELD(AEGP_ProjSuite6, AEGP_NewProject, 80, 8);
MORVANE_FIELD(AEGP_ProjSuite6, AEGP_OpenProjectFromPath, 88, 8);
// Reading and writing the bit depth are the last two of 14 entries, so they are the ones most
// easily lost when an earlier entry is left out of the header.
MORVANE_FIELD(AEGP_ProjSuite6, AEGP_GetProjectBitDepth, 96, 8);
MORVANE_FIELD(AEGP_ProjSuite6, AEGP_SetProjectBitDepth, 104, 8);

// PF_HandleSuite1
static_assert(sizeof(PF_HandleSuite1) == 48);
MORVANE_FIELD(PF_HandleSuite1, host_new_handle, 0, 8);
MORVANE_FIELD(PF_HandleSuite1, host_lock_handle, 8, 8);
MORVANE_FIELD(PF_HandleSuite1, host_unlock_handle, 16, 8);
MORVANE_FIELD(PF_HandleSuite1, host_dispose_handle, 24, 8);
MORVANE_FIELD(PF_HandleSuite1, host_get_handle_size, 32, 8);
// Six entries for the whole life of a handle. Making, locking, unlocking and disposing stand in
// the same order as in PF_UtilCallbacks at 160 to 184, but there the size and resize functions lie
// far apart from them.
MORVANE_FIELD(PF_HandleSuite1, host_resize_handle, 40, 8);

// PF_ChannelSuite1
static_assert(sizeof(PF_ChannelSuite1) == 40);
MORVANE_FIELD(PF_ChannelSuite1, PF_GetLayerChannelCount, 0, 8);
MORVANE_FIELD(PF_ChannelSuite1, PF_GetLayerChannelIndexedRefAndDesc, 8, 8);
MORVANE_FIELD(PF_ChannelSuite1, PF_GetLayerChannelTypedRefAndDesc, 16, 8);
// Checking a channel out and back in are neighbours at 24 and 32. The three entries before them
// only find a channel and describe it.
MORVANE_FIELD(PF_ChannelSuite1, PF_CheckoutLayerChannel, 24, 8);
MORVANE_FIELD(PF_ChannelSuite1, PF_CheckinLayerChannel, 32, 8);

// PF_UtilitySuite4
static_assert(sizeof(PF_UtilitySuite4) == 104);
MORVANE_FIELD(PF_UtilitySuite4, GetFilterInstanceID, 0, 8);
MORVANE_FIELD(PF_UtilitySuite4, GetMediaTimecode, 8, 8);
MORVANE_FIELD(PF_UtilitySuite4, GetClipSpeed, 16, 8);
MORVANE_FIELD(PF_UtilitySuite4, GetClipDuration, 24, 8);
MORVANE_FIELD(PF_UtilitySuite4, GetClipStart, 32, 8);
MORVANE_FIELD(PF_UtilitySuite4, GetUnscaledClipDuration, 40, 8);
MORVANE_FIELD(PF_UtilitySuite4, GetUnscaledClipStart, 48, 8);
MORVANE_FIELD(PF_UtilitySuite4, GetTrackItemStart, 56, 8);
MORVANE_FIELD(PF_UtilitySuite4, GetMediaFieldType, 64, 8);
MORVANE_FIELD(PF_UtilitySuite4, GetMediaFrameRate, 72, 8);
MORVANE_FIELD(PF_UtilitySuite4, GetContainingTimelineID, 80, 8);
MORVANE_FIELD(PF_UtilitySuite4, GetClipName, 88, 8);
// The thirteenth entry, at 96, closes the table at 104 bytes. It takes the effect reference and no
// output pointer, unlike the twelve before it.
MORVANE_FIELD(PF_UtilitySuite4, EffectWantsCheckedOutFramesToMatchRenderPixelFormat, 96, 8);

// PF_ParamUtilsSuite3
static_assert(sizeof(PF_ParamUtilsSuite3) == 72);
MORVANE_FIELD(PF_ParamUtilsSuite3, PF_UpdateParamUI, 0, 8);
MORVANE_FIELD(PF_ParamUtilsSuite3, PF_GetCurrentState, 8, 8);
MORVANE_FIELD(PF_ParamUtilsSuite3, PF_AreStatesIdentical, 16, 8);
// In this version the function lies at 24, and in PF_ParamUtilsSuite1 below it lies at 32. A table
// acquired as one version and used as the other would therefore call a neighbouring function with
// the wrong arguments.
MORVANE_FIELD(PF_ParamUtilsSuite3, PF_IsIdenticalCheckout, 24, 8);
MORVANE_FIELD(PF_ParamUtilsSuite3, PF_FindKeyframeTime, 32, 8);
MORVANE_FIELD(PF_ParamUtilsSuite3, PF_GetKeyframeCount, 40, 8);
MORVANE_FIELD(PF_ParamUtilsSuite3, PF_CheckoutKeyframe, 48, 8);
MORVANE_FIELD(PF_ParamUtilsSuite3, PF_CheckinKeyframe, 56, 8);
MORVANE_FIELD(PF_ParamUtilsSuite3, PF_KeyIndexToTime, 64, 8);

// PF_ParamUtilsSuite1
static_assert(sizeof(PF_ParamUtilsSuite1) == 80);
MORVANE_FIELD(PF_ParamUtilsSuite1, PF_UpdateParamUI, 0, 8);
MORVANE_FIELD(PF_ParamUtilsSuite1, PF_GetCurrentStateObsolete, 8, 8);
// The three entries marked obsolete are at 8, 16 and 24, where version 3 has two state functions
// and the checkout comparison. One entry more here means that the shared functions from
// PF_IsIdenticalCheckout on lie eight bytes later.
MORVANE_FIELD(PF_ParamUtilsSuite1, PF_HasParamChangedObsolete, 16, 8);
MORVANE_FIELD(PF_ParamUtilsSuite1, PF_HaveInputsChangedOverTimeSpanObsolete, 24, 8);
MORVANE_FIELD(PF_ParamUtilsSuite1, PF_IsIdenticalCheckout, 32, 8);
MORVANE_FIELD(PF_ParamUtilsSuite1, PF_FindKeyframeTime, 40, 8);
MORVANE_FIELD(PF_ParamUtilsSuite1, PF_GetKeyframeCount, 48, 8);
MORVANE_FIELD(PF_ParamUtilsSuite1, PF_CheckoutKeyframe, 56, 8);
MORVANE_FIELD(PF_ParamUtilsSuite1, PF_CheckinKeyframe, 64, 8);
MORVANE_FIELD(PF_ParamUtilsSuite1, PF_KeyIndexToTime, 72, 8);

// PF_State
static_assert(sizeof(PF_State) == 16);
static_assert(alignof(PF_State) == 4);
// Sixteen bytes that callers do not interpret. They are filled by one function of the parameter
// suite and compared by another.
MORVANE_FIELD(PF_State, reservedAL, 0, 16);

// PF_ColorParamSuite1
static_assert(sizeof(PF_ColorParamSuite1) == 8);
MORVANE_FIELD(PF_ColorParamSuite1, PF_GetFloatingPointColorFromColorDef, 0, 8);

// "AEGP Proj Suite" 8 has the entries of AEGP_ProjSuite6 at the same places.
static_assert(sizeof(AEGP_ProjSuite5) == 112);
MORVANE_FIELD(AEGP_ProjSuite5, AEGP_GetNumProjects, 0, 8);
MORVANE_FIELD(AEGP_ProjSuite5, AEGP_GetProjectByIndex, 8, 8);
MORVANE_FIELD(AEGP_ProjSuite5, AEGP_GetProjectName, 16, 8);
MORVANE_FIELD(AEGP_ProjSuite5, AEGP_GetProjectPath, 24, 8);
MORVANE_FIELD(AEGP_ProjSuite5, AEGP_GetProjectRootFolder, 32, 8);
MORVANE_FIELD(AEGP_ProjSuite5, AEGP_SaveProjectToPath, 40, 8);
// The offsets agree with AEGP_ProjSuite6, but this entry and the next write and read a different
// time record. Equal offsets therefore do not make it correct to use one table as the other.
MORVANE_FIELD(AEGP_ProjSuite5, AEGP_GetProjectTimeDisplay, 48, 8);
MORVANE_FIELD(AEGP_ProjSuite5, AEGP_SetProjectTimeDisplay, 56, 8);
MORVANE_FIELD(AEGP_ProjSuite5, AEGP_ProjectIsDirty, 64, 8);
MORVANE_FIELD(AEGP_ProjSuite5, AEGP_SaveProjectAs, 72, 8);
MORVANE_FIELD(AEGP_ProjSuite5, AEGP_NewProject, 80, 8);
MORVANE_FIELD(AEGP_ProjSuite5, AEGP_OpenProjectFromPath, 88, 8);
MORVANE_FIELD(AEGP_ProjSuite5, AEGP_GetProjectBitDepth, 96, 8);
MORVANE_FIELD(AEGP_ProjSuite5, AEGP_SetProjectBitDepth, 104, 8);

// "PF Pixel Format Suite" 1 under its version name.
static_assert(sizeof(PF_PixelFormatSuite1) == 64);

// "MediaCore App Info Suite": one entry; the version answer is three numbers.
static_assert(sizeof(PrSDKAppInfoSuite) == 8);
// The suite has a single function that answers several questions. The first argument selects the
// question and the second is an untyped pointer for the answer, so the compiler cannot check that
// the two belong together.
MORVANE_FIELD(PrSDKAppInfoSuite, GetAppInfo, 0, 8);
// This is the record the caller passes for the version question. A smaller variable behind the
// untyped pointer would be overwritten past its end.
static_assert(sizeof(VersionInfo) == 12);
MORVANE_FIELD(VersionInfo, major, 0, 4);
MORVANE_FIELD(VersionInfo, minor, 4, 4);
MORVANE_FIELD(VersionInfo, patch, 8, 4);
// The selectors are declared inside the suite's own struct, hence the qualified names. They count
// from 0 and are the values for the first argument of GetAppInfo.
MORVANE_VALUE(PrSDKAppInfoSuite::kAppInfo_AppFourCC, 0);
MORVANE_VALUE(PrSDKAppInfoSuite::kAppInfo_Version, 1);
MORVANE_VALUE(PrSDKAppInfoSuite::kAppInfo_Build, 2);
MORVANE_VALUE(PrSDKAppInfoSuite::kAppInfo_Language, 3);

// ---- Types of fields and entries ---------------------------------------------------

// PF_InData
MORVANE_TYPE(PF_InData, inter, PF_InteractCallbacks);
// The type is written with its struct tag, _PF_UtilCallbacks, while the layout lines use the plain
// name. The member is a pointer, so the table belongs to the host and is not copied with the
// record.
MORVANE_TYPE(PF_InData, utils, struct _PF_UtilCallbacks*);
MORVANE_TYPE(PF_InData, effect_ref, PF_ProgPtr);
MORVANE_TYPE(PF_InData, quality, PF_Quality);
MORVANE_TYPE(PF_InData, version, PF_SpecVersion);
MORVANE_TYPE(PF_InData, serial_num, A_long);
MORVANE_TYPE(PF_InData, appl_id, A_long);
MORVANE_TYPE(PF_InData, num_params, A_long);
MORVANE_TYPE(PF_InData, reserved, A_long);
MORVANE_TYPE(PF_InData, what_cpu, A_long);
MORVANE_TYPE(PF_InData, what_fpu, A_long);
MORVANE_TYPE(PF_InData, current_time, A_long);
MORVANE_TYPE(PF_InData, time_step, A_long);
MORVANE_TYPE(PF_InData, total_time, A_long);
MORVANE_TYPE(PF_InData, local_time_step, A_long);
// The time scale is unsigned although the times are signed. In integer arithmetic C++ would
// convert the signed side: -30 divided by 30 would give 143165575 and not -1. Convert both to
// double before dividing.
MORVANE_TYPE(PF_InData, time_scale, A_u_long);
MORVANE_TYPE(PF_InData, field, PF_Field);
// The shutter angle is a fixed-point number, as is shutter_phase at the end of the record. Using
// it as a whole number of degrees would be wrong by a factor of 65536.
MORVANE_TYPE(PF_InData, shutter_angle, PF_Fixed);
MORVANE_TYPE(PF_InData, width, A_long);
MORVANE_TYPE(PF_InData, height, A_long);
MORVANE_TYPE(PF_InData, extent_hint, PF_Rect);
MORVANE_TYPE(PF_InData, output_origin_x, A_long);
MORVANE_TYPE(PF_InData, output_origin_y, A_long);
MORVANE_TYPE(PF_InData, downsample_x, PF_RationalScale);
MORVANE_TYPE(PF_InData, downsample_y, PF_RationalScale);
MORVANE_TYPE(PF_InData, pixel_aspect_ratio, PF_RationalScale);
MORVANE_TYPE(PF_InData, in_flags, PF_InFlags);
MORVANE_TYPE(PF_InData, global_data, PF_Handle);
MORVANE_TYPE(PF_InData, sequence_data, PF_Handle);
MORVANE_TYPE(PF_InData, frame_data, PF_Handle);
MORVANE_TYPE(PF_InData, start_sampL, A_long);
MORVANE_TYPE(PF_InData, dur_sampL, A_long);
MORVANE_TYPE(PF_InData, total_sampL, A_long);
MORVANE_TYPE(PF_InData, src_snd, PF_SoundWorld);
// The pointer to the basic suite, from which the other suites are acquired. The struct has to be
// the one declared in SPBasic.h; a second type of the same name elsewhere would have the same size
// but fail here.
MORVANE_TYPE(PF_InData, pica_basicP, struct SPBasicSuite*);
MORVANE_TYPE(PF_InData, pre_effect_source_origin_x, A_long);
MORVANE_TYPE(PF_InData, pre_effect_source_origin_y, A_long);
MORVANE_TYPE(PF_InData, shutter_phase, PF_Fixed);

// PF_OutData
MORVANE_TYPE(PF_OutData, my_version, A_u_long);
// decltype of an array member keeps the length, so this line fails for a pointer and also for an
// array of another length.
MORVANE_TYPE(PF_OutData, name, A_char[32]);
MORVANE_TYPE(PF_OutData, global_data, PF_Handle);
MORVANE_TYPE(PF_OutData, num_params, A_long);
MORVANE_TYPE(PF_OutData, sequence_data, PF_Handle);
MORVANE_TYPE(PF_OutData, flat_sdata_size, A_long);
MORVANE_TYPE(PF_OutData, frame_data, PF_Handle);
MORVANE_TYPE(PF_OutData, width, A_long);
MORVANE_TYPE(PF_OutData, height, A_long);
// The origin is one point with a horizontal and a vertical part, while PF_InData passes its output
// origin as two separate numbers.
MORVANE_TYPE(PF_OutData, origin, PF_Point);
MORVANE_TYPE(PF_OutData, out_flags, PF_OutFlags);
MORVANE_TYPE(PF_OutData, return_msg, A_char[256]);
MORVANE_TYPE(PF_OutData, start_sampL, A_long);
MORVANE_TYPE(PF_OutData, dur_sampL, A_long);
MORVANE_TYPE(PF_OutData, dest_snd, PF_SoundWorld);
MORVANE_TYPE(PF_OutData, out_flags2, PF_OutFlags2);

// PF_SpecVersion
MORVANE_TYPE(PF_SpecVersion, major, A_short);
MORVANE_TYPE(PF_SpecVersion, minor, A_short);

// PF_SoundFormatInfo
MORVANE_TYPE(PF_SoundFormatInfo, rateF, PF_FpLong);
MORVANE_TYPE(PF_SoundFormatInfo, num_channels, PF_SoundChannels);
MORVANE_TYPE(PF_SoundFormatInfo, format, PF_SoundFormat);
MORVANE_TYPE(PF_SoundFormatInfo, sample_size, PF_SoundSampleSize);

// PF_SoundWorld
MORVANE_TYPE(PF_SoundWorld, fi, PF_SoundFormatInfo);
MORVANE_TYPE(PF_SoundWorld, num_samples, A_long);
// The samples are untyped. The format, the channel count and the sample size in fi say how to read
// them, so those have to be looked at before the pointer is cast.
MORVANE_TYPE(PF_SoundWorld, dataP, void*);

// PF_ParamDef
MORVANE_TYPE(PF_ParamDef, ui_flags, PF_ParamUIFlags);
MORVANE_TYPE(PF_ParamDef, ui_width, A_short);
MORVANE_TYPE(PF_ParamDef, ui_height, A_short);
MORVANE_TYPE(PF_ParamDef, param_type, PF_ParamType);
MORVANE_TYPE(PF_ParamDef, name, A_char[32]);
MORVANE_TYPE(PF_ParamDef, flags, PF_ParamFlags);
MORVANE_TYPE(PF_ParamDef, unused, A_long);
// The union is a named type, so it can be checked arm by arm below. param_type earlier in the
// record decides which arm applies.
MORVANE_TYPE(PF_ParamDef, u, PF_ParamDefUnion);

// PF_ParamDefUnion
MORVANE_TYPE(PF_ParamDefUnion, ld, PF_LayerDef);
// Each arm is compared with its record type. The integer slider and the float slider arms both
// have 88 bytes and start at 0, so exchanging them would pass the size checks and fail here.
MORVANE_TYPE(PF_ParamDefUnion, sd, PF_SliderDef);
MORVANE_TYPE(PF_ParamDefUnion, fd, PF_FixedSliderDef);
MORVANE_TYPE(PF_ParamDefUnion, ad, PF_AngleDef);
MORVANE_TYPE(PF_ParamDefUnion, bd, PF_CheckBoxDef);
MORVANE_TYPE(PF_ParamDefUnion, cd, PF_ColorDef);
MORVANE_TYPE(PF_ParamDefUnion, td, PF_PointDef);
MORVANE_TYPE(PF_ParamDefUnion, pd, PF_PopupDef);
MORVANE_TYPE(PF_ParamDefUnion, fs_d, PF_FloatSliderDef);
MORVANE_TYPE(PF_ParamDefUnion, arb_d, PF_ArbitraryDef);
MORVANE_TYPE(PF_ParamDefUnion, path_d, PF_PathDef);
MORVANE_TYPE(PF_ParamDefUnion, button_d, PF_ButtonDef);
MORVANE_TYPE(PF_ParamDefUnion, point3d_d, PF_Point3DDef);

// PF_LayerDef
MORVANE_TYPE(PF_LayerDef, reserved0, void*);
MORVANE_TYPE(PF_LayerDef, reserved1, void*);
MORVANE_TYPE(PF_LayerDef, world_flags, PF_WorldFlags);
// The pixel pointer is declared for 8-bit pixels, whatever the depth of the world. For deeper
// worlds it has to be cast before it is indexed: an index of 1 on this type moves 4 bytes, while a
// 16-bit pixel has 8 and a float pixel 16.
MORVANE_TYPE(PF_LayerDef, data, PF_PixelPtr);
// The row length is signed, so it is able to describe rows stored from the bottom up. Pointer
// steps should keep the sign and not go through an unsigned type.
MORVANE_TYPE(PF_LayerDef, rowbytes, A_long);
MORVANE_TYPE(PF_LayerDef, width, A_long);
MORVANE_TYPE(PF_LayerDef, height, A_long);
MORVANE_TYPE(PF_LayerDef, extent_hint, PF_UnionableRect);
MORVANE_TYPE(PF_LayerDef, platform_ref, void*);
MORVANE_TYPE(PF_LayerDef, reserved_long1, A_long);
MORVANE_TYPE(PF_LayerDef, reserved_long4, void*);
MORVANE_TYPE(PF_LayerDef, pix_aspect_ratio, PF_RationalScale);
MORVANE_TYPE(PF_LayerDef, reserved_long2, void*);
MORVANE_TYPE(PF_LayerDef, origin_x, A_long);
MORVANE_TYPE(PF_LayerDef, origin_y, A_long);
MORVANE_TYPE(PF_LayerDef, reserved_long3, A_long);
MORVANE_TYPE(PF_LayerDef, dephault, A_long);

// PF_SliderDef
MORVANE_TYPE(PF_SliderDef, value, PF_ParamValue);
MORVANE_TYPE(PF_SliderDef, value_str, A_char[32]);
MORVANE_TYPE(PF_SliderDef, value_desc, A_char[32]);
MORVANE_TYPE(PF_SliderDef, valid_min, PF_ParamValue);
MORVANE_TYPE(PF_SliderDef, valid_max, PF_ParamValue);
MORVANE_TYPE(PF_SliderDef, slider_min, PF_ParamValue);
MORVANE_TYPE(PF_SliderDef, slider_max, PF_ParamValue);
MORVANE_TYPE(PF_SliderDef, dephault, PF_ParamValue);

// PF_FixedSliderDef
MORVANE_TYPE(PF_FixedSliderDef, value, PF_Fixed);
// Slider texts are fixed arrays as well: 31 characters and a terminator.
MORVANE_TYPE(PF_FixedSliderDef, value_str, A_char[32]);
MORVANE_TYPE(PF_FixedSliderDef, value_desc, A_char[32]);
MORVANE_TYPE(PF_FixedSliderDef, valid_min, PF_Fixed);
MORVANE_TYPE(PF_FixedSliderDef, valid_max, PF_Fixed);
MORVANE_TYPE(PF_FixedSliderDef, slider_min, PF_Fixed);
MORVANE_TYPE(PF_FixedSliderDef, slider_max, PF_Fixed);
MORVANE_TYPE(PF_FixedSliderDef, dephault, PF_Fixed);
MORVANE_TYPE(PF_FixedSliderDef, precision, A_short);
MORVANE_TYPE(PF_FixedSliderDef, display_flags, PF_ValueDisplayFlags);

// PF_FloatSliderDef
MORVANE_TYPE(PF_FloatSliderDef, value, PF_FpLong);
MORVANE_TYPE(PF_FloatSliderDef, phase, PF_FpLong);
MORVANE_TYPE(PF_FloatSliderDef, value_desc, A_char[32]);
// Single precision for the limits, in contrast to the double in value above. The type line guards
// against replacing them by 32-bit integers, which have the same size.
MORVANE_TYPE(PF_FloatSliderDef, valid_min, PF_FpShort);
MORVANE_TYPE(PF_FloatSliderDef, valid_max, PF_FpShort);
MORVANE_TYPE(PF_FloatSliderDef, slider_min, PF_FpShort);
MORVANE_TYPE(PF_FloatSliderDef, slider_max, PF_FpShort);
MORVANE_TYPE(PF_FloatSliderDef, dephault, PF_FpShort);
MORVANE_TYPE(PF_FloatSliderDef, precision, A_short);
MORVANE_TYPE(PF_FloatSliderDef, display_flags, PF_ValueDisplayFlags);
MORVANE_TYPE(PF_FloatSliderDef, fs_flags, PF_FSliderFlags);
MORVANE_TYPE(PF_FloatSliderDef, curve_tolerance, PF_FpShort);
MORVANE_TYPE(PF_FloatSliderDef, useExponent, PF_Boolean);
MORVANE_TYPE(PF_FloatSliderDef, exponent, PF_FpShort);

// PF_AngleDef
MORVANE_TYPE(PF_AngleDef, value, PF_Fixed);
MORVANE_TYPE(PF_AngleDef, dephault, PF_Fixed);
MORVANE_TYPE(PF_AngleDef, valid_min, PF_Fixed);
MORVANE_TYPE(PF_AngleDef, valid_max, PF_Fixed);

// PF_CheckBoxDef
MORVANE_TYPE(PF_CheckBoxDef, value, PF_ParamValue);
// The default is one unsigned byte while the value above is a full parameter value. Assigning the
// value to the default narrows it to the lowest byte.
MORVANE_TYPE(PF_CheckBoxDef, dephault, PF_Boolean);
MORVANE_TYPE(PF_CheckBoxDef, reserved, A_char);
MORVANE_TYPE(PF_CheckBoxDef, reserved1, A_short);

// PF_ColorDef
MORVANE_TYPE(PF_ColorDef, value, PF_UnionablePixel);
MORVANE_TYPE(PF_ColorDef, dephault, PF_UnionablePixel);

// PF_PointDef
MORVANE_TYPE(PF_PointDef, x_value, PF_Fixed);
// Coordinates are fixed point. A pixel position of 10.5 is stored as 10.5 times 65536, which is
// 688128.
MORVANE_TYPE(PF_PointDef, y_value, PF_Fixed);
MORVANE_TYPE(PF_PointDef, reserved, A_char[3]);
MORVANE_TYPE(PF_PointDef, restrict_bounds, PF_Boolean);
MORVANE_TYPE(PF_PointDef, x_dephault, PF_Fixed);
MORVANE_TYPE(PF_PointDef, y_dephault, PF_Fixed);

// PF_PopupDef
MORVANE_TYPE(PF_PopupDef, value, PF_ParamValue);
// A 16-bit count limits a popup to 32767 choices, and the default after it shares that range.
MORVANE_TYPE(PF_PopupDef, num_choices, A_short);
MORVANE_TYPE(PF_PopupDef, dephault, A_short);

// PF_ButtonDef
MORVANE_TYPE(PF_ButtonDef, value, PF_ParamValue);

// PF_ArbitraryDef
MORVANE_TYPE(PF_ArbitraryDef, id, A_short);
MORVANE_TYPE(PF_ArbitraryDef, pad, A_short);
// The default and the value are both handles, so the record does not hold the data itself. Copying
// the record copies the handles and leaves two records that refer to the same data.
MORVANE_TYPE(PF_ArbitraryDef, dephault, PF_ArbitraryH);
MORVANE_TYPE(PF_ArbitraryDef, value, PF_ArbitraryH);
MORVANE_TYPE(PF_ArbitraryDef, refconPV, void*);

// PF_PathDef
MORVANE_TYPE(PF_PathDef, path_id, PF_PathID);
MORVANE_TYPE(PF_PathDef, reserved0, A_long);
MORVANE_TYPE(PF_PathDef, dephault, A_long);

// PF_Point3DDef
MORVANE_TYPE(PF_Point3DDef, x_value, PF_FpLong);
MORVANE_TYPE(PF_Point3DDef, y_value, PF_FpLong);
MORVANE_TYPE(PF_Point3DDef, z_value, PF_FpLong);
MORVANE_TYPE(PF_Point3DDef, x_dephault, PF_FpLong);
MORVANE_TYPE(PF_Point3DDef, y_dephault, PF_FpLong);
MORVANE_TYPE(PF_Point3DDef, z_dephault, PF_FpLong);
// Written as plain char and not as A_char. The two are the same type, as checked near the top, so
// either spelling passes.
MORVANE_TYPE(PF_Point3DDef, reserved, char[16]);

// PF_Pixel
MORVANE_TYPE(PF_Pixel, alpha, A_u_char);
// Unsigned, so full intensity reads as 255. In a signed byte the same bits would be -1 and each
// comparison with PF_MAX_CHAN8 would go wrong.
MORVANE_TYPE(PF_Pixel, red, A_u_char);
MORVANE_TYPE(PF_Pixel, green, A_u_char);
MORVANE_TYPE(PF_Pixel, blue, A_u_char);

// PF_Pixel16
MORVANE_TYPE(PF_Pixel16, alpha, A_u_short);
// The full value of a 16-bit channel is 0x8000, that is 32768. A signed 16-bit number ends at
// 32767, so the unsigned type is needed to hold white at all.
MORVANE_TYPE(PF_Pixel16, red, A_u_short);
MORVANE_TYPE(PF_Pixel16, green, A_u_short);
MORVANE_TYPE(PF_Pixel16, blue, A_u_short);

// PF_PixelFloat
MORVANE_TYPE(PF_PixelFloat, alpha, PF_FpShort);
// Float channels have no fixed top value in their type. Clamping, where wanted, is up to the code
// that uses them.
MORVANE_TYPE(PF_PixelFloat, red, PF_FpShort);
MORVANE_TYPE(PF_PixelFloat, green, PF_FpShort);
MORVANE_TYPE(PF_PixelFloat, blue, PF_FpShort);

// PF_LRect
MORVANE_TYPE(PF_LRect, left, A_long);
// The edges are signed, so a rectangle can begin left of or above the origin. Compare them as
// signed numbers.
MORVANE_TYPE(PF_LRect, top, A_long);
MORVANE_TYPE(PF_LRect, right, A_long);
MORVANE_TYPE(PF_LRect, bottom, A_long);

// PF_RationalScale
MORVANE_TYPE(PF_RationalScale, num, A_long);
// The numerator is signed and the denominator unsigned, as with the time fields. Convert both to
// double before dividing, or a negative numerator turns into a huge positive number.
MORVANE_TYPE(PF_RationalScale, den, A_u_long);

// PF_Point
MORVANE_TYPE(PF_Point, h, A_long);
MORVANE_TYPE(PF_Point, v, A_long);

// PF_InteractCallbacks
MORVANE_TYPE(PF_InteractCallbacks, checkout_param,
             PF_Err (*)(PF_ProgPtr, PF_ParamIndex, A_long, A_long, A_u_long, PF_ParamDef*));
// Takes back the very record that checkout_param filled. A record that was never filled by a
// checkout has no place in this call.
MORVANE_TYPE(PF_InteractCallbacks, checkin_param, PF_Err (*)(PF_ProgPtr, PF_ParamDef*));
MORVANE_TYPE(PF_InteractCallbacks, add_param, PF_Err (*)(PF_ProgPtr, PF_ParamIndex, PF_ParamDefPtr));
// Takes just the effect reference and reports through its error code whether to stop.
// PF_Interrupt_CANCEL is a code of its own, so a cancel can be told from a failure.
MORVANE_TYPE(PF_InteractCallbacks, abort, PF_Err (*)(PF_ProgPtr));
MORVANE_TYPE(PF_InteractCallbacks, progress, PF_Err (*)(PF_ProgPtr, A_long, A_long));
MORVANE_TYPE(PF_InteractCallbacks, register_ui, PF_Err (*)(PF_ProgPtr, struct _PF_CustomUIInfo*));
MORVANE_TYPE(PF_InteractCallbacks, checkout_layer_audio,
             PF_Err (*)(PF_ProgPtr, PF_ParamIndex, A_long, A_long, A_u_long, PF_UFixed, A_long, A_long, A_long,
                        PF_LayerAudio*));
// The audio object goes in by value here, while the checkout above writes it through a pointer.
// PF_LayerAudio is itself a pointer, so a mistaken extra level would still have eight bytes.
MORVANE_TYPE(PF_InteractCallbacks, checkin_layer_audio, PF_Err (*)(PF_ProgPtr, PF_LayerAudio));
MORVANE_TYPE(PF_InteractCallbacks, get_audio_data,
             PF_Err (*)(PF_ProgPtr, PF_LayerAudio, PF_SndSamplePtr*, A_long*, PF_UFixed*, A_long*, A_long*, A_long*));
// Three separate untyped pointers, not a pointer to an array. The ten reserved ones on the next
// line are of the same kind.
MORVANE_TYPE(PF_InteractCallbacks, reserved_str, void* [3]);
MORVANE_TYPE(PF_InteractCallbacks, reserved, void* [10]);

// PF_UtilCallbacks
MORVANE_TYPE(PF_UtilCallbacks, begin_sampling, PF_Err (*)(PF_ProgPtr, PF_Quality, PF_ModeFlags, PF_SampPB*));
MORVANE_TYPE(PF_UtilCallbacks, subpixel_sample,
             PF_Err (*)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_Pixel*));
MORVANE_TYPE(PF_UtilCallbacks, area_sample, PF_Err (*)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_Pixel*));
// The function is no longer described, but its place remains as an untyped pointer. Removing it
// would move end_sampling and each entry after it by eight bytes.
MORVANE_TYPE(PF_UtilCallbacks, get_batch_func_is_deprecated, void*);
MORVANE_TYPE(PF_UtilCallbacks, end_sampling, PF_Err (*)(PF_ProgPtr, PF_Quality, PF_ModeFlags, PF_SampPB*));
MORVANE_TYPE(PF_UtilCallbacks, composite_rect,
             PF_Err (*)(PF_ProgPtr, PF_Rect*, A_long, PF_EffectWorld*, A_long, A_long, PF_Field, PF_XferMode,
                        PF_EffectWorld*));
// The two sources are const and the destination is not. The mixing ratio between them is fixed
// point, so an even mix is 32768 and not 0.5.
MORVANE_TYPE(PF_UtilCallbacks, blend,
             PF_Err (*)(PF_ProgPtr, const PF_EffectWorld*, const PF_EffectWorld*, PF_Fixed, PF_EffectWorld*));
MORVANE_TYPE(PF_UtilCallbacks, convolve,
             PF_Err (*)(PF_ProgPtr, PF_EffectWorld*, const PF_Rect*, PF_KernelFlags, A_long, void*, void*, void*, void*,
                        PF_EffectWorld*));
MORVANE_TYPE(PF_UtilCallbacks, copy, PF_Err (*)(PF_ProgPtr, PF_EffectWorld*, PF_EffectWorld*, PF_Rect*, PF_Rect*));
MORVANE_TYPE(PF_UtilCallbacks, fill, PF_Err (*)(PF_ProgPtr, const PF_Pixel*, const PF_Rect*, PF_EffectWorld*));
MORVANE_TYPE(PF_UtilCallbacks, gaussian_kernel,
             PF_Err (*)(PF_ProgPtr, A_FpLong, PF_KernelFlags, A_FpLong, A_long*, void*));
// The iteration functions take the whole PF_InData pointer first, while most drawing entries take
// the effect reference. Both are eight bytes, so this difference is visible in the type alone.
MORVANE_TYPE(PF_UtilCallbacks, iterate,
             PF_Err (*)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, void*, PF_IteratePixel8Func,
                        PF_EffectWorld*));
MORVANE_TYPE(PF_UtilCallbacks, premultiply, PF_Err (*)(PF_ProgPtr, A_long, PF_EffectWorld*));
MORVANE_TYPE(PF_UtilCallbacks, premultiply_color,
             PF_Err (*)(PF_ProgPtr, PF_EffectWorld*, const PF_Pixel*, A_long, PF_EffectWorld*));
// The world is written into a record that the caller owns, and its flags are the new-world flags.
// The function after it takes the same record to dispose of the pixels.
MORVANE_TYPE(PF_UtilCallbacks, new_world, PF_Err (*)(PF_ProgPtr, A_long, A_long, PF_NewWorldFlags, PF_EffectWorld*));
MORVANE_TYPE(PF_UtilCallbacks, dispose_world, PF_Err (*)(PF_ProgPtr, PF_EffectWorld*));
MORVANE_TYPE(PF_UtilCallbacks, iterate_origin,
             PF_Err (*)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, const PF_Point*, void*,
                        PF_IteratePixel8Func, PF_EffectWorld*));
MORVANE_TYPE(PF_UtilCallbacks, iterate_lut,
             PF_Err (*)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, A_u_char*, A_u_char*, A_u_char*,
                        A_u_char*, PF_EffectWorld*));
MORVANE_TYPE(PF_UtilCallbacks, transfer_rect,
             PF_Err (*)(PF_ProgPtr, PF_Quality, PF_ModeFlags, PF_Field, const PF_Rect*, const PF_EffectWorld*,
                        const PF_CompositeMode*, const PF_MaskWorld*, A_long, A_long, PF_EffectWorld*));
MORVANE_TYPE(PF_UtilCallbacks, transform_world,
             PF_Err (*)(PF_ProgPtr, PF_Quality, PF_ModeFlags, PF_Field, const PF_EffectWorld*, const PF_CompositeMode*,
                        const PF_MaskWorld*, const PF_FloatMatrix*, A_long, PF_Boolean, const PF_Rect*,
                        PF_EffectWorld*));
// The size is an unsigned 64-bit number. If a header declared 32 bits, the upper half of the
// argument would be lost and large sizes would be cut.
MORVANE_TYPE(PF_UtilCallbacks, host_new_handle, PF_Handle (*)(A_u_longlong));
MORVANE_TYPE(PF_UtilCallbacks, host_lock_handle, void* (*)(PF_Handle));
MORVANE_TYPE(PF_UtilCallbacks, host_unlock_handle, void (*)(PF_Handle));
MORVANE_TYPE(PF_UtilCallbacks, host_dispose_handle, void (*)(PF_Handle));
MORVANE_TYPE(PF_UtilCallbacks, get_callback_addr,
             PF_Err (*)(PF_ProgPtr, PF_Quality, PF_ModeFlags, PF_CallbackID, PF_CallbackFunc*));
// The three dots belong to the type. Calls to variadic functions follow a rule of their own on
// x86-64, so declaring a fixed argument list here would not be an equal replacement.
MORVANE_TYPE(PF_UtilCallbacks, app, PF_Err (*)(PF_ProgPtr, A_long, ...));
MORVANE_TYPE(PF_UtilCallbacks, ansi, PF_ANSICallbacks);
MORVANE_TYPE(PF_UtilCallbacks, colorCB, PF_ColorCallbacks);
MORVANE_TYPE(PF_UtilCallbacks, get_platform_data, PF_Err (*)(PF_ProgPtr, PF_PlatDataID, void*));
MORVANE_TYPE(PF_UtilCallbacks, host_get_handle_size, A_u_longlong (*)(PF_Handle));
MORVANE_TYPE(PF_UtilCallbacks, iterate_origin_non_clip_src,
             PF_Err (*)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, const PF_Point*, void*,
                        PF_IteratePixel8Func, PF_EffectWorld*));
// The one iteration entry without an effect reference or a world. The callback gets the untyped
// pointer back together with three numbers, so it is the caller's task to keep what the pointer
// refers to alive until the call returns.
MORVANE_TYPE(PF_UtilCallbacks, iterate_generic, PF_Err (*)(A_long, void*, PF_Err (*)(void*, A_long, A_long, A_long)));
// The new size comes first and then a pointer to the handle. The function is able to change the
// handle itself, so the caller has to go on with the variable and not with an older copy.
MORVANE_TYPE(PF_UtilCallbacks, host_resize_handle, PF_Err (*)(A_u_longlong, PF_Handle*));
MORVANE_TYPE(PF_UtilCallbacks, subpixel_sample16,
             PF_Err (*)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_Pixel16*));
MORVANE_TYPE(PF_UtilCallbacks, area_sample16,
             PF_Err (*)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_Pixel16*));
MORVANE_TYPE(PF_UtilCallbacks, fill16, PF_Err (*)(PF_ProgPtr, const PF_Pixel16*, const PF_Rect*, PF_EffectWorld*));
MORVANE_TYPE(PF_UtilCallbacks, premultiply_color16,
             PF_Err (*)(PF_ProgPtr, PF_EffectWorld*, const PF_Pixel16*, A_long, PF_EffectWorld*));
MORVANE_TYPE(PF_UtilCallbacks, iterate16,
             PF_Err (*)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, void*, PF_IteratePixel16Func,
                        PF_EffectWorld*));
MORVANE_TYPE(PF_UtilCallbacks, iterate_origin16,
             PF_Err (*)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, const PF_Point*, void*,
                        PF_IteratePixel16Func, PF_EffectWorld*));
MORVANE_TYPE(PF_UtilCallbacks, iterate_origin_non_clip_src16,
             PF_Err (*)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, const PF_Point*, void*,
                        PF_IteratePixel16Func, PF_EffectWorld*));
MORVANE_TYPE(PF_UtilCallbacks, get_pixel_data8, PF_Err (*)(PF_EffectWorld*, PF_PixelPtr, PF_Pixel8**));
// The result is typed for 16-bit pixels, in contrast to the function above it. This gives a
// pointer of the right step size without a cast at the call.
MORVANE_TYPE(PF_UtilCallbacks, get_pixel_data16, PF_Err (*)(PF_EffectWorld*, PF_PixelPtr, PF_Pixel16**));
// An array with one element and not a single number. The size is the same, but decltype sees the
// difference.
MORVANE_TYPE(PF_UtilCallbacks, reserved, A_long[1]);

// PF_ANSICallbacks
MORVANE_TYPE(PF_ANSICallbacks, atan, A_FpLong (*)(A_FpLong));
// Two arguments, as for fmod, hypot and pow. With the usual atan2 the vertical part comes first,
// and as both are doubles the compiler cannot notice a swap.
MORVANE_TYPE(PF_ANSICallbacks, atan2, A_FpLong (*)(A_FpLong, A_FpLong));
MORVANE_TYPE(PF_ANSICallbacks, ceil, A_FpLong (*)(A_FpLong));
MORVANE_TYPE(PF_ANSICallbacks, cos, A_FpLong (*)(A_FpLong));
MORVANE_TYPE(PF_ANSICallbacks, exp, A_FpLong (*)(A_FpLong));
MORVANE_TYPE(PF_ANSICallbacks, fabs, A_FpLong (*)(A_FpLong));
MORVANE_TYPE(PF_ANSICallbacks, floor, A_FpLong (*)(A_FpLong));
MORVANE_TYPE(PF_ANSICallbacks, fmod, A_FpLong (*)(A_FpLong, A_FpLong));
MORVANE_TYPE(PF_ANSICallbacks, hypot, A_FpLong (*)(A_FpLong, A_FpLong));
MORVANE_TYPE(PF_ANSICallbacks, log, A_FpLong (*)(A_FpLong));
MORVANE_TYPE(PF_ANSICallbacks, log10, A_FpLong (*)(A_FpLong));
MORVANE_TYPE(PF_ANSICallbacks, pow, A_FpLong (*)(A_FpLong, A_FpLong));
MORVANE_TYPE(PF_ANSICallbacks, sin, A_FpLong (*)(A_FpLong));
MORVANE_TYPE(PF_ANSICallbacks, sqrt, A_FpLong (*)(A_FpLong));
MORVANE_TYPE(PF_ANSICallbacks, tan, A_FpLong (*)(A_FpLong));
// Like the C function it returns a count and takes no buffer size, so the caller has to provide
// enough room for the text.
MORVANE_TYPE(PF_ANSICallbacks, sprintf, int (*)(A_char*, const A_char*, ...));
MORVANE_TYPE(PF_ANSICallbacks, strcpy, A_char* (*)(A_char*, const A_char*));
MORVANE_TYPE(PF_ANSICallbacks, asin, A_FpLong (*)(A_FpLong));
MORVANE_TYPE(PF_ANSICallbacks, acos, A_FpLong (*)(A_FpLong));
MORVANE_TYPE(PF_ANSICallbacks, ansi_procs, A_long[1]);

// PF_ColorCallbacks
MORVANE_TYPE(PF_ColorCallbacks, RGBtoHLS, PF_Err (*)(PF_ProgPtr, PF_Pixel*, PF_HLS_Pixel));
// The reverse direction takes the HLS pixel first and the RGB pixel second. The source precedes
// the destination in both directions.
MORVANE_TYPE(PF_ColorCallbacks, HLStoRGB, PF_Err (*)(PF_ProgPtr, PF_HLS_Pixel, PF_Pixel*));
MORVANE_TYPE(PF_ColorCallbacks, RGBtoYIQ, PF_Err (*)(PF_ProgPtr, PF_Pixel*, PF_YIQ_Pixel));
MORVANE_TYPE(PF_ColorCallbacks, YIQtoRGB, PF_Err (*)(PF_ProgPtr, PF_YIQ_Pixel, PF_Pixel*));
// This and the next three functions give a whole number through a pointer, not a float. The
// pointer has to refer to a 32-bit variable.
MORVANE_TYPE(PF_ColorCallbacks, Luminance, PF_Err (*)(PF_ProgPtr, PF_Pixel*, A_long*));
MORVANE_TYPE(PF_ColorCallbacks, Hue, PF_Err (*)(PF_ProgPtr, PF_Pixel*, A_long*));
MORVANE_TYPE(PF_ColorCallbacks, Lightness, PF_Err (*)(PF_ProgPtr, PF_Pixel*, A_long*));
MORVANE_TYPE(PF_ColorCallbacks, Saturation, PF_Err (*)(PF_ProgPtr, PF_Pixel*, A_long*));

// PF_PreRenderExtra
MORVANE_TYPE(PF_PreRenderExtra, input, PF_PreRenderInput*);
MORVANE_TYPE(PF_PreRenderExtra, output, PF_PreRenderOutput*);
MORVANE_TYPE(PF_PreRenderExtra, cb, PF_PreRenderCallbacks*);

// PF_PreRenderInput
MORVANE_TYPE(PF_PreRenderInput, output_request, PF_RenderRequest);
MORVANE_TYPE(PF_PreRenderInput, bitdepth, short);
// GPU data is const and stays the host's, while the private render data in PF_SmartRenderInput is
// a plain void pointer and may be changed through it.
MORVANE_TYPE(PF_PreRenderInput, gpu_data, const void*);
MORVANE_TYPE(PF_PreRenderInput, what_gpu, PF_GPU_Framework);
MORVANE_TYPE(PF_PreRenderInput, device_index, A_u_long);

// PF_PreRenderOutput
MORVANE_TYPE(PF_PreRenderOutput, result_rect, PF_LRect);
MORVANE_TYPE(PF_PreRenderOutput, max_result_rect, PF_LRect);
MORVANE_TYPE(PF_PreRenderOutput, solid, PF_Boolean);
MORVANE_TYPE(PF_PreRenderOutput, reserved, PF_Boolean);
MORVANE_TYPE(PF_PreRenderOutput, flags, PF_RenderOutputFlags);
MORVANE_TYPE(PF_PreRenderOutput, pre_render_data, void*);
// A named function type for the deleter. It has to match the calling rule of the host, because the
// host is the one that calls it.
MORVANE_TYPE(PF_PreRenderOutput, delete_pre_render_data_func, PF_DeletePreRenderDataFunc);

// PF_PreRenderCallbacks
MORVANE_TYPE(PF_PreRenderCallbacks, checkout_layer,
             PF_Err (*)(PF_ProgPtr, PF_ParamIndex, A_long, const PF_RenderRequest*, A_long, A_long, A_u_long,
                        PF_CheckoutResult*));
// Takes a length and the bytes to mix in. The length is 32 bits and comes before the pointer, so a
// size_t from sizeof is narrowed here.
MORVANE_TYPE(PF_PreRenderCallbacks, GuidMixInPtr, PF_Err (*)(PF_ProgPtr, A_u_long, const void*));

// PF_RenderRequest
MORVANE_TYPE(PF_RenderRequest, rect, PF_LRect);
MORVANE_TYPE(PF_RenderRequest, field, PF_Field);
MORVANE_TYPE(PF_RenderRequest, channel_mask, PF_ChannelMask);
MORVANE_TYPE(PF_RenderRequest, preserve_rgb_of_zero_alpha, PF_Boolean);
// The unused bytes are char, whereas the reserved bytes of PF_CheckoutResult are PF_Boolean. The
// type lines record this difference although the sizes are equal.
MORVANE_TYPE(PF_RenderRequest, unused, char[3]);
MORVANE_TYPE(PF_RenderRequest, reserved, A_long[4]);

// PF_CheckoutResult
MORVANE_TYPE(PF_CheckoutResult, result_rect, PF_LRect);
MORVANE_TYPE(PF_CheckoutResult, max_result_rect, PF_LRect);
MORVANE_TYPE(PF_CheckoutResult, par, PF_RationalScale);
MORVANE_TYPE(PF_CheckoutResult, solid, PF_Boolean);
MORVANE_TYPE(PF_CheckoutResult, reservedB, PF_Boolean[3]);
MORVANE_TYPE(PF_CheckoutResult, ref_width, A_long);
MORVANE_TYPE(PF_CheckoutResult, ref_height, A_long);
MORVANE_TYPE(PF_CheckoutResult, reserved, A_long[6]);

// PF_SmartRenderExtra
MORVANE_TYPE(PF_SmartRenderExtra, input, PF_SmartRenderInput*);
MORVANE_TYPE(PF_SmartRenderExtra, cb, PF_SmartRenderCallbacks*);

// PF_SmartRenderInput
MORVANE_TYPE(PF_SmartRenderInput, output_request, PF_RenderRequest);
MORVANE_TYPE(PF_SmartRenderInput, bitdepth, short);
MORVANE_TYPE(PF_SmartRenderInput, pre_render_data, void*);
MORVANE_TYPE(PF_SmartRenderInput, gpu_data, const void*);
MORVANE_TYPE(PF_SmartRenderInput, what_gpu, PF_GPU_Framework);
MORVANE_TYPE(PF_SmartRenderInput, device_index, A_u_long);

// PF_SmartRenderCallbacks
MORVANE_TYPE(PF_SmartRenderCallbacks, checkout_layer_pixels, PF_Err (*)(PF_ProgPtr, A_long, PF_EffectWorld**));
// Pixels are checked in by the same number that checked them out, not by the pointer received. The
// code therefore has to remember the number and not just the world.
MORVANE_TYPE(PF_SmartRenderCallbacks, checkin_layer_pixels, PF_Err (*)(PF_ProgPtr, A_long));
// The host hands out a pointer to its own world record, hence the pointer to a pointer. The caller
// supplies no record to fill, unlike new_world.
MORVANE_TYPE(PF_SmartRenderCallbacks, checkout_output, PF_Err (*)(PF_ProgPtr, PF_EffectWorld**));

// PF_UserChangedParamExtra
MORVANE_TYPE(PF_UserChangedParamExtra, param_index, PF_ParamIndex);

// PF_ChannelRef
MORVANE_TYPE(PF_ChannelRef, opaque, A_intptr_t[8]);

// PF_ChannelDesc
MORVANE_TYPE(PF_ChannelDesc, channel_type, PF_ChannelType);
MORVANE_TYPE(PF_ChannelDesc, name, A_char[64]);
// The data type says how to read the values of the channel, and dimension after it how many there
// are for each pixel. Both are needed to find the size of one pixel.
MORVANE_TYPE(PF_ChannelDesc, data_type, PF_DataType);
MORVANE_TYPE(PF_ChannelDesc, dimension, A_long);

// PF_ChannelChunk
MORVANE_TYPE(PF_ChannelChunk, channel_ref, PF_ChannelRef);
MORVANE_TYPE(PF_ChannelChunk, widthL, A_long);
MORVANE_TYPE(PF_ChannelChunk, heightL, A_long);
MORVANE_TYPE(PF_ChannelChunk, dimensionL, A_long);
MORVANE_TYPE(PF_ChannelChunk, row_bytesL, A_long);
MORVANE_TYPE(PF_ChannelChunk, data_type, PF_DataType);
MORVANE_TYPE(PF_ChannelChunk, dataH, PF_Handle);
// The chunk offers a handle and an untyped pointer. The pointer has to be cast according to
// data_type before use.
MORVANE_TYPE(PF_ChannelChunk, dataPV, void*);

// SPBasicSuite
MORVANE_TYPE(SPBasicSuite, AcquireSuite, SPErr (*)(const char*, int32, const void**));
// A release names the suite and its version again and does not take the table pointer. The holder
// of a suite has to keep both values until it releases.
MORVANE_TYPE(SPBasicSuite, ReleaseSuite, SPErr (*)(const char*, int32));
MORVANE_TYPE(SPBasicSuite, IsEqual, SPBoolean (*)(const char*, const char*));
// Block sizes are size_t, in contrast to the handle functions, which use std::uint64_t. On macOS
// those are two different types of equal size.
MORVANE_TYPE(SPBasicSuite, AllocateBlock, SPErr (*)(size_t, void**));
MORVANE_TYPE(SPBasicSuite, FreeBlock, SPErr (*)(void*));
MORVANE_TYPE(SPBasicSuite, ReallocateBlock, SPErr (*)(void*, size_t, void**));
MORVANE_TYPE(SPBasicSuite, Undefined, SPErr (*)(void));

// A_Time
MORVANE_TYPE(A_Time, value, A_long);
// Unsigned like time_scale, so the warning about mixing it with the signed value applies here too.
MORVANE_TYPE(A_Time, scale, A_u_long);

// PF_State
MORVANE_TYPE(PF_State, reservedAL, A_long[4]);

// PF_WorldSuite2
MORVANE_TYPE(PF_WorldSuite2, PF_NewWorld,
             PF_Err (*)(PF_ProgPtr, A_long, A_long, PF_Boolean, PF_PixelFormat, PF_EffectWorld*));
MORVANE_TYPE(PF_WorldSuite2, PF_DisposeWorld, PF_Err (*)(PF_ProgPtr, PF_EffectWorld*));
// The world goes in as const and the format comes out through a PF_PixelFormat pointer. The pixel
// format suite has a function of the same purpose that takes a world that is not const and writes
// a PrPixelFormat.
MORVANE_TYPE(PF_WorldSuite2, PF_GetPixelFormat, PF_Err (*)(const PF_EffectWorld*, PF_PixelFormat*));

// PF_PixelFormatSuite
MORVANE_TYPE(PF_PixelFormatSuite, AddSupportedPixelFormat, PF_Err (*)(PF_ProgPtr, PrPixelFormat));
MORVANE_TYPE(PF_PixelFormatSuite, ClearSupportedPixelFormats, PF_Err (*)(PF_ProgPtr));
// Width and height are unsigned here but signed in PF_NewWorld of the world suite. A negative size
// would be taken as a very large one.
MORVANE_TYPE(PF_PixelFormatSuite, NewWorldOfPixelFormat,
             PF_Err (*)(PF_ProgPtr, A_u_long, A_u_long, PF_NewWorldFlags, PrPixelFormat, PF_EffectWorld*));
MORVANE_TYPE(PF_PixelFormatSuite, DisposeWorld, PF_Err (*)(PF_ProgPtr, PF_EffectWorld*));
MORVANE_TYPE(PF_PixelFormatSuite, GetPixelFormat, PF_Err (*)(PF_EffectWorld*, PrPixelFormat*));
// The color is written through an untyped pointer, in the format passed as the first argument. The
// memory behind it must be large enough for one pixel of that format, up to 16 bytes for four
// floats.
MORVANE_TYPE(PF_PixelFormatSuite, GetBlackForPixelFormat, PF_Err (*)(PrPixelFormat, void*));
MORVANE_TYPE(PF_PixelFormatSuite, GetWhiteForPixelFormat, PF_Err (*)(PrPixelFormat, void*));
MORVANE_TYPE(PF_PixelFormatSuite, ConvertColorToPixelFormattedData,
             PF_Err (*)(PrPixelFormat, float, float, float, float, void*));

// PF_PixelFormatSuite2
MORVANE_TYPE(PF_PixelFormatSuite2, PF_AddSupportedPixelFormat, PF_Err (*)(PF_ProgPtr, PF_PixelFormat));
// Clearing takes the effect reference alone, so it cannot remove a single format. To drop one,
// clear them and add the others again.
MORVANE_TYPE(PF_PixelFormatSuite2, PF_ClearSupportedPixelFormats, PF_Err (*)(PF_ProgPtr));

// AEGP_ProjSuite6
MORVANE_TYPE(AEGP_ProjSuite6, AEGP_GetNumProjects, A_Err (*)(A_long*));
MORVANE_TYPE(AEGP_ProjSuite6, AEGP_GetProjectByIndex, A_Err (*)(A_long, AEGP_ProjectH*));
// The name is written into a buffer of the caller, and the call passes no length. The path on the
// next line comes back as a memory handle, so the two results are handled differently.
MORVANE_TYPE(AEGP_ProjSuite6, AEGP_GetProjectName, A_Err (*)(AEGP_ProjectH, A_char*));
MORVANE_TYPE(AEGP_ProjSuite6, AEGP_GetProjectPath, A_Err (*)(AEGP_ProjectH, AEGP_MemHandle*));
MORVANE_TYPE(AEGP_ProjSuite6, AEGP_GetProjectRootFolder, A_Err (*)(AEGP_ProjectH, AEGP_ItemH*));
// Paths going in are UTF-16 text, while the project name above is in A_char. The two kinds of text
// cannot be passed for each other without a conversion.
MORVANE_TYPE(AEGP_ProjSuite6, AEGP_SaveProjectToPath, A_Err (*)(AEGP_ProjectH, const A_UTF16Char*));
MORVANE_TYPE(AEGP_ProjSuite6, AEGP_GetProjectTimeDisplay, A_Err (*)(AEGP_ProjectH, AEGP_TimeDisplay3*));
MORVANE_TYPE(AEGP_ProjSuite6, AEGP_SetProjectTimeDisplay, A_Err (*)(AEGP_ProjectH, const AEGP_TimeDisplay3*));
MORVANE_TYPE(AEGP_ProjSuite6, AEGP_ProjectIsDirty, A_Err (*)(AEGP_ProjectH, A_Boolean*));
MORVANE_TYPE(AEGP_ProjSuite6, AEGP_SaveProjectAs, A_Err (*)(AEGP_ProjectH, const A_UTF16Char*));
MORVANE_TYPE(AEGP_ProjSuite6, AEGP_NewProject, A_Err (*)(AEGP_ProjectH*));
MORVANE_TYPE(AEGP_ProjSuite6, AEGP_OpenProjectFromPath, A_Err (*)(const A_UTF16Char*, AEGP_ProjectH*));
// Writes a single byte. If the address of a 32-bit variable were passed by a cast, the other three
// bytes would keep their old contents.
MORVANE_TYPE(AEGP_ProjSuite6, AEGP_GetProjectBitDepth, A_Err (*)(AEGP_ProjectH, AEGP_ProjBitDepth*));
MORVANE_TYPE(AEGP_ProjSuite6, AEGP_SetProjectBitDepth, A_Err (*)(AEGP_ProjectH, AEGP_ProjBitDepth));

// PF_HandleSuite1
MORVANE_TYPE(PF_HandleSuite1, host_new_handle, PF_Handle (*)(A_HandleSize));
MORVANE_TYPE(PF_HandleSuite1, host_lock_handle, void* (*)(PF_Handle));
MORVANE_TYPE(PF_HandleSuite1, host_unlock_handle, void (*)(PF_Handle));
MORVANE_TYPE(PF_HandleSuite1, host_dispose_handle, void (*)(PF_Handle));
MORVANE_TYPE(PF_HandleSuite1, host_get_handle_size, A_HandleSize (*)(PF_Handle));
// The size comes first, as in the resize function of PF_UtilCallbacks. The order is the reverse of
// what realloc uses.
MORVANE_TYPE(PF_HandleSuite1, host_resize_handle, PF_Err (*)(A_HandleSize, PF_Handle*));

// PF_ChannelSuite1
MORVANE_TYPE(PF_ChannelSuite1, PF_GetLayerChannelCount, PF_Err (*)(PF_ProgPtr, PF_ParamIndex, A_long*));
// Whether a channel was found is told by the PF_Boolean, apart from the error code. A call can
// succeed and still find nothing, so both have to be looked at.
MORVANE_TYPE(PF_ChannelSuite1, PF_GetLayerChannelIndexedRefAndDesc,
             PF_Err (*)(PF_ProgPtr, PF_ParamIndex, PF_ChannelIndex, PF_Boolean*, PF_ChannelRef*, PF_ChannelDesc*));
MORVANE_TYPE(PF_ChannelSuite1, PF_GetLayerChannelTypedRefAndDesc,
             PF_Err (*)(PF_ProgPtr, PF_ParamIndex, PF_ChannelType, PF_Boolean*, PF_ChannelRef*, PF_ChannelDesc*));
MORVANE_TYPE(PF_ChannelSuite1, PF_CheckoutLayerChannel,
             PF_Err (*)(PF_ProgPtr, PF_ChannelRefPtr, A_long, A_long, A_u_long, PF_DataType, PF_ChannelChunk*));
// Takes the chunk that the checkout filled together with the reference it came from, so both have
// to be kept until then.
MORVANE_TYPE(PF_ChannelSuite1, PF_CheckinLayerChannel, PF_Err (*)(PF_ProgPtr, PF_ChannelRefPtr, PF_ChannelChunk*));

// PF_UtilitySuite4
MORVANE_TYPE(PF_UtilitySuite4, GetFilterInstanceID, PF_Err (*)(PF_ProgPtr, A_long*));
MORVANE_TYPE(PF_UtilitySuite4, GetMediaTimecode, PF_Err (*)(PF_ProgPtr, A_long*, PF_TimeDisplay*));
// The speed is a double while the times around it are whole numbers. The pointer type is the sole
// hint, because the address has eight bytes in each case.
MORVANE_TYPE(PF_UtilitySuite4, GetClipSpeed, PF_Err (*)(PF_ProgPtr, double*));
MORVANE_TYPE(PF_UtilitySuite4, GetClipDuration, PF_Err (*)(PF_ProgPtr, A_long*));
MORVANE_TYPE(PF_UtilitySuite4, GetClipStart, PF_Err (*)(PF_ProgPtr, A_long*));
MORVANE_TYPE(PF_UtilitySuite4, GetUnscaledClipDuration, PF_Err (*)(PF_ProgPtr, A_long*));
MORVANE_TYPE(PF_UtilitySuite4, GetUnscaledClipStart, PF_Err (*)(PF_ProgPtr, A_long*));
MORVANE_TYPE(PF_UtilitySuite4, GetTrackItemStart, PF_Err (*)(PF_ProgPtr, A_long*));
MORVANE_TYPE(PF_UtilitySuite4, GetMediaFieldType, PF_Err (*)(PF_ProgPtr, prFieldType*));
// A frame rate given in the 64-bit time type. It is not a float and not a count per second in an
// A_long, and a 32-bit variable behind the pointer would be too small.
MORVANE_TYPE(PF_UtilitySuite4, GetMediaFrameRate, PF_Err (*)(PF_ProgPtr, PrTime*));
MORVANE_TYPE(PF_UtilitySuite4, GetContainingTimelineID, PF_Err (*)(PF_ProgPtr, PrTimelineID*));
// Fills a 16-byte string record, not a character buffer. The text has to be taken out of the
// record by other means than reading it as characters.
MORVANE_TYPE(PF_UtilitySuite4, GetClipName, PF_Err (*)(PF_ProgPtr, PrSDKString*));
MORVANE_TYPE(PF_UtilitySuite4, EffectWantsCheckedOutFramesToMatchRenderPixelFormat, PF_Err (*)(PF_ProgPtr));

// PF_ParamUtilsSuite3
MORVANE_TYPE(PF_ParamUtilsSuite3, PF_UpdateParamUI, PF_Err (*)(PF_ProgPtr, PF_ParamIndex, const PF_ParamDef*));
MORVANE_TYPE(PF_ParamUtilsSuite3, PF_GetCurrentState,
             PF_Err (*)(PF_ProgPtr, PF_ParamIndex, const A_Time*, const A_Time*, PF_State*));
// The answer goes to an A_Boolean here and to a PF_Boolean in the next function. Both are unsigned
// bytes and on this platform the same type.
MORVANE_TYPE(PF_ParamUtilsSuite3, PF_AreStatesIdentical,
             PF_Err (*)(PF_ProgPtr, const PF_State*, const PF_State*, A_Boolean*));
MORVANE_TYPE(PF_ParamUtilsSuite3, PF_IsIdenticalCheckout,
             PF_Err (*)(PF_ProgPtr, PF_ParamIndex, A_long, A_long, A_u_long, A_long, A_long, A_u_long, PF_Boolean*));
// The found flag, the key index and the time come back through separate pointers. The index and
// the time have a meaning only when the flag says that a key was found.
MORVANE_TYPE(PF_ParamUtilsSuite3, PF_FindKeyframeTime,
             PF_Err (*)(PF_ProgPtr, PF_ParamIndex, A_long, A_u_long, PF_TimeDir, PF_Boolean*, PF_KeyIndex*, A_long*,
                        A_u_long*));
MORVANE_TYPE(PF_ParamUtilsSuite3, PF_GetKeyframeCount, PF_Err (*)(PF_ProgPtr, PF_ParamIndex, PF_KeyIndex*));
MORVANE_TYPE(PF_ParamUtilsSuite3, PF_CheckoutKeyframe,
             PF_Err (*)(PF_ProgPtr, PF_ParamIndex, PF_KeyIndex, A_long*, A_u_long*, PF_ParamDef*));
MORVANE_TYPE(PF_ParamUtilsSuite3, PF_CheckinKeyframe, PF_Err (*)(PF_ProgPtr, PF_ParamDef*));
MORVANE_TYPE(PF_ParamUtilsSuite3, PF_KeyIndexToTime,
             PF_Err (*)(PF_ProgPtr, PF_ParamIndex, PF_KeyIndex, A_long*, A_u_long*));

// PF_ParamUtilsSuite1
MORVANE_TYPE(PF_ParamUtilsSuite1, PF_UpdateParamUI, PF_Err (*)(PF_ProgPtr, PF_ParamIndex, const PF_ParamDef*));
// The obsolete state function takes no parameter index and no time span, in contrast to
// PF_GetCurrentState of version 3.
MORVANE_TYPE(PF_ParamUtilsSuite1, PF_GetCurrentStateObsolete, PF_Err (*)(PF_ProgPtr, PF_State*));
MORVANE_TYPE(PF_ParamUtilsSuite1, PF_HasParamChangedObsolete,
             PF_Err (*)(PF_ProgPtr, const PF_State*, PF_ParamIndex, PF_Boolean*));
MORVANE_TYPE(PF_ParamUtilsSuite1, PF_HaveInputsChangedOverTimeSpanObsolete,
             PF_Err (*)(PF_ProgPtr, const PF_State*, const A_Time*, const A_Time*, PF_Boolean*));
MORVANE_TYPE(PF_ParamUtilsSuite1, PF_IsIdenticalCheckout,
             PF_Err (*)(PF_ProgPtr, PF_ParamIndex, A_long, A_long, A_u_long, A_long, A_long, A_u_long, PF_Boolean*));
MORVANE_TYPE(PF_ParamUtilsSuite1, PF_FindKeyframeTime,
             PF_Err (*)(PF_ProgPtr, PF_ParamIndex, A_long, A_u_long, PF_TimeDir, PF_Boolean*, PF_KeyIndex*, A_long*,
                        A_u_long*));
MORVANE_TYPE(PF_ParamUtilsSuite1, PF_GetKeyframeCount, PF_Err (*)(PF_ProgPtr, PF_ParamIndex, PF_KeyIndex*));
MORVANE_TYPE(PF_ParamUtilsSuite1, PF_CheckoutKeyframe,
             PF_Err (*)(PF_ProgPtr, PF_ParamIndex, PF_KeyIndex, A_long*, A_u_long*, PF_ParamDef*));
MORVANE_TYPE(PF_ParamUtilsSuite1, PF_CheckinKeyframe, PF_Err (*)(PF_ProgPtr, PF_ParamDef*));
MORVANE_TYPE(PF_ParamUtilsSuite1, PF_KeyIndexToTime,
             PF_Err (*)(PF_ProgPtr, PF_ParamIndex, PF_KeyIndex, A_long*, A_u_long*));

// PF_ColorParamSuite1
MORVANE_TYPE(PF_ColorParamSuite1, PF_GetFloatingPointColorFromColorDef,
             PF_Err (*)(PF_ProgPtr, const PF_ParamDef*, PF_PixelFloat*));

// "AEGP Proj Suite" 8: entries 6 and 7 take the older time display record.
MORVANE_TYPE(AEGP_ProjSuite5, AEGP_GetNumProjects, A_Err (*)(A_long*));
MORVANE_TYPE(AEGP_ProjSuite5, AEGP_GetProjectByIndex, A_Err (*)(A_long, AEGP_ProjectH*));
MORVANE_TYPE(AEGP_ProjSuite5, AEGP_GetProjectName, A_Err (*)(AEGP_ProjectH, A_char*));
MORVANE_TYPE(AEGP_ProjSuite5, AEGP_GetProjectPath, A_Err (*)(AEGP_ProjectH, AEGP_MemHandle*));
MORVANE_TYPE(AEGP_ProjSuite5, AEGP_GetProjectRootFolder, A_Err (*)(AEGP_ProjectH, AEGP_ItemH*));
MORVANE_TYPE(AEGP_ProjSuite5, AEGP_SaveProjectToPath, A_Err (*)(AEGP_ProjectH, const A_UTF16Char*));
// Takes the second form of the time record where AEGP_ProjSuite6 takes the third. Both are passed
// by pointer, so this line is the one that notices a mix-up.
MORVANE_TYPE(AEGP_ProjSuite5, AEGP_GetProjectTimeDisplay, A_Err (*)(AEGP_ProjectH, AEGP_TimeDisplay2*));
MORVANE_TYPE(AEGP_ProjSuite5, AEGP_SetProjectTimeDisplay, A_Err (*)(AEGP_ProjectH, const AEGP_TimeDisplay2*));
MORVANE_TYPE(AEGP_ProjSuite5, AEGP_ProjectIsDirty, A_Err (*)(AEGP_ProjectH, A_Boolean*));
MORVANE_TYPE(AEGP_ProjSuite5, AEGP_SaveProjectAs, A_Err (*)(AEGP_ProjectH, const A_UTF16Char*));
MORVANE_TYPE(AEGP_ProjSuite5, AEGP_NewProject, A_Err (*)(AEGP_ProjectH*));
MORVANE_TYPE(AEGP_ProjSuite5, AEGP_OpenProjectFromPath, A_Err (*)(const A_UTF16Char*, AEGP_ProjectH*));
MORVANE_TYPE(AEGP_ProjSuite5, AEGP_GetProjectBitDepth, A_Err (*)(AEGP_ProjectH, AEGP_ProjBitDepth*));
MORVANE_TYPE(AEGP_ProjSuite5, AEGP_SetProjectBitDepth, A_Err (*)(AEGP_ProjectH, AEGP_ProjBitDepth));

// "MediaCore App Info Suite"
MORVANE_TYPE(PrSDKAppInfoSuite, GetAppInfo, prSuiteError (*)(int, void*));
// The version numbers are unsigned 32-bit. Their type is unsigned int and not A_long, so a direct
// comparison with a signed number converts that number to unsigned.
MORVANE_TYPE(VersionInfo, major, unsigned int);
MORVANE_TYPE(VersionInfo, minor, unsigned int);
MORVANE_TYPE(VersionInfo, patch, unsigned int);

// ---- Constants ----------------------------------------------------------------------

MORVANE_VALUE(kAEGPProjSuiteVersion6, 0x9);
// The number in a constant's name is not the number given to the host. This one is called version
// 1 and has the value 2, kAEGPProjSuiteVersion5 is 8, and kPFParamUtilsSuiteVersion1 is 2. Pass
// the constant and never the digit from its name.
MORVANE_VALUE(kPFHandleSuiteVersion1, 0x2);
MORVANE_VALUE(kPFWorldSuiteVersion2, 0x2);
MORVANE_VALUE(kPFPixelFormatSuiteVersion2, 0x2);
MORVANE_VALUE(kPFWorldSuiteVersion1, 0x1);
MORVANE_VALUE(kPFParamUtilsSuiteVersion3, 0x3);
MORVANE_VALUE(kPFColorParamSuiteVersion1, 0x1);
MORVANE_VALUE(kPFChannelSuiteVersion1, 0x1);
MORVANE_VALUE(kPFPixelFormatSuiteVersion1, 0x1);
// A second name for the value on the line before. Both acquire the same version of the pixel
// format suite.
MORVANE_VALUE(kPFPixelFormatSuiteVersion, 0x1);
MORVANE_VALUE(kPFUtilitySuiteVersion4, 0x4);
MORVANE_VALUE(kAEGPProjSuiteVersion5, 0x8);
MORVANE_VALUE(kPFParamUtilsSuiteVersion1, 0x2);
// The commands count up from 0 without a gap to 0x21, with the reserved and unused places
// included. An entry left out of the enumeration would renumber what follows, so each one is
// pinned on its own.
MORVANE_VALUE(PF_Cmd_ABOUT, 0x0);
MORVANE_VALUE(PF_Cmd_GLOBAL_SETUP, 0x1);
MORVANE_VALUE(PF_Cmd_UNUSED_0, 0x2);
MORVANE_VALUE(PF_Cmd_GLOBAL_SETDOWN, 0x3);
MORVANE_VALUE(PF_Cmd_PARAMS_SETUP, 0x4);
MORVANE_VALUE(PF_Cmd_SEQUENCE_SETUP, 0x5);
MORVANE_VALUE(PF_Cmd_SEQUENCE_RESETUP, 0x6);
MORVANE_VALUE(PF_Cmd_SEQUENCE_FLATTEN, 0x7);
MORVANE_VALUE(PF_Cmd_SEQUENCE_SETDOWN, 0x8);
MORVANE_VALUE(PF_Cmd_DO_DIALOG, 0x9);
MORVANE_VALUE(PF_Cmd_FRAME_SETUP, 0xA);
// 0xB is 11, the number that the command name test also expects for the render.
MORVANE_VALUE(PF_Cmd_RENDER, 0xB);
MORVANE_VALUE(PF_Cmd_FRAME_SETDOWN, 0xC);
MORVANE_VALUE(PF_Cmd_USER_CHANGED_PARAM, 0xD);
MORVANE_VALUE(PF_Cmd_UPDATE_PARAMS_UI, 0xE);
MORVANE_VALUE(PF_Cmd_EVENT, 0xF);
MORVANE_VALUE(PF_Cmd_GET_EXTERNAL_DEPENDENCIES, 0x10);
MORVANE_VALUE(PF_Cmd_COMPLETELY_GENERAL, 0x11);
MORVANE_VALUE(PF_Cmd_QUERY_DYNAMIC_FLAGS, 0x12);
MORVANE_VALUE(PF_Cmd_AUDIO_RENDER, 0x13);
MORVANE_VALUE(PF_Cmd_AUDIO_SETUP, 0x14);
MORVANE_VALUE(PF_Cmd_AUDIO_SETDOWN, 0x15);
MORVANE_VALUE(PF_Cmd_ARBITRARY_CALLBACK, 0x16);
MORVANE_VALUE(PF_Cmd_SMART_PRE_RENDER, 0x17);
MORVANE_VALUE(PF_Cmd_SMART_RENDER, 0x18);
// Reserved places are checked like the others, because they keep the later numbers where they are.
// PF_Cmd_GET_FLATTENED_SEQUENCE_DATA is 0x1C as a result of the three here.
MORVANE_VALUE(PF_Cmd_RESERVED1, 0x19);
MORVANE_VALUE(PF_Cmd_RESERVED2, 0x1A);
MORVANE_VALUE(PF_Cmd_RESERVED3, 0x1B);
MORVANE_VALUE(PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, 0x1C);
MORVANE_VALUE(PF_Cmd_TRANSLATE_PARAMS_TO_PREFS, 0x1D);
MORVANE_VALUE(PF_Cmd_RESERVED4, 0x1E);
MORVANE_VALUE(PF_Cmd_SMART_RENDER_GPU, 0x1F);
MORVANE_VALUE(PF_Cmd_GPU_DEVICE_SETUP, 0x20);
MORVANE_VALUE(PF_Cmd_GPU_DEVICE_SETDOWN, 0x21);
// One more than the last command: 0x21 plus 1 is 0x22, which is 34. It works as the length of a
// table indexed by command and is no command itself.
MORVANE_VALUE(PF_Cmd_NUM_CMDS, 0x22);
// The first error number and PF_Err_INTERNAL_STRUCT_DAMAGED are the same value, 512. The errors
// after it count on from there.
MORVANE_VALUE(PF_FIRST_ERR, 0x200);
MORVANE_VALUE(PF_Err_NONE, 0x0);
// This error lies outside the run that starts at 512, so a range check on PF_FIRST_ERR would miss
// it. Compare with PF_Err_NONE to detect a failure.
MORVANE_VALUE(PF_Err_OUT_OF_MEMORY, 0x4);
MORVANE_VALUE(PF_Err_INTERNAL_STRUCT_DAMAGED, 0x200);
MORVANE_VALUE(PF_Err_INVALID_INDEX, 0x201);
MORVANE_VALUE(PF_Err_UNRECOGNIZED_PARAM_TYPE, 0x202);
MORVANE_VALUE(PF_Err_INVALID_CALLBACK, 0x203);
MORVANE_VALUE(PF_Err_BAD_CALLBACK_PARAM, 0x204);
// A cancel by the user stands in the middle of the error numbers, at 517. Code that treats any
// value but 0 as a failure also catches a cancel, and has to compare with this value to tell them
// apart.
MORVANE_VALUE(PF_Interrupt_CANCEL, 0x205);
MORVANE_VALUE(PF_Err_CANNOT_PARSE_KEYFRAME_TEXT, 0x206);
// From here on the values are single bits meant to be combined with a bitwise or. Two flags with
// one bit between them could not be told apart, so each position is fixed.
MORVANE_VALUE(PF_OutFlag_NONE, 0x0);
MORVANE_VALUE(PF_OutFlag_KEEP_RESOURCE_OPEN, 0x1);
MORVANE_VALUE(PF_OutFlag_WIDE_TIME_INPUT, 0x2);
MORVANE_VALUE(PF_OutFlag_NON_PARAM_VARY, 0x4);
MORVANE_VALUE(PF_OutFlag_RESERVED6, 0x8);
MORVANE_VALUE(PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING, 0x10);
MORVANE_VALUE(PF_OutFlag_I_DO_DIALOG, 0x20);
MORVANE_VALUE(PF_OutFlag_USE_OUTPUT_EXTENT, 0x40);
MORVANE_VALUE(PF_OutFlag_SEND_DO_DIALOG, 0x80);
MORVANE_VALUE(PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0x100);
// Several flags here are about the output buffer: expanding is 0x200 and shrinking is 0x1000. They
// are separate bits, so an effect that does both sets 0x1200.
MORVANE_VALUE(PF_OutFlag_I_EXPAND_BUFFER, 0x200);
MORVANE_VALUE(PF_OutFlag_PIX_INDEPENDENT, 0x400);
MORVANE_VALUE(PF_OutFlag_I_WRITE_INPUT_BUFFER, 0x800);
MORVANE_VALUE(PF_OutFlag_I_SHRINK_BUFFER, 0x1000);
MORVANE_VALUE(PF_OutFlag_WORKS_IN_PLACE, 0x2000);
MORVANE_VALUE(PF_OutFlag_RESERVED8, 0x4000);
MORVANE_VALUE(PF_OutFlag_CUSTOM_UI, 0x8000);
MORVANE_VALUE(PF_OutFlag_RESERVED7, 0x00010000);
MORVANE_VALUE(PF_OutFlag_REFRESH_UI, 0x00020000);
MORVANE_VALUE(PF_OutFlag_NOP_RENDER, 0x00040000);
MORVANE_VALUE(PF_OutFlag_I_USE_SHUTTER_ANGLE, 0x00080000);
MORVANE_VALUE(PF_OutFlag_I_USE_AUDIO, 0x00100000);
MORVANE_VALUE(PF_OutFlag_I_AM_OBSOLETE, 0x00200000);
MORVANE_VALUE(PF_OutFlag_FORCE_RERENDER, 0x00400000);
MORVANE_VALUE(PF_OutFlag_PiPL_OVERRIDES_OUTDATA_OUTFLAGS, 0x00800000);
MORVANE_VALUE(PF_OutFlag_I_HAVE_EXTERNAL_DEPENDENCIES, 0x01000000);
MORVANE_VALUE(PF_OutFlag_DEEP_COLOR_AWARE, 0x02000000);
MORVANE_VALUE(PF_OutFlag_SEND_UPDATE_PARAMS_UI, 0x04000000);
MORVANE_VALUE(PF_OutFlag_AUDIO_FLOAT_ONLY, 0x08000000);
MORVANE_VALUE(PF_OutFlag_AUDIO_IIR, 0x10000000);
MORVANE_VALUE(PF_OutFlag_I_SYNTHESIZE_AUDIO, 0x20000000);
MORVANE_VALUE(PF_OutFlag_AUDIO_EFFECT_TOO, 0x40000000);
// The highest of the 32 bits. Read as a signed number it is negative, which is why MORVANE_VALUE
// casts to unsigned before it compares. It also uses up the last free place in this set.
MORVANE_VALUE(PF_OutFlag_AUDIO_EFFECT_ONLY, 0x80000000);
// The second set of flags goes into out_flags2 and uses the same bit values again with other
// meanings. 0x2 here asks for the 3D camera and in the first set for wide time input, so a flag in
// the wrong field is accepted without a sign.
MORVANE_VALUE(PF_OutFlag2_NONE, 0x0);
MORVANE_VALUE(PF_OutFlag2_SUPPORTS_QUERY_DYNAMIC_FLAGS, 0x1);
MORVANE_VALUE(PF_OutFlag2_I_USE_3D_CAMERA, 0x2);
MORVANE_VALUE(PF_OutFlag2_I_USE_3D_LIGHTS, 0x4);
MORVANE_VALUE(PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG, 0x8);
MORVANE_VALUE(PF_OutFlag2_I_AM_THREADSAFE, 0x10);
MORVANE_VALUE(PF_OutFlag2_CAN_COMBINE_WITH_DESTINATION, 0x20);
MORVANE_VALUE(PF_OutFlag2_DOESNT_NEED_EMPTY_PIXELS, 0x40);
MORVANE_VALUE(PF_OutFlag2_REVEALS_ZERO_ALPHA, 0x80);
MORVANE_VALUE(PF_OutFlag2_PRESERVES_FULLY_OPAQUE_PIXELS, 0x100);
// The values go from 0x100 straight to 0x400, so the position in the list does not give the bit.
// Smart rendering with float color, 0x400 and 0x1000, combines to 0x1400.
MORVANE_VALUE(PF_OutFlag2_SUPPORTS_SMART_RENDER, 0x400);
MORVANE_VALUE(PF_OutFlag2_RESERVED9, 0x800);
MORVANE_VALUE(PF_OutFlag2_FLOAT_COLOR_AWARE, 0x1000);
MORVANE_VALUE(PF_OutFlag2_I_USE_COLORSPACE_ENUMERATION, 0x2000);
MORVANE_VALUE(PF_OutFlag2_I_AM_DEPRECATED, 0x4000);
MORVANE_VALUE(PF_OutFlag2_PPRO_DO_NOT_CLONE_SEQUENCE_DATA_FOR_RENDER, 0x8000);
MORVANE_VALUE(PF_OutFlag2_RESERVED10, 0x00010000);
MORVANE_VALUE(PF_OutFlag2_AUTOMATIC_WIDE_TIME_INPUT, 0x00020000);
MORVANE_VALUE(PF_OutFlag2_I_USE_TIMECODE, 0x00040000);
MORVANE_VALUE(PF_OutFlag2_DEPENDS_ON_UNREFERENCED_MASKS, 0x00080000);
MORVANE_VALUE(PF_OutFlag2_OUTPUT_IS_WATERMARKED, 0x00100000);
MORVANE_VALUE(PF_OutFlag2_I_MIX_GUID_DEPENDENCIES, 0x00200000);
// A thread flag apart from PF_OutFlag2_I_AM_THREADSAFE at 0x10. Setting one does not set the
// other.
MORVANE_VALUE(PF_OutFlag2_AE13_5_THREADSAFE, 0x00400000);
MORVANE_VALUE(PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA, 0x00800000);
MORVANE_VALUE(PF_OutFlag2_CUSTOM_UI_ASYNC_MANAGER, 0x01000000);
MORVANE_VALUE(PF_OutFlag2_SUPPORTS_GPU_RENDER_F32, 0x02000000);
MORVANE_VALUE(PF_OutFlag2_RESERVED12, 0x04000000);
MORVANE_VALUE(PF_OutFlag2_SUPPORTS_THREADED_RENDERING, 0x08000000);
MORVANE_VALUE(PF_OutFlag2_MUTABLE_RENDER_SEQUENCE_DATA_SLOWER, 0x10000000);
MORVANE_VALUE(PF_InFlag_NONE, 0x0);
MORVANE_VALUE(PF_InFlag_PROJECT_IS_RENDER_ONLY, 0x1);
MORVANE_VALUE(PF_ParamFlag_RESERVED1, 0x1);
MORVANE_VALUE(PF_ParamFlag_CANNOT_TIME_VARY, 0x2);
MORVANE_VALUE(PF_ParamFlag_CANNOT_INTERP, 0x4);
MORVANE_VALUE(PF_ParamFlag_RESERVED2, 0x8);
MORVANE_VALUE(PF_ParamFlag_RESERVED3, 0x10);
MORVANE_VALUE(PF_ParamFlag_COLLAPSE_TWIRLY, 0x20);
MORVANE_VALUE(PF_ParamFlag_SUPERVISE, 0x40);
// Shares the bit 0x20 with PF_ParamFlag_COLLAPSE_TWIRLY. They are two names for one flag, and no
// test of the flags can tell which name was used.
MORVANE_VALUE(PF_ParamFlag_START_COLLAPSED, 0x20);
MORVANE_VALUE(PF_ParamFlag_USE_VALUE_FOR_OLD_PROJECTS, 0x80);
// Shares the bit 0x80 with the flag for old projects. What the bit means depends on the kind of
// parameter, so param_type has to be known when it is read.
MORVANE_VALUE(PF_ParamFlag_LAYER_PARAM_IS_TRACKMATTE, 0x80);
MORVANE_VALUE(PF_ParamFlag_EXCLUDE_FROM_HAVE_INPUTS_CHANGED, 0x100);
MORVANE_VALUE(PF_ParamFlag_SKIP_REVEAL_WHEN_UNHIDDEN, 0x200);
// These flags go into ui_flags, not into flags, and begin again at bit 0. PF_PUI_DISABLED has the
// same value 0x20 as PF_ParamFlag_START_COLLAPSED.
MORVANE_VALUE(PF_PUI_NONE, 0x0);
MORVANE_VALUE(PF_PUI_TOPIC, 0x1);
MORVANE_VALUE(PF_PUI_CONTROL, 0x2);
MORVANE_VALUE(PF_PUI_STD_CONTROL_ONLY, 0x4);
MORVANE_VALUE(PF_PUI_NO_ECW_UI, 0x8);
MORVANE_VALUE(PF_PUI_ECW_SEPARATOR, 0x10);
MORVANE_VALUE(PF_PUI_DISABLED, 0x20);
MORVANE_VALUE(PF_PUI_DONT_ERASE_TOPIC, 0x40);
MORVANE_VALUE(PF_PUI_DONT_ERASE_CONTROL, 0x80);
MORVANE_VALUE(PF_PUI_RADIO_BUTTON, 0x100);
MORVANE_VALUE(PF_PUI_INVISIBLE, 0x200);
// The value is -1, written as the 32 bits that are stored. A parameter type is therefore a signed
// number, and an index into a table needs a check for it.
MORVANE_VALUE(PF_Param_RESERVED, 0xFFFFFFFF);
// From here the values are plain numbers, not bits, and must not be combined. They say which arm
// of the parameter union is in use.
MORVANE_VALUE(PF_Param_LAYER, 0x0);
MORVANE_VALUE(PF_Param_SLIDER, 0x1);
MORVANE_VALUE(PF_Param_FIX_SLIDER, 0x2);
MORVANE_VALUE(PF_Param_ANGLE, 0x3);
MORVANE_VALUE(PF_Param_CHECKBOX, 0x4);
MORVANE_VALUE(PF_Param_COLOR, 0x5);
MORVANE_VALUE(PF_Param_POINT, 0x6);
MORVANE_VALUE(PF_Param_POPUP, 0x7);
MORVANE_VALUE(PF_Param_CUSTOM, 0x8);
MORVANE_VALUE(PF_Param_NO_DATA, 0x9);
MORVANE_VALUE(PF_Param_FLOAT_SLIDER, 0xA);
MORVANE_VALUE(PF_Param_ARBITRARY_DATA, 0xB);
MORVANE_VALUE(PF_Param_PATH, 0xC);
// A group has a start and an end entry, each a parameter type of its own. Both take a place in the
// parameter list and therefore count when indices are worked out.
MORVANE_VALUE(PF_Param_GROUP_START, 0xD);
MORVANE_VALUE(PF_Param_GROUP_END, 0xE);
MORVANE_VALUE(PF_Param_BUTTON, 0xF);
MORVANE_VALUE(PF_Param_RESERVED2, 0x10);
MORVANE_VALUE(PF_Param_RESERVED3, 0x11);
// Two reserved numbers lie between the button at 0xF and the 3D point, which brings it to 0x12,
// that is 18.
MORVANE_VALUE(PF_Param_POINT_3D, 0x12);
MORVANE_VALUE(PF_ValueDisplayFlag_NONE, 0x0);
// Display flags are bits in a 16-bit field. PERCENT and PIXEL are 1 and 2, so they are separate
// bits and not steps of one setting.
MORVANE_VALUE(PF_ValueDisplayFlag_PERCENT, 0x1);
MORVANE_VALUE(PF_ValueDisplayFlag_PIXEL, 0x2);
MORVANE_VALUE(PF_ValueDisplayFlag_RESERVED1, 0x4);
MORVANE_VALUE(PF_ValueDisplayFlag_REVERSE, 0x8);
MORVANE_VALUE(PF_FSliderFlag_NONE, 0x0);
MORVANE_VALUE(PF_FSliderFlag_WANT_PHASE, 0x1);
// -1 makes a layer parameter start with the layer the effect is applied to, and 0 with no layer.
// The two are easily confused, since 0 looks like a first index.
MORVANE_VALUE(PF_LayerDefault_MYSELF, 0xFFFFFFFF);
MORVANE_VALUE(PF_LayerDefault_NONE, 0x0);
MORVANE_VALUE(PF_ChangeFlag_NONE, 0x0);
// A change flag tells the host that the parameter record was altered. Changing the value without
// setting this bit leaves the host with no sign of the change.
MORVANE_VALUE(PF_ChangeFlag_CHANGED_VALUE, 0x1);
MORVANE_VALUE(PF_ChangeFlag_RESERVED, 0x2);
MORVANE_VALUE(PF_ChangeFlag_SET_TO_VARY, 0x4);
MORVANE_VALUE(PF_ChangeFlag_SET_TO_CONSTANT, 0x8);
// The bit that marks a 16-bit world is 0x1 here, while the flag that requests one from new_world
// is 0x2. In the world flags 0x2 means writeable, so the two sets cannot be exchanged.
MORVANE_VALUE(PF_WorldFlag_DEEP, 0x1);
MORVANE_VALUE(PF_WorldFlag_WRITEABLE, 0x2);
MORVANE_VALUE(PF_WorldFlag_RESERVED0, 0x01000000);
MORVANE_VALUE(PF_WorldFlag_RESERVED1, 0x02000000);
MORVANE_VALUE(PF_WorldFlag_RESERVED2, 0x04000000);
MORVANE_VALUE(PF_WorldFlag_RESERVED3, 0x08000000);
MORVANE_VALUE(PF_WorldFlag_RESERVED4, 0x10000000);
MORVANE_VALUE(PF_WorldFlag_RESERVED5, 0x20000000);
MORVANE_VALUE(PF_WorldFlag_RESERVED6, 0x40000000);
// The top bit, with the same sign question as in the output flags: as a signed number it is
// negative, and the comparison is made on unsigned values.
MORVANE_VALUE(PF_WorldFlag_RESERVED, 0x80000000);
MORVANE_VALUE(PF_MF_Alpha_PREMUL, 0x0);
MORVANE_VALUE(PF_MF_Alpha_STRAIGHT, 0x1);
MORVANE_VALUE(PF_Stage_DEVELOP, 0x0);
MORVANE_VALUE(PF_Stage_ALPHA, 0x1);
MORVANE_VALUE(PF_Stage_BETA, 0x2);
MORVANE_VALUE(PF_Stage_RELEASE, 0x3);
// The value is -1, below PF_Quality_LO. A test such as quality less than PF_Quality_HI therefore
// includes it together with the low quality.
MORVANE_VALUE(PF_Quality_DRAWING_AUDIO, 0xFFFFFFFF);
MORVANE_VALUE(PF_Quality_LO, 0x0);
MORVANE_VALUE(PF_Quality_HI, 0x1);
// A whole frame is 0, so a plain truth test on the field is enough to find out whether single
// fields are rendered.
MORVANE_VALUE(PF_Field_FRAME, 0x0);
MORVANE_VALUE(PF_Field_UPPER, 0x1);
MORVANE_VALUE(PF_Field_LOWER, 0x2);
MORVANE_VALUE(PF_ChannelMask_ALPHA, 0x1);
MORVANE_VALUE(PF_ChannelMask_RED, 0x2);
MORVANE_VALUE(PF_ChannelMask_GREEN, 0x4);
MORVANE_VALUE(PF_ChannelMask_BLUE, 0x8);
// The four channel bits together: 1, 2, 4 and 8 add up to 0xF. Alpha is the lowest bit, in keeping
// with its first place in the pixel.
MORVANE_VALUE(PF_ChannelMask_ARGB, 0xF);
MORVANE_VALUE(PF_GPU_Framework_NONE, 0x0);
MORVANE_VALUE(PF_GPU_Framework_OPENCL, 0x1);
MORVANE_VALUE(PF_GPU_Framework_METAL, 0x2);
// Plain numbers, not bits: CUDA is 3 and is not the sum of OpenCL and Metal. Compare for equality
// instead of masking.
MORVANE_VALUE(PF_GPU_Framework_CUDA, 0x3);
// Two bytes hold these flags in PF_PreRenderOutput. The bits are separate, so an effect may set
// both the extra pixels and the GPU flag, which gives 3.
MORVANE_VALUE(PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS, 0x1);
MORVANE_VALUE(PF_RenderOutputFlag_GPU_RENDER_POSSIBLE, 0x2);
MORVANE_VALUE(PF_RenderOutputFlag_RESERVED1, 0x4);
MORVANE_VALUE(PF_NewWorldFlag_NONE, 0x0);
MORVANE_VALUE(PF_NewWorldFlag_CLEAR_PIXELS, 0x1);
// Together with CLEAR_PIXELS this gives 3, a cleared 16-bit world. The matching state in the
// finished world is PF_WorldFlag_DEEP, which has another value.
MORVANE_VALUE(PF_NewWorldFlag_DEEP_PIXELS, 0x2);
MORVANE_VALUE(PF_NewWorldFlag_RESERVED0, 0x4);
MORVANE_VALUE(PF_NewWorldFlag_RESERVED1, 0x8);
// The channel types are four characters packed with the first one highest. 0x44505448 reads D, P,
// T, H from the top byte down.
MORVANE_VALUE(PF_ChannelType_DEPTH, 0x44505448);
MORVANE_VALUE(PF_ChannelType_DEPTHAA, 0x44504141);
MORVANE_VALUE(PF_ChannelType_NORMALS, 0x4E524D4C);
MORVANE_VALUE(PF_ChannelType_OBJECTID, 0x4F424944);
MORVANE_VALUE(PF_ChannelType_MOTIONVECTOR, 0x4D545652);
MORVANE_VALUE(PF_ChannelType_BK_COLOR, 0x424B4352);
MORVANE_VALUE(PF_ChannelType_TEXTURE, 0x54455852);
MORVANE_VALUE(PF_ChannelType_COVERAGE, 0x434F5652);
MORVANE_VALUE(PF_ChannelType_NODE, 0x4E4F4445);
MORVANE_VALUE(PF_ChannelType_MATERIAL, 0x4D415452);
MORVANE_VALUE(PF_ChannelType_UNCLAMPED, 0x554E4350);
MORVANE_VALUE(PF_ChannelType_UNKNOWN, 0x554E4B4E);
// Data types are packed in the same way, and in this one the last character is a digit: 0x34 is
// the character 4, and a float has four bytes. The double ends in 0x38, the character 8.
MORVANE_VALUE(PF_DataType_FLOAT, 0x464C5434);
MORVANE_VALUE(PF_DataType_DOUBLE, 0x44424C38);
MORVANE_VALUE(PF_DataType_LONG, 0x4C4F4E34);
MORVANE_VALUE(PF_DataType_SHORT, 0x53485432);
MORVANE_VALUE(PF_DataType_FIXED_16_16, 0x46495834);
MORVANE_VALUE(PF_DataType_CHAR, 0x43485231);
MORVANE_VALUE(PF_DataType_U_BYTE, 0x55425431);
MORVANE_VALUE(PF_DataType_U_SHORT, 0x55535432);
MORVANE_VALUE(PF_DataType_U_FIXED_16_16, 0x55465834);
// The last byte is 0x20, a space, because the name has three letters. Comparing with a text of
// three characters would not match.
MORVANE_VALUE(PF_DataType_RGB, 0x52424720);
// Here the first letter is in the lowest byte, the reverse of the channel types above. 0x62677261
// lies in little-endian memory as 61, 72, 67, 62, which are the letters a, r, g, b.
MORVANE_VALUE(PF_PixelFormat_ARGB32, 0x62677261);
MORVANE_VALUE(PF_PixelFormat_ARGB64, 0x36316561);
MORVANE_VALUE(PF_PixelFormat_ARGB128, 0x32336561);
MORVANE_VALUE(PF_PixelFormat_GPU_BGRA128, 0x41444340);
MORVANE_VALUE(PF_PixelFormat_RESERVED, 0x61444340);
// The four letters of the ARGB format in the opposite order. The two 8-bit formats have equal
// pixel sizes, so a mix-up would show as exchanged channels and not as a crash.
MORVANE_VALUE(PF_PixelFormat_BGRA32, 0x61726762);
MORVANE_VALUE(PF_PixelFormat_VUYA32, 0x61797576);
MORVANE_VALUE(PF_PixelFormat_NTSCDV25, 0x326E7664);
MORVANE_VALUE(PF_PixelFormat_PALDV25, 0x32707664);
MORVANE_VALUE(PF_PixelFormat_INVALID, 0x66646162);
MORVANE_VALUE(PF_PixelFormat_FORCE_LONG_INT, 0xFFFFFFFF);
// The same number as PF_PixelFormat_BGRA32, so the 8-bit formats of the two lists can be compared
// directly. This does not hold for the deeper ones: the 16-bit ARGB here is 0x62677241, while
// PF_PixelFormat_ARGB64 is 0x36316561.
MORVANE_VALUE(PrPixelFormat_BGRA_4444_8u, 0x61726762);
MORVANE_VALUE(PrPixelFormat_VUYA_4444_8u, 0x61797576);
MORVANE_VALUE(PrPixelFormat_ARGB_4444_8u, 0x62677261);
// The 8-bit, 16-bit and float versions of a format differ in letter case alone: 0x61726762,
// 0x61726742 and 0x61724742. Each step clears the bit 0x20 in one more byte, so a comparison that
// ignores case would take them for one format.
MORVANE_VALUE(PrPixelFormat_BGRA_4444_16u, 0x61726742);
MORVANE_VALUE(PrPixelFormat_VUYA_4444_16u, 0x61797556);
MORVANE_VALUE(PrPixelFormat_ARGB_4444_16u, 0x62677241);
MORVANE_VALUE(PrPixelFormat_BGRA_4444_32f, 0x61724742);
MORVANE_VALUE(PrPixelFormat_VUYA_4444_32f, 0x61795556);
MORVANE_VALUE(PrPixelFormat_ARGB_4444_32f, 0x62675241);
// Shares its value with PF_PixelFormat_INVALID, so one check covers both lists. PrPixelFormat_Any
// after it is 0, which means that a variable cleared to zero does not count as invalid.
MORVANE_VALUE(PrPixelFormat_Invalid, 0x66646162);
MORVANE_VALUE(PrPixelFormat_Any, 0x0);
MORVANE_VALUE(AEGP_ProjBitDepth_8, 0x0);
// The depths are numbered 0, 1 and 2 and are not counts of bits. Comparing the answer of
// AEGP_GetProjectBitDepth with 16 or 32 would never match.
MORVANE_VALUE(AEGP_ProjBitDepth_16, 0x1);
MORVANE_VALUE(AEGP_ProjBitDepth_32, 0x2);
// The number of valid depths, to be used as an upper bound: a depth is valid when it is below 3.
MORVANE_VALUE(AEGP_ProjBitDepth_NUM_VALID_DEPTHS, 0x3);
MORVANE_VALUE(kASNoError, 0x0);
// The kAS names repeat values of the kSP names below: 0x21494D50 is also kSPUnimplementedError.
// They are aliases, so a switch with both as cases would not compile.
MORVANE_VALUE(kASUnimplementedError, 0x21494D50);
MORVANE_VALUE(kASUserCanceledError, 0x73746F70);
MORVANE_VALUE(kSPNoError, 0x0);
MORVANE_VALUE(kSPUnimplementedError, 0x21494D50);
MORVANE_VALUE(kSPUserCanceledError, 0x73746F70);
MORVANE_VALUE(kSPOperationInterrupted, 0x696E7472);
// The characters of this code are f, b, a, r. The name function is expected to answer a
// descriptive text for it and not the name of this constant.
MORVANE_VALUE(kSPLogicError, 0x66626172);
MORVANE_VALUE(kSPCantAcquirePluginError, 0x21416371);
MORVANE_VALUE(kSPCantReleasePluginError, 0x2152656C);
MORVANE_VALUE(kSPPluginAlreadyReleasedError, 0x416C526C);
MORVANE_VALUE(kSPAdapterAlreadyExistsError, 0x41644578);
MORVANE_VALUE(kSPBadAdapterListIteratorError, 0x4264414C);
// The code the suite holder reports when it is given no basic suite. Its characters are P, a, r,
// m.
MORVANE_VALUE(kSPBadParameterError, 0x5061726D);
MORVANE_VALUE(kSPCantChangeBlockDebugNowError, 0x214E6F77);
MORVANE_VALUE(kSPBlockDebugNotEnabledError, 0x214E626C);
MORVANE_VALUE(kSPBlockSizeOutOfRangeError, 0x426B5267);
MORVANE_VALUE(kSPPluginCachesFlushResponse, 0x70466C73);
MORVANE_VALUE(kSPTroubleAddingFilesError, 0x54416464);
MORVANE_VALUE(kSPBadFileListIteratorError, 0x42464974);
MORVANE_VALUE(kSPTroubleInitializingError, 0x54496E69);
MORVANE_VALUE(kHostCanceledStartupPluginsError, 0x48215374);
MORVANE_VALUE(kSPNotASweetPeaPluginError, 0x4E535050);
MORVANE_VALUE(kSPAlreadyInSPCallerError, 0x41495343);
MORVANE_VALUE(kSPUnknownAdapterError, 0x3F416470);
MORVANE_VALUE(kSPBadPluginListIteratorError, 0x50694C49);
MORVANE_VALUE(kSPBadPluginHost, 0x50694830);
MORVANE_VALUE(kSPCantAddHostPluginError, 0x4164486F);
MORVANE_VALUE(kSPPluginNotFound, 0x50214664);
MORVANE_VALUE(kSPCorruptPiPLError, 0x4350504C);
MORVANE_VALUE(kSPBadPropertyListIteratorError, 0x42507249);
// The code behind the missing-suite test: S, !, F, d. The plug-in code at 0x50214664 differs in
// the first character alone, P instead of S, so a match on the ending would confuse them.
MORVANE_VALUE(kSPSuiteNotFoundError, 0x53214664);
MORVANE_VALUE(kSPSuiteAlreadyExistsError, 0x53457869);
MORVANE_VALUE(kSPSuiteAlreadyReleasedError, 0x5352656C);
MORVANE_VALUE(kSPBadSuiteListIteratorError, 0x534C4974);
MORVANE_VALUE(kSPBadSuiteInternalVersionError, 0x53495673);
// The limits count characters without the terminator. 0x1F is 31, and the arrays in the records
// have 32 bytes, so a copy may take 31 characters and must then add the zero.
MORVANE_VALUE(PF_MAX_EFFECT_NAME_LEN, 0x1F);
MORVANE_VALUE(PF_MAX_EFFECT_CATEGORY_NAME_LEN, 0x1F);
MORVANE_VALUE(PF_MAX_EFFECT_PARAM_NAME_LEN, 0x1F);
MORVANE_VALUE(PF_MAX_PARAM_DESCRIPTION_LEN, 0x1F);
MORVANE_VALUE(PF_MAX_PARAM_VALUE_LEN, 0x1F);
// 255 characters, one less than the 256 bytes of return_msg in PF_OutData.
MORVANE_VALUE(PF_MAX_EFFECT_MSG_LEN, 0xFF);
// 30000 pixels. A float pixel has 16 bytes, so the longest row takes 480000 bytes, and a full
// square of them, 14.4 billion bytes, does not fit in a 32-bit size.
MORVANE_VALUE(PF_MAX_WORLD_WIDTH, 0x7530);
MORVANE_VALUE(PF_MAX_WORLD_HEIGHT, 0x7530);
MORVANE_VALUE(PF_MAX_CHAN8, 0xFF);
// 128 is the rounded half of 255, so twice this value is 256 and exceeds the maximum by one. In 16
// bits the half is exact.
MORVANE_VALUE(PF_HALF_CHAN8, 0x80);
// The top value is 32768 and not 65535. As a power of two it allows scaling by a shift of 15:
// 32768 times 16384, shifted right by 15, is 16384. Converting from full-range 16-bit data needs a
// change of scale, not a plain copy.
MORVANE_VALUE(PF_MAX_CHAN16, 0x8000);
MORVANE_VALUE(PF_HALF_CHAN16, 0x4000);
// 63 characters, which with the terminator fill the 64 bytes of the name in PF_ChannelDesc.
MORVANE_VALUE(PF_CHANNEL_NAME_LEN, 0x3F);
MORVANE_VALUE(PF_TimeDisplay_24, 0x1);
MORVANE_VALUE(PF_TimeDisplay_25, 0x2);
// Drop-frame and non-drop counting are separate values, as they are for 60 frames. The numbers are
// a list, so the frame rate cannot be computed from them.
MORVANE_VALUE(PF_TimeDisplay_30Drop, 0x3);
MORVANE_VALUE(PF_TimeDisplay_30NonDrop, 0x4);
MORVANE_VALUE(PF_TimeDisplay_50, 0x5);
MORVANE_VALUE(PF_TimeDisplay_60Drop, 0x6);
MORVANE_VALUE(PF_TimeDisplay_60NonDrop, 0x7);
MORVANE_VALUE(PF_TimeDisplay_NonStandard, 0x8);
// Both NonStandard and Invalid lie above the known rates, so a table indexed by this value needs a
// check before it is used.
MORVANE_VALUE(PF_TimeDisplay_Invalid, 0x9);
// The version word is put together from bit fields. The build number has nine bits, 0 to 511, at
// the bottom, so the stage starts at bit 9.
MORVANE_VALUE(PF_Vers_BUILD_BITS, 0x1FF);
MORVANE_VALUE(PF_Vers_BUILD_SHIFT, 0x0);
MORVANE_VALUE(PF_Vers_STAGE_BITS, 0x3);
// Two bits for the stage, at 9 and 10. Release is 3 and gives 3 shifted by 9, which is 0x600.
MORVANE_VALUE(PF_Vers_STAGE_SHIFT, 0x9);
MORVANE_VALUE(PF_Vers_BUGFIX_BITS, 0xF);
// Four bits from 11 to 14. A bugfix number of 1 adds 0x800, and the largest that fits is 15; 16
// would need a fifth bit.
MORVANE_VALUE(PF_Vers_BUGFIX_SHIFT, 0xB);
MORVANE_VALUE(PF_Vers_SUBVERS_BITS, 0xF);
// Four bits from 15 to 18, so a subversion is at most 15 as well. The subversion 2 adds 0x10000.
MORVANE_VALUE(PF_Vers_SUBVERS_SHIFT, 0xF);
MORVANE_VALUE(PF_Vers_VERS_BITS, 0x7);
// Three bits from 19 to 21 hold the low part of the main version, which reaches up to 7. Version 1
// adds 0x80000.
MORVANE_VALUE(PF_Vers_VERS_SHIFT, 0x13);
MORVANE_VALUE(PF_Vers_VERS_HIGH_BITS, 0xF);
// Four more bits at 26 to 29 hold the high part of the main version. Bits 22 to 25 lie between the
// two parts and belong to neither. Together the seven bits allow versions up to 127.
MORVANE_VALUE(PF_Vers_VERS_HIGH_SHIFT, 0x1A);
// The main version is shifted right by three to get its high part. 13 is 1101 in binary, so 1 goes
// to the high field and 101, which is 5, stays in the low one.
MORVANE_VALUE(PF_Vers_VERS_LOW_SHIFT, 0x3);
MORVANE_VALUE(PF_AE_PLUG_IN_VERSION, 0xD);
// 13 and 28 are the numbers of the plug-in interface, not those of the application. They are what
// the headers state and change with the set of headers used.
MORVANE_VALUE(PF_AE_PLUG_IN_SUBVERS, 0x1C);
MORVANE_VALUE(suiteError_NoError, 0x00000000);
// Failures have the top bit set, so they are negative as signed numbers. This one is -2147483648,
// and counting up from it brings the following ones closer to 0.
MORVANE_VALUE(suiteError_Fail, 0x80000000);
MORVANE_VALUE(suiteError_InvalidParms, 0x80000001);
MORVANE_VALUE(suiteError_OutOfMemory, 0x80000002);
MORVANE_VALUE(suiteError_InvalidCall, 0x80000003);
MORVANE_VALUE(suiteError_NotImplemented, 0x80000004);
MORVANE_VALUE(suiteError_IDNotValid, 0x80000005);
// No top bit: a pending render is a state and not a failure. A test for a value other than 0 would
// treat it as an error, while a test for a negative value would not. The upper 16 bits, here 1,
// name the group.
MORVANE_VALUE(suiteError_RenderPending, 0x00010000);
MORVANE_VALUE(suiteError_RenderedFrameNotFound, 0x00010001);
MORVANE_VALUE(suiteError_RenderedFrameCanceled, 0x00010002);
// The same group as the render states above, now with the top bit set. State and failure may share
// the lower digits: 0x00010000 and 0x80010000 differ in that bit alone.
MORVANE_VALUE(suiteError_RenderInvalidPixelFormat, 0x80010000);
MORVANE_VALUE(suiteError_RenderCompletionProcNotSet, 0x80010001);
MORVANE_VALUE(suiteError_TimeRoundedAudioRate, 0x00020000);
// The compiler states begin at 1, not at 0, and 0x00030003 is not in the list. The numbers
// therefore cannot be produced by counting.
MORVANE_VALUE(suiteError_CompilerCompileAbort, 0x00030001);
MORVANE_VALUE(suiteError_CompilerCompileDone, 0x00030002);
MORVANE_VALUE(suiteError_CompilerOutputFormatAccept, 0x00030004);
MORVANE_VALUE(suiteError_CompilerOutputFormatDecline, 0x00030005);
MORVANE_VALUE(suiteError_CompilerRebuildCutList, 0x00030006);
MORVANE_VALUE(suiteError_CompilerIterateCompiler, 0x00030007);
MORVANE_VALUE(suiteError_CompilerIterateCompilerDone, 0x00030008);
MORVANE_VALUE(suiteError_CompilerInternalErrorSilent, 0x00030009);
MORVANE_VALUE(suiteError_CompilerIterateCompilerCacheable, 0x0003000A);
// Failures of the compiler group, counted from 0 on their own. 0x80030001 is an internal error
// while the state 0x00030001 is an abort, so the top bit must not be masked off.
MORVANE_VALUE(suiteError_CompilerBadFormatIndex, 0x80030000);
MORVANE_VALUE(suiteError_CompilerInternalError, 0x80030001);
MORVANE_VALUE(suiteError_CompilerOutOfDiskSpace, 0x80030002);
MORVANE_VALUE(suiteError_CompilerBufferFull, 0x80030003);
MORVANE_VALUE(suiteError_CompilerErrOther, 0x80030004);
MORVANE_VALUE(suiteError_CompilerErrMemory, 0x80030005);
MORVANE_VALUE(suiteError_CompilerErrFileNotFound, 0x80030006);
MORVANE_VALUE(suiteError_CompilerErrTooManyOpenFiles, 0x80030007);
MORVANE_VALUE(suiteError_CompilerErrPermErr, 0x80030008);
MORVANE_VALUE(suiteError_CompilerErrOpenErr, 0x80030009);
MORVANE_VALUE(suiteError_CompilerErrInvalidDrive, 0x8003000A);
MORVANE_VALUE(suiteError_CompilerErrDupFile, 0x8003000B);
MORVANE_VALUE(suiteError_CompilerErrIo, 0x8003000C);
MORVANE_VALUE(suiteError_CompilerErrInUse, 0x8003000D);
MORVANE_VALUE(suiteError_CompilerErrCodecBadInput, 0x8003000E);
// The two exporter errors belong to the compiler group by their number, 0x8003, although their
// names say otherwise.
MORVANE_VALUE(suiteError_ExporterSuspended, 0x8003000F);
MORVANE_VALUE(suiteError_ExporterNoMoreFrames, 0x80030010);
MORVANE_VALUE(suiteError_FileBufferTooSmall, 0x80040000);
MORVANE_VALUE(suiteError_FileNotImportableFileType, 0x80040001);
MORVANE_VALUE(suiteError_LegacyInvalidVideoRate, 0x80050000);
MORVANE_VALUE(suiteError_PlayModuleAudioInitFailure, 0x80060000);
MORVANE_VALUE(suiteError_PlayModuleAudioIllegalPlaySetting, 0x80060001);
MORVANE_VALUE(suiteError_PlayModuleAudioNotInitialized, 0x80060002);
MORVANE_VALUE(suiteError_PlayModuleAudioNotStarted, 0x80060003);
MORVANE_VALUE(suiteError_PlayModuleAudioIllegalAction, 0x80060004);
// A group with a single member. The group number 7 is in the upper half and the lower half is 0,
// as for the first member of the other failure groups.
MORVANE_VALUE(suiteError_PlayModuleDeviceControlSuiteIllegalCallSequence, 0x80070000);
MORVANE_VALUE(suiteError_MediaAcceleratorSuitePathNotFound, 0x80080000);
MORVANE_VALUE(suiteError_MediaAcceleratorSuiteRegisterFailure, 0x80080001);
MORVANE_VALUE(suiteError_RepositoryReadFailed, 0x80090000);
MORVANE_VALUE(suiteError_RepositoryWriteFailed, 0x80090001);
MORVANE_VALUE(suiteError_NotActivated, 0x80090002);
MORVANE_VALUE(suiteError_DataNotPresent, 0x80090003);
MORVANE_VALUE(suiteError_ServerCommunicationFailed, 0x80090004);
MORVANE_VALUE(suiteError_Internal, 0x80090005);
MORVANE_VALUE(suiteError_StringNotFound, 0x800A0000);
MORVANE_VALUE(suiteError_StringBufferTooSmall, 0x800A0001);
MORVANE_VALUE(suiteError_NoKeyframeAfterInTime, 0x800B0000);
// Group 12 without the top bit, so running out of data is reported as a state. The groups before
// and after it, 11 and 13, are failures.
MORVANE_VALUE(suiteError_NoMoreData, 0x000C0000);
MORVANE_VALUE(suiteError_InstanceDestroyed, 0x800D0000);
// The value is -148 seen as 32 unsigned bits: 0x100000000 minus 0x94 is 0xFFFFFF6C. It is an
// ordinary small number among codes that are otherwise packed characters.
MORVANE_VALUE(kSPOutOfMemoryError, 0xFFFFFF6C);
// Codes for the host applications, packed with the first character highest like the basic suite
// errors. This one reads F, X, T, C.
MORVANE_VALUE(kAppAfterEffects, 0x46585443);
MORVANE_VALUE(kAppPremierePro, 0x5050726F);
MORVANE_VALUE(kAppPremiereElements, 0x5072456C);
// Ends in 0x20, a space, because the short name has three letters. A comparison with three
// characters would fail.
MORVANE_VALUE(kAppMediaEncoder, 0x414D4520);
MORVANE_VALUE(kAppPrelude, 0x50524C44);
MORVANE_VALUE(kAppAudition, 0x41644175);
MORVANE_VALUE(kAppCharacterAnimator, 0x416E6D6C);
// Shares 0 with suiteError_NoError, so success needs one comparison for both families.
MORVANE_VALUE(malNoError, 0);
// These are small positive numbers and do not collide with the suite errors, whose values other
// than 0 have something in their upper 16 bits. Both families can thus be looked up in one table.
MORVANE_VALUE(malUnknownError, 99);
MORVANE_VALUE(malSupports7, 100);
MORVANE_VALUE(malSupports8, 101);
MORVANE_VALUE(malSupportsPerInstancePrefs, 102);

// Suites are acquired by name: one character off and the host has no such suite.
constexpr bool same_text(const char* a, const char* b) { return *a == *b && (*a == '\0' || same_text(a + 1, b + 1)); }
// The comparison runs through the characters while compiling. Comparing the two pointers would
// compare addresses and say nothing about the text. Letter case and each space count.
static_assert(same_text(kPFWorldSuite, "PF World Suite"));
static_assert(same_text(kPFPixelFormatSuite, "PF Pixel Format Suite"));
static_assert(same_text(kAEGPProjSuite, "AEGP Proj Suite"));
static_assert(same_text(kPFHandleSuite, "PF Handle Suite"));
// The text has AE in it, although the constant's name does not show it, and the 1 of the name does
// not appear in the text. The version is passed to the host separately.
static_assert(same_text(kPFChannelSuite1, "PF AE Channel Suite"));
static_assert(same_text(kPFUtilitySuite, "PF Utility Suite"));
static_assert(same_text(kPrSDKAppInfoSuite, "MediaCore App Info Suite"));
static_assert(same_text(kPFParamUtilsSuite, "PF Param Utils Suite"));
// The text has one space, after PF, where the parameter suite above has spaces between its words.
// A name built by analogy would not be found.
static_assert(same_text(kPFColorParamSuite, "PF ColorParamSuite"));

// The version word of 1.2.1, release stage, build 0.
static_assert(PF_VERSION(1, 2, 1, PF_Stage_RELEASE, 0) == 0x90E00);
// Its high bits: version 13 puts 1 in bits 26 to 29 and 5 in bits 19 to 21.
static_assert(PF_VERSION(13, 0, 0, PF_Stage_DEVELOP, 0) == ((1u << 26) | (5u << 19)));

#undef MORVANE_FIELD
#undef MORVANE_TYPE
#undef MORVANE_VALUE

}  // namespace
