/* The After Effects host declarations compile as plain C, as the hosts' own do;
 * Premiere Pro's additions are C++. */
#include "AE_ChannelSuites.h"
#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectCBSuites.h"
#include "AE_EffectPixelFormat.h"
#include "AE_EffectSuites.h"
#include "AE_GeneralPlug.h"
#include "SPBasic.h"
#include "SPErrorCodes.h"

int morvane_host_sdk_c_check(void) {
    PF_ParamDef def = {0};
    return (int)sizeof def + PF_Cmd_SMART_RENDER;
}
