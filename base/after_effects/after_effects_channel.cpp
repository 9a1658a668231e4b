// Checkout of a layer's auxiliary channel, under the process-wide channel lock.

#include "base/after_effects/after_effects_channel.h"

#include <atomic>
#include <thread>

#include "AE_ChannelSuites.h"
#include "base/after_effects/helper/ae_helper.h"
#include "base/after_effects/helper/ae_suite.h"

namespace qm {

namespace ae {

namespace {

// The host's channel calls are reported from the helper source, where they have
// always been reported from.
const char* const channel_report_file = "base/after_effects/helper/ae_helper";
constexpr int line_channel_reference = 444;
constexpr int line_channel_checkout = 456;
constexpr int line_channel_checkin = 470;

// The process-wide channel lock: a spin lock, since it is held only across a few
// host calls.
std::atomic_flag channel_lock = ATOMIC_FLAG_INIT;

class Channel_Lock {
public:
    Channel_Lock() {
        while (channel_lock.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    ~Channel_Lock() { channel_lock.clear(std::memory_order_release); }
    Channel_Lock(const Channel_Lock&) = delete;
    Channel_Lock& operator=(const Channel_Lock&) = delete;
};

void check(PF_Err err, int line) {
    if (err != PF_Err_NONE) throw Exception_After_Effects(pf_api_error_message, err, channel_report_file, line);
}

// One checked-out channel. It is made before the checkout, so that once the host
// has handed the channel out nothing can fail before an owner exists; its
// destructor checks the channel in.
struct Channel_Checkout {
    PF_InData* in_data = nullptr;
    PF_ChannelRef reference{};
    PF_ChannelChunk chunk{};
    bool checked_out = false;
    Layer_Typeless layer;

    Channel_Checkout() = default;
    Channel_Checkout(const Channel_Checkout&) = delete;
    Channel_Checkout& operator=(const Channel_Checkout&) = delete;

    // A failed check-in leaves its warning in the log (the exception writes it)
    // and goes no further: this runs while the last owner is destroyed.
    ~Channel_Checkout() {
        if (!checked_out) return;
        try {
            Channel_Lock lock;
            Suite<PF_ChannelSuite1> suite(in_data->pica_basicP, kPFChannelSuite1, kPFChannelSuiteVersion1);
            if (chunk.dataPV)
                check(suite->PF_CheckinLayerChannel(in_data->effect_ref, &reference, &chunk), line_channel_checkin);
        } catch (...) {
        }
    }
};

}  // namespace

std::shared_ptr<Layer_Typeless> checkout_channel(PF_InData* in_data, PF_ParamIndex index, Channel::Category category,
                                                 Channel::Type type) {
    Channel_Lock lock;
    const PF_ChannelType channel_type = host_channel_type(category);
    const PF_DataType data_type = host_data_type(type);
    auto checkout = std::make_shared<Channel_Checkout>();
    checkout->in_data = in_data;

    Suite<PF_ChannelSuite1> suite(in_data->pica_basicP, kPFChannelSuite1, kPFChannelSuiteVersion1);
    PF_Boolean found = 0;
    PF_ChannelDesc description{};
    check(suite->PF_GetLayerChannelTypedRefAndDesc(in_data->effect_ref, index, channel_type, &found,
                                                   &checkout->reference, &description),
          line_channel_reference);
    if (!found || description.channel_type != channel_type || description.data_type != data_type) return nullptr;

    check(suite->PF_CheckoutLayerChannel(in_data->effect_ref, &checkout->reference, in_data->current_time,
                                         in_data->time_step, in_data->time_scale, data_type, &checkout->chunk),
          line_channel_checkout);
    // Nothing below can fail: an owner that checks in while the lock is still
    // held here would wait for itself.
    checkout->checked_out = true;

    Layer_Typeless& layer = checkout->layer;
    layer.description = {checkout->chunk.widthL, checkout->chunk.heightL};
    layer.origin = {0, 0};
    layer.scale = downsample_scale(in_data);
    layer.pixel_aspect = 1.0f;
    layer.premultiplied = false;
    layer.data = checkout->chunk.dataPV;
    layer.pitch = checkout->chunk.row_bytesL;
    layer.components = 1;
    layer.bits_per_component = data_type == PF_DataType_FLOAT ? 32 : 64;
    // The suite and the lock go before the caller can release the channel.
    return std::shared_ptr<Layer_Typeless>(checkout, &checkout->layer);
}

}  // namespace ae

}  // namespace qm
