/* The host declarations compile as plain C. */
#include "host_sdk/host_sdk.h"

int morvane_host_sdk_c_check(void) {
    PF_ParamDef def = {0};
    return (int)sizeof def + PF_Cmd_SMART_RENDER;
}
