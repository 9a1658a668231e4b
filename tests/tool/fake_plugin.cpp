// A small plug-in for the tool's tests: one control "mode" decides what its classic
// render does. 0 copies the 8-bit input, 1 answers PF_Err_OUT_OF_MEMORY, 2 copies
// but leaves a parameter checked out (a conformance fault the host reports), 3
// copies but crashes (SIGSEGV) from frame 3 on, 4 copies but calls exit(0) from
// frame 3 on.

#include "AE_Effect.h"
#include "AE_EffectCB.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#ifndef FAKE_ENTRY_NAME
#define FAKE_ENTRY_NAME EntryPointFunc
#endif

namespace {

PF_Err params_setup(PF_InData* in_data, PF_OutData* out_data) {
    PF_ParamDef def;
    std::memset(&def, 0, sizeof def);
    def.param_type = PF_Param_FLOAT_SLIDER;
    def.uu.id = 1;
    in_data->utils->ansi.strcpy(def.name, "mode");
    def.u.fs_d.valid_max = def.u.fs_d.slider_max = 4;
    def.u.fs_d.precision = 0;
    PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
    out_data->num_params = 2;
    return err;
}

PF_Err render(PF_InData* in_data, PF_ParamDef* params[], PF_LayerDef* output) {
    const int mode = static_cast<int>(params[1]->u.fs_d.value);
    if (mode == 1) return PF_Err_OUT_OF_MEMORY;
    if (mode == 3 && in_data->current_time >= 3 * in_data->local_time_step) std::raise(SIGSEGV);
    if (mode == 4 && in_data->current_time >= 3 * in_data->local_time_step) std::exit(0);
    if (mode == 2) {
        static PF_ParamDef left_out;
        in_data->inter.checkout_param(in_data->effect_ref, 1, in_data->current_time, in_data->time_step,
                                      in_data->time_scale, &left_out);
    }
    const PF_LayerDef& input = params[0]->u.ld;
    for (A_long y = 0; y < output->height && y < input.height; ++y)
        std::memcpy(reinterpret_cast<char*>(output->data) + y * output->rowbytes,
                    reinterpret_cast<const char*>(input.data) + y * input.rowbytes, 4 * output->width);
    return PF_Err_NONE;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) PF_Err FAKE_ENTRY_NAME(PF_Cmd cmd, PF_InData* in_data,
                                                                         PF_OutData* out_data, PF_ParamDef* params[],
                                                                         PF_LayerDef* output, void*) {
    switch (cmd) {
        case PF_Cmd_GLOBAL_SETUP: out_data->out_flags = PF_OutFlag_DEEP_COLOR_AWARE; return PF_Err_NONE;
        case PF_Cmd_PARAMS_SETUP: return params_setup(in_data, out_data);
        case PF_Cmd_RENDER: return render(in_data, params, output);
        default: return PF_Err_NONE;
    }
}
