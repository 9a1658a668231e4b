// The fake effect as a loadable library, for loading by path.
#include "tests/standalone_host/fake_effect.h"

extern "C" __attribute__((visibility("default"))) PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                                                        PF_OutData* out_data, PF_ParamDef* params[],
                                                                        PF_LayerDef* output, void* extra) {
    return fake::entry(cmd, in_data, out_data, params, output, extra);
}
