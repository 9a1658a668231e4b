#pragma once

/* Parameter suites of the effect interface: the current parameter-utilities
 * suite and the colour parameter suite, and at the end the earlier versions from
 * AE_EffectSuitesOld.h. Our own declaration. Plain C. */

#include "AE_Effect.h"
#include "SPBasic.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque state of a parameter, for comparisons by the host. */
typedef struct {
    A_long reservedAL[4];
} PF_State;

typedef A_long PF_KeyIndex;
typedef A_long PF_TimeDir;

#define kPFParamUtilsSuite "PF Param Utils Suite"
#define kPFParamUtilsSuiteVersion3 3

typedef struct PF_ParamUtilsSuite3 {
    /* Shows the flags, ranges and value of `param` in the host's control now. */
    SPAPI PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const PF_ParamDef* param);
    SPAPI PF_Err (*PF_GetCurrentState)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const A_Time* startPT0,
                                       const A_Time* durationPT0, PF_State* stateP);
    SPAPI PF_Err (*PF_AreStatesIdentical)(PF_ProgPtr effect_ref, const PF_State* state1P, const PF_State* state2P,
                                          A_Boolean* samePB);
    SPAPI PF_Err (*PF_IsIdenticalCheckout)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, A_long what_time1,
                                           A_long time_step1, A_u_long time_scale1, A_long what_time2,
                                           A_long time_step2, A_u_long time_scale2, PF_Boolean* identicalPB);
    SPAPI PF_Err (*PF_FindKeyframeTime)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, A_long what_time,
                                        A_u_long time_scale, PF_TimeDir time_dir, PF_Boolean* foundPB,
                                        PF_KeyIndex* key_indexP0, A_long* key_timeP0, A_u_long* key_timescaleP0);
    SPAPI PF_Err (*PF_GetKeyframeCount)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, PF_KeyIndex* key_countP);
    SPAPI PF_Err (*PF_CheckoutKeyframe)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, PF_KeyIndex key_index,
                                        A_long* key_timeP0, A_u_long* key_timescaleP0, PF_ParamDef* paramP0);
    SPAPI PF_Err (*PF_CheckinKeyframe)(PF_ProgPtr effect_ref, PF_ParamDef* paramP);
    SPAPI PF_Err (*PF_KeyIndexToTime)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, PF_KeyIndex key_indexP,
                                      A_long* key_timeP, A_u_long* key_timescaleP);
} PF_ParamUtilsSuite3;

#define kPFColorParamSuite "PF ColorParamSuite"
#define kPFColorParamSuiteVersion1 1

typedef struct PF_ColorParamSuite1 {
    /* The colour of a checked-out colour parameter at full floating-point precision. */
    SPAPI PF_Err (*PF_GetFloatingPointColorFromColorDef)(PF_ProgPtr effect_ref, const PF_ParamDef* color_paramP,
                                                         PF_PixelFloat* floating_pointP);
} PF_ColorParamSuite1;

#ifdef __cplusplus
}
#endif

#define _H_AE_EffectSuitesOld
#include "AE_EffectSuitesOld.h"
#undef _H_AE_EffectSuitesOld
