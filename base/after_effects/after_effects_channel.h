// A layer's auxiliary channels (depth), checked out as one-component layers.
#pragma once

#include <memory>

#include "AE_Effect.h"
#include "image/layer.h"
#include "image/render_context.h"
#include "util/assert.h"

namespace qm {

namespace ae {

// The host's code of an auxiliary channel category; only depth has one.
inline PF_ChannelType host_channel_type(Channel::Category c) {
    // The report keeps the line it has always had.
    if (c != Channel::Category::Depth)
        report_assert_failure("c == Channel::Category::Depth", "not implemented", QM_SOURCE_FILE, 17);
    return PF_ChannelType_DEPTH;
}

// The host's code of a channel's value type.
inline PF_DataType host_data_type(Channel::Type t) {
    if (t == Channel::Type::Float) return PF_DataType_FLOAT;
    if (t == Channel::Type::Double) return PF_DataType_DOUBLE;
    report_assert_failure("t == Channel::Type::Double || t == Channel::Type::Float", " not implemented", QM_SOURCE_FILE,
                          33);
}

// Checks the auxiliary channel of layer parameter `index` out at the command's
// time, as a one-component layer of 32 or 64 bits. Empty when the layer has no
// such channel of that type. Checkout and release hold the process-wide channel
// lock, also across entry calls on other threads; the last owner must let go on
// the host's calling thread before the command returns.
std::shared_ptr<Layer_Typeless> checkout_channel(PF_InData* in_data, PF_ParamIndex index, Channel::Category category,
                                                 Channel::Type type);

}  // namespace ae

}  // namespace qm
