#pragma once

/* "PF AE Channel Suite": the auxiliary channels of a layer (depth and others).
 * Our own declaration, complete to its last entry. Plain C. */

#include "AE_Effect.h"
#include "SPBasic.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kPFChannelSuite1 "PF AE Channel Suite"
#define kPFChannelSuiteVersion1 1

typedef struct PF_ChannelSuite1 {
    SPAPI PF_Err (*PF_GetLayerChannelCount)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, A_long* num_channelsP);
    SPAPI PF_Err (*PF_GetLayerChannelIndexedRefAndDesc)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                                                        PF_ChannelIndex channel_index, PF_Boolean* foundPB,
                                                        PF_ChannelRef* channel_refP, PF_ChannelDesc* channel_descP);
    /* foundPB tells whether layer parameter param_index has the channel. */
    SPAPI PF_Err (*PF_GetLayerChannelTypedRefAndDesc)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                                                      PF_ChannelType channel_type, PF_Boolean* foundPB,
                                                      PF_ChannelRef* channel_refP, PF_ChannelDesc* channel_descP);
    SPAPI PF_Err (*PF_CheckoutLayerChannel)(PF_ProgPtr effect_ref, PF_ChannelRefPtr channel_refP, A_long what_time,
                                            A_long duration, A_u_long time_scale, PF_DataType data_type,
                                            PF_ChannelChunk* channel_chunkP);
    SPAPI PF_Err (*PF_CheckinLayerChannel)(PF_ProgPtr effect_ref, PF_ChannelRefPtr channel_refP,
                                           PF_ChannelChunk* channel_chunkP);
} PF_ChannelSuite1;

#ifdef __cplusplus
}
#endif
