/*
 * Answers host commands through one entry point, which first looks for a test's handler and
 * otherwise uses the built-in one. Global setup declares flags and, for Premiere, pixel formats;
 * parameter setup then registers seven controls in slot order. The plain render path gets its two
 * worlds from the host directly, while the smart path checks layers out in pre-render and fetches
 * their pixels in a later command. Both paths end in the same scaling loop, which reads the gain
 * control. The handler map is shared state that outlives a single test, so entries stay in force
 * until they are removed.
 */
#pragma once

// A small effect written straight against the host declarations, with no project
// code: it registers a few controls, copies its input to its output on both render
// paths and tints it by the "gain" control. Tests replace single commands through
// `fake::overrides` to commit faults on purpose.

#include <cstring>
#include <functional>
#include <map>

#include "AE_ChannelSuites.h"
#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectCBSuites.h"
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

namespace fake {

// The four letters as ASCII bytes, highest first: 0x50 is P, 0x72 r, 0x4D M and 0x72 r. A host
// reporting this id gets the Premiere branches in global_setup and component_bytes.
constexpr A_long premiere_appl_id = 0x50724D72;  // 'PrMr'

using Handler = std::function<PF_Err(PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*)>;

// Commands answered by a test's own handler instead of the fake's.
inline std::map<PF_Cmd, Handler>& overrides() {
    // A static inside an inline function is one object for the whole program, so a handler set in
    // one source file is seen by entry wherever it is called.
    static std::map<PF_Cmd, Handler> handlers;
    return handlers;
}

// Slot 0 is the input layer, so the controls start at 1. The order must match the order of the add
// calls in params_setup, because checkouts go by slot. Count_Slots comes out as 8: the input and
// seven controls.
enum Slot { Gain = 1, Tint, Mode, Centre, Turn, Flip, Mask, Count_Slots };

// Returns null if the host does not supply the suite. T must be the struct that belongs to this
// name and version, since the cast is unchecked. A successful call must be paired with
// ReleaseSuite by the caller.
template <class T>
T* acquire(PF_InData* in_data, const char* name, int version) {
    const void* table = nullptr;
    if (in_data->pica_basicP->AcquireSuite(name, version, &table) != kSPNoError) return nullptr;
    return static_cast<T*>(const_cast<void*>(table));
}

// Takes def by value, so the caller's copy keeps its fields. The index -1 appends the control
// after those already added. The id is separate from the slot: gain has id 10 but slot 1. The name
// must fit the fixed array in def.
inline PF_Err add(PF_InData* in_data, PF_ParamDef def, const char* name, A_long id, PF_ParamType type) {
    std::strcpy(def.name, name);
    def.uu.id = id;
    def.param_type = type;
    return PF_ADD_PARAM(in_data, -1, &def);
}

inline PF_Err params_setup(PF_InData* in, PF_OutData* out) {
    PF_ParamDef d{};
    d.u.fs_d.valid_min = 0;
    d.u.fs_d.valid_max = 4;
    d.u.fs_d.slider_max = 2;
    d.u.fs_d.dephault = 1;
    d.u.fs_d.value = 1;
    d.u.fs_d.precision = 2;
    PF_Err err = add(in, d, "gain", 10, PF_Param_FLOAT_SLIDER);
    // The settings share a union, so the definition is zeroed before the next control; otherwise
    // the slider's bytes would be read as part of the colour.
    d = PF_ParamDef{};
    // The components are in the order alpha, red, green, blue, so this is an opaque orange.
    d.u.cd.dephault = PF_Pixel{255, 255, 128, 0};
    d.u.cd.value = d.u.cd.dephault;
    // Keeps the first error and skips the remaining registrations once one has failed.
    err = err ? err : add(in, d, "tint", 11, PF_Param_COLOR);
    d = PF_ParamDef{};
    d.u.pd.num_choices = 3;
    // Popup choices count from 1, so 2 selects "b" from the list "a|b|c".
    d.u.pd.dephault = 2;
    d.u.pd.value = 2;
    d.u.pd.u.namesptr = "a|b|c";
    err = err ? err : add(in, d, "mode", 12, PF_Param_POPUP);
    d = PF_ParamDef{};
    // Fixed point with 16 fractional bits: 50 << 16 is 3276800 and stands for 50.0. The angle
    // below is stored the same way.
    d.u.td.x_dephault = 50 << 16;
    d.u.td.y_dephault = 25 << 16;
    err = err ? err : add(in, d, "centre", 13, PF_Param_POINT);
    d = PF_ParamDef{};
    d.u.ad.dephault = 90 << 16;
    err = err ? err : add(in, d, "turn", 14, PF_Param_ANGLE);
    d = PF_ParamDef{};
    d.u.bd.u.nameptr = "on";
    err = err ? err : add(in, d, "flip", 15, PF_Param_CHECKBOX);
    d = PF_ParamDef{};
    d.u.ld.dephault = PF_LayerDefault_NONE;
    err = err ? err : add(in, d, "mask layer", 16, PF_Param_LAYER);
    // The count includes the input layer in slot 0, which the host adds itself.
    out->num_params = Count_Slots;
    return err;
}

inline PF_Err global_setup(PF_InData* in, PF_OutData* out) {
    out->my_version = PF_VERSION(1, 2, 1, PF_Stage_RELEASE, 0);
    out->out_flags = PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_SEND_UPDATE_PARAMS_UI;
    out->out_flags2 = PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE;
    // The pixel format list is for Premiere alone; other hosts are done once the flags are set.
    if (in->appl_id != premiere_appl_id) return PF_Err_NONE;
    auto* formats = acquire<PF_PixelFormatSuite1>(in, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1);
    if (formats == nullptr) return PF_Err_INVALID_CALLBACK;
    // Clears the list first, so that just the three formats added next remain, from float down to
    // 8 bits.
    formats->ClearSupportedPixelFormats(in->effect_ref);
    formats->AddSupportedPixelFormat(in->effect_ref, PrPixelFormat_BGRA_4444_32f);
    formats->AddSupportedPixelFormat(in->effect_ref, PrPixelFormat_BGRA_4444_16u);
    formats->AddSupportedPixelFormat(in->effect_ref, PrPixelFormat_BGRA_4444_8u);
    in->pica_basicP->ReleaseSuite(kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1);
    auto* utility = acquire<PF_UtilitySuite4>(in, kPFUtilitySuite, kPFUtilitySuiteVersion4);
    if (utility == nullptr) return PF_Err_INVALID_CALLBACK;
    utility->EffectWantsCheckedOutFramesToMatchRenderPixelFormat(in->effect_ref);
    in->pica_basicP->ReleaseSuite(kPFUtilitySuite, kPFUtilitySuiteVersion4);
    return PF_Err_NONE;
}

// Bytes per component of a world, asked the way each host answers it.
inline int component_bytes(PF_InData* in, const PF_EffectWorld* world) {
    if (in->appl_id == premiere_appl_id) {
        auto* suite = acquire<PF_PixelFormatSuite1>(in, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1);
        PrPixelFormat f = PrPixelFormat_Invalid;
        // This suite function takes a non-const world, hence the cast, while the After Effects
        // suite below accepts a const one.
        suite->GetPixelFormat(const_cast<PF_EffectWorld*>(world), &f);
        in->pica_basicP->ReleaseSuite(kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1);
        // A format that is neither the float nor the 16-bit one counts as 1 byte, and that
        // includes the invalid value f starts with.
        return f == PrPixelFormat_BGRA_4444_32f ? 4 : f == PrPixelFormat_BGRA_4444_16u ? 2 : 1;
    }
    auto* suite = acquire<PF_WorldSuite2>(in, kPFWorldSuite, kPFWorldSuiteVersion2);
    PF_PixelFormat f = 0;
    suite->PF_GetPixelFormat(world, &f);
    in->pica_basicP->ReleaseSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
    return f == PF_PixelFormat_ARGB128 ? 4 : f == PF_PixelFormat_ARGB64 ? 2 : 1;
}

// Output = input times gain, component by component; both worlds of one format.
inline PF_Err copy_scaled(PF_InData* in, const PF_EffectWorld* src, PF_EffectWorld* dst) {
    PF_ParamDef gain{};
    PF_Err err = PF_CHECKOUT_PARAM(in, Gain, in->current_time, in->time_step, in->time_scale, &gain);
    if (err) return err;
    // The value is read before the parameter is checked in, because the checked-out data should
    // not be used afterwards.
    double g = gain.u.fs_d.value;
    PF_CHECKIN_PARAM(in, &gain);
    int cb = component_bytes(in, dst);
    for (A_long y = 0; y < dst->height && y < src->height; ++y) {
        // Here x counts components, four to a pixel. Component 1 of pixel 2 is x = 9, which at 2
        // bytes per component lies 18 bytes into the row. Taking the smaller width and height
        // keeps both worlds within bounds.
        for (A_long x = 0; x < dst->width * 4 && x < src->width * 4; ++x) {
            // Rows are stepped by rowbytes in bytes, because a row may be longer than its visible
            // pixels.
            const char* s = reinterpret_cast<const char*>(src->data) + y * src->rowbytes + x * cb;
            char* d = reinterpret_cast<char*>(dst->data) + y * dst->rowbytes + x * cb;
            // The conversion drops the fraction: 101 at gain 0.5 gives 50.5 and is stored as 50.
            // The 16-bit case does the same; the float case keeps fractions.
            if (cb == 1) *reinterpret_cast<A_u_char*>(d) = A_u_char(*reinterpret_cast<const A_u_char*>(s) * g);
            if (cb == 2) *reinterpret_cast<A_u_short*>(d) = A_u_short(*reinterpret_cast<const A_u_short*>(s) * g);
            if (cb == 4) *reinterpret_cast<float*>(d) = float(*reinterpret_cast<const float*>(s) * g);
        }
        // Reports after each finished row. A non-zero answer from the host ends the render at
        // once, leaving the remaining rows unwritten.
        if (PF_PROGRESS(in, y + 1, dst->height)) return PF_Interrupt_CANCEL;
    }
    return PF_Err_NONE;
}

inline PF_Err pre_render(PF_InData* in, PF_PreRenderExtra* extra) {
    PF_RenderRequest req = extra->input->output_request;
    PF_CheckoutResult input{}, mask{};
    // The input is checked out under id 0, the id smart_render later uses to fetch its pixels. Ids
    // must differ between checkouts, so the mask uses its slot number.
    PF_Err err =
        extra->cb->checkout_layer(in->effect_ref, 0, 0, &req, in->current_time, in->time_step, in->time_scale, &input);
    if (err) return err;
    err = extra->cb->checkout_layer(in->effect_ref, Mask, Mask, &req, in->current_time, in->time_step, in->time_scale,
                                    &mask);
    // The output area follows the input alone; the mask's result is not used. The rectangles are
    // filled in even if the mask checkout failed, and its error is still returned.
    extra->output->max_result_rect = input.max_result_rect;
    extra->output->result_rect = input.result_rect;
    return err;
}

inline PF_Err smart_render(PF_InData* in, PF_SmartRenderExtra* extra) {
    PF_EffectWorld *input = nullptr, *output = nullptr;
    PF_Err err = extra->cb->checkout_layer_pixels(in->effect_ref, 0, &input);
    // Each step runs after the previous one succeeded, so copy_scaled is not reached when a
    // checkout reports an error.
    if (!err) err = extra->cb->checkout_output(in->effect_ref, &output);
    if (!err) err = copy_scaled(in, input, output);
    return err;
}

inline PF_Err entry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_LayerDef* output,
                    void* extra) {
    // Uses find because operator[] would insert an empty handler for the command, which the next
    // call would then try to run.
    auto custom = overrides().find(cmd);
    if (custom != overrides().end()) return custom->second(in, out, params, output, extra);
    switch (cmd) {
        case PF_Cmd_GLOBAL_SETUP: return global_setup(in, out);
        case PF_Cmd_PARAMS_SETUP: return params_setup(in, out);
        // On this path the host passes the input as parameter 0, whose layer field is itself a
        // world.
        case PF_Cmd_RENDER: return copy_scaled(in, &params[0]->u.ld, output);
        case PF_Cmd_SMART_PRE_RENDER: return pre_render(in, static_cast<PF_PreRenderExtra*>(extra));
        case PF_Cmd_SMART_RENDER: return smart_render(in, static_cast<PF_SmartRenderExtra*>(extra));
        // Formats through the host's own sprintf callback, giving "Fake v1.2".
        case PF_Cmd_ABOUT: in->utils->ansi.sprintf(out->return_msg, "%s v%d.%d", "Fake", 1, 2); return PF_Err_NONE;
    }
    // Commands without a case above succeed without doing anything.
    return PF_Err_NONE;
}

}  // namespace fake
