/* Earlier versions of effect suites that the hosts still offer: version 2 of "PF
 * Param Utils Suite", which kept the name of its version 1. Our own declaration.
 * Plain C.
 *
 * Only AE_EffectSuites.h includes this file, near its end, and it refuses any
 * other inclusion as the hosts' own does. It has no include guard, so a second,
 * direct inclusion is refused too. */

#ifndef _H_AE_EffectSuitesOld
#error "AE_EffectSuitesOld.h is included by AE_EffectSuites.h only; include that instead"
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define kPFParamUtilsSuiteVersion1 2

typedef struct PF_ParamUtilsSuite1 {
    /* Shows the flags, ranges and value of `param` in the host's control now. */
    SPAPI PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const PF_ParamDef* param);
    SPAPI PF_Err (*PF_GetCurrentStateObsolete)(PF_ProgPtr effect_ref, PF_State* stateP);
    SPAPI PF_Err (*PF_HasParamChangedObsolete)(PF_ProgPtr effect_ref, const PF_State* stateP, PF_ParamIndex param_index,
                                               PF_Boolean* changedPB);
    SPAPI PF_Err (*PF_HaveInputsChangedOverTimeSpanObsolete)(PF_ProgPtr effect_ref, const PF_State* stateP,
                                                             const A_Time* startPT0, const A_Time* durationPT0,
                                                             PF_Boolean* changedPB);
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
} PF_ParamUtilsSuite1;

#ifdef __cplusplus
}
#endif
