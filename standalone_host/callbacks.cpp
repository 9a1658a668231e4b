// The host's callbacks and suite tables. Each callback finds its host (by
// effect_ref where it has one, else by the calling thread), takes the host's lock,
// records the call, checks the thread and the injected faults, and never lets an
// exception out into the plug-in.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>

#include "standalone_host/host_state.h"

namespace qm::standalone {

namespace {

std::mutex live_mutex;
std::set<Standalone_Host::Impl*> live_hosts;
thread_local Standalone_Host::Impl* thread_host = nullptr;

// Finds and locks the host of a callback. `ref` is the effect_ref the callback was
// given; `has_ref` tells whether the callback has one at all.
class Host_Access {
public:
    Host_Access(const char* name, PF_ProgPtr ref, bool has_ref, PF_ParamIndex index = -1, A_long time = 0) {
        std::lock_guard<std::mutex> live(live_mutex);
        bool ref_known = false;
        if (has_ref) {
            for (auto* h : live_hosts) {
                if (ref == &h->progress_info) {
                    host = h;
                    ref_known = true;
                }
            }
        }
        if (host == nullptr && thread_host != nullptr && live_hosts.count(thread_host)) host = thread_host;
        if (host == nullptr) {
            for (auto* h : live_hosts) {
                if (h->active) {
                    host = h;
                    break;
                }
            }
        }
        if (host == nullptr && !live_hosts.empty()) host = *live_hosts.begin();
        if (host == nullptr) return;
        lock = std::unique_lock<std::recursive_mutex>(host->mutex);
        host->calls.push_back(Call{name, index, time});
        if (has_ref && !ref_known)
            host->report(std::string(name) + " was given an effect_ref that the host did not hand out");
        if (!host->active)
            host->report(std::string(name) + " was called outside of a command");
        else if (std::this_thread::get_id() != host->thread)
            host->report(std::string(name) + " was called from a thread other than the one that called the entry point");
    }

    Standalone_Host::Impl* host = nullptr;

private:
    std::unique_lock<std::recursive_mutex> lock;
};

// Runs a callback body with its host; `fallback` is answered when there is no
// host or the body throws.
template <class R, class Body>
R guarded(Host_Access& access, R fallback, Body body) {
    if (access.host == nullptr) return fallback;
    try {
        return body(*access.host);
    } catch (const std::exception& e) {
        access.host->report(std::string("the host failed inside a callback: ") + e.what());
    } catch (...) {
        access.host->report("the host failed inside a callback");
    }
    return fallback;
}

#define QM_FAULT(host, name)                                       \
    do {                                                           \
        if (auto code = (host).fault(name)) return PF_Err(*code);  \
    } while (0)

// ---- in_data->inter ----

PF_Err cb_checkout_param(PF_ProgPtr ref, PF_ParamIndex index, A_long time, A_long, A_u_long scale, PF_ParamDef* param) {
    Host_Access a("checkout_param", ref, true, index, time);
    return guarded(a, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        QM_FAULT(h, "checkout_param");
        return h.checkout_param(index, time, scale, param);
    });
}

PF_Err cb_checkin_param(PF_ProgPtr ref, PF_ParamDef* param) {
    Host_Access a("checkin_param", ref, true);
    return guarded(a, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        if (auto code = h.fault("checkin_param")) {
            if (param != nullptr) h.issued.erase(param->host_ref);
            return PF_Err(*code);
        }
        return h.checkin_param(param);
    });
}

PF_Err cb_add_param(PF_ProgPtr ref, PF_ParamIndex index, PF_ParamDefPtr def) {
    Host_Access a("add_param", ref, true, index);
    return guarded(a, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        QM_FAULT(h, "add_param");
        return h.add_param(index, def);
    });
}

PF_Err cb_progress(PF_ProgPtr ref, A_long, A_long) {
    Host_Access a("progress", ref, true);
    return guarded(a, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        ++h.progress_count;
        QM_FAULT(h, "progress");
        if (h.faults.cancel_after_progress_calls && h.progress_count > *h.faults.cancel_after_progress_calls)
            return PF_Err(PF_Interrupt_CANCEL);
        if (h.settings.user_cancelled && h.settings.user_cancelled()) return PF_Err(PF_Interrupt_CANCEL);
        return PF_Err(PF_Err_NONE);
    });
}

// ---- in_data->utils->ansi ----

A_long cb_sprintf(A_char* buffer, const A_char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);

    Host_Access a("sprintf", nullptr, false);
    std::size_t capacity = a.host ? a.host->text_capacity(buffer) : 0;
    if (capacity != 0 && text.size() >= capacity) {
        a.host->report("sprintf formatted " + std::to_string(text.size()) + " characters into a field of " +
                       std::to_string(capacity - 1) + "; the host cut them");
        text.resize(capacity - 1);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<A_long>(text.size());
}

A_char* cb_strcpy(A_char* destination, const A_char* source) {
    Host_Access a("strcpy", nullptr, false);
    std::size_t capacity = a.host ? a.host->text_capacity(destination) : 0;
    std::size_t length = std::strlen(source);
    if (capacity != 0 && length >= capacity) {
        a.host->report("strcpy of " + std::to_string(length) + " characters into a field of " +
                       std::to_string(capacity - 1) + "; the host cut them");
        length = capacity - 1;
    }
    std::memmove(destination, source, length);
    destination[length] = '\0';
    return destination;
}

// ---- Smart render callbacks ----

PF_Err cb_checkout_layer(PF_ProgPtr ref, PF_ParamIndex index, A_long id, const PF_RenderRequest* request, A_long time,
                         A_long, A_u_long, PF_CheckoutResult* result) {
    Host_Access a("checkout_layer", ref, true, index, time);
    return guarded(a, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        QM_FAULT(h, "checkout_layer");
        return h.checkout_layer(index, id, request, time, result);
    });
}

PF_Err cb_checkout_layer_pixels(PF_ProgPtr ref, A_long id, PF_EffectWorld** pixels) {
    Host_Access a("checkout_layer_pixels", ref, true, id);
    return guarded(a, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        QM_FAULT(h, "checkout_layer_pixels");
        return h.checkout_layer_pixels(id, pixels);
    });
}

PF_Err cb_checkin_layer_pixels(PF_ProgPtr ref, A_long id) {
    Host_Access a("checkin_layer_pixels", ref, true, id);
    return guarded(a, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        QM_FAULT(h, "checkin_layer_pixels");
        if (h.smart_pixels.erase(id) == 0) {
            h.report("checkin_layer_pixels of checkout id " + std::to_string(id) + " that is not checked out");
            return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        }
        return PF_Err(PF_Err_NONE);
    });
}

PF_Err cb_checkout_output(PF_ProgPtr ref, PF_EffectWorld** output) {
    Host_Access a("checkout_output", ref, true);
    return guarded(a, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        QM_FAULT(h, "checkout_output");
        return h.checkout_output(output);
    });
}

// ---- "PF World Suite" 2 and "PF Pixel Format Suite" 1 ----

PF_Err cb_world_pixel_format(const PF_EffectWorld* world, PF_PixelFormat* format) {
    Host_Access a("PF_GetPixelFormat", nullptr, false);
    return guarded(a, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        QM_FAULT(h, "PF_GetPixelFormat");
        World_Record* w = h.find_world(world);
        if (w == nullptr || format == nullptr) {
            h.report("PF_GetPixelFormat was asked about a world the host did not hand out");
            return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        }
        if (h.faults.world_pixel_format)
            *format = *h.faults.world_pixel_format;
        else
            *format = w->format.kind == Host_Kind::After_Effects ? format_code(w->format) : PF_PixelFormat_INVALID;
        return PF_Err(PF_Err_NONE);
    });
}

PF_Err cb_clear_pixel_formats(PF_ProgPtr ref) {
    Host_Access a("ClearSupportedPixelFormats", ref, true);
    return guarded(a, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        QM_FAULT(h, "ClearSupportedPixelFormats");
        h.pixel_formats.clear();
        return PF_Err(PF_Err_NONE);
    });
}

PF_Err cb_add_pixel_format(PF_ProgPtr ref, PrPixelFormat format) {
    Host_Access a("AddSupportedPixelFormat", ref, true);
    return guarded(a, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        QM_FAULT(h, "AddSupportedPixelFormat");
        h.pixel_formats.push_back(format);
        return PF_Err(PF_Err_NONE);
    });
}

PF_Err cb_premiere_pixel_format(const PF_EffectWorld* world, PrPixelFormat* format) {
    Host_Access a("GetPixelFormat", nullptr, false);
    return guarded(a, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        QM_FAULT(h, "GetPixelFormat");
        World_Record* w = h.find_world(world);
        if (w == nullptr || format == nullptr) {
            h.report("GetPixelFormat was asked about a world the host did not hand out");
            return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        }
        if (h.faults.world_pixel_format)
            *format = static_cast<PrPixelFormat>(*h.faults.world_pixel_format);
        else
            *format = w->format.kind == Host_Kind::Premiere ? static_cast<PrPixelFormat>(format_code(w->format))
                                                            : static_cast<PrPixelFormat>(PF_PixelFormat_INVALID);
        return PF_Err(PF_Err_NONE);
    });
}

// ---- "AEGP Proj Suite" 8 ----

A_Err cb_project_by_index(A_long index, AEGP_ProjectH* project) {
    Host_Access a("AEGP_GetProjectByIndex", nullptr, false, index);
    return guarded(a, A_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        QM_FAULT(h, "AEGP_GetProjectByIndex");
        if (index != 0 || project == nullptr) return A_Err(PF_Err_BAD_CALLBACK_PARAM);
        *project = reinterpret_cast<AEGP_ProjectH>(&h);
        return A_Err(PF_Err_NONE);
    });
}

A_Err cb_project_bit_depth(AEGP_ProjectH project, AEGP_ProjBitDepth* depth) {
    Host_Access a("AEGP_GetProjectBitDepth", nullptr, false);
    return guarded(a, A_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        QM_FAULT(h, "AEGP_GetProjectBitDepth");
        if (project != reinterpret_cast<AEGP_ProjectH>(&h) || depth == nullptr) {
            h.report("AEGP_GetProjectBitDepth was given a project the host did not hand out");
            return A_Err(PF_Err_BAD_CALLBACK_PARAM);
        }
        int bits = h.settings.bits;
        *depth = static_cast<AEGP_ProjBitDepth>(h.settings.project_bit_depth ? *h.settings.project_bit_depth
                                                : bits == 32                 ? AEGP_ProjBitDepth_32
                                                : bits == 16                 ? AEGP_ProjBitDepth_16
                                                                             : AEGP_ProjBitDepth_8);
        return A_Err(PF_Err_NONE);
    });
}

// ---- "PF Handle Suite" 2 ----

PF_Handle cb_new_handle(A_u_long size) {
    Host_Access a("host_new_handle", nullptr, false, -1, static_cast<A_long>(size));
    return guarded(a, PF_Handle(nullptr), [&](Standalone_Host::Impl& h) -> PF_Handle {
        if (h.faults.refuse_new_handle) return nullptr;
        auto handle = std::make_unique<PF_HandleOpaque>();
        handle->memory.reset(new unsigned char[size == 0 ? 1 : size]);
        handle->size = size;
        PF_HandleOpaque* p = handle.get();
        h.handles[p] = std::move(handle);
        return p;
    });
}

void* cb_lock_handle(PF_Handle handle) {
    Host_Access a("host_lock_handle", nullptr, false);
    return guarded(a, static_cast<void*>(nullptr), [&](Standalone_Host::Impl& h) -> void* {
        if (h.handles.count(handle) == 0) {
            h.report("host_lock_handle of a handle the host did not hand out");
            return nullptr;
        }
        if (h.faults.refuse_lock_handle) return nullptr;
        ++handle->locks;
        return handle->memory.get();
    });
}

void cb_unlock_handle(PF_Handle handle) {
    Host_Access a("host_unlock_handle", nullptr, false);
    guarded(a, 0, [&](Standalone_Host::Impl& h) {
        if (h.handles.count(handle) == 0)
            h.report("host_unlock_handle of a handle the host did not hand out");
        else if (handle->locks == 0)
            h.report("host_unlock_handle of a handle that is not locked");
        else
            --handle->locks;
        return 0;
    });
}

void cb_dispose_handle(PF_Handle handle) {
    Host_Access a("host_dispose_handle", nullptr, false);
    guarded(a, 0, [&](Standalone_Host::Impl& h) {
        auto found = h.handles.find(handle);
        if (found == h.handles.end()) {
            h.report("host_dispose_handle of a handle the host did not hand out");
            return 0;
        }
        if (handle->locks != 0) h.report("host_dispose_handle of a handle that is still locked");
        h.handles.erase(found);
        return 0;
    });
}

// ---- "PF AE Channel Suite" 1 ----

PF_Err cb_channel_ref(PF_ProgPtr ref, PF_ParamIndex index, PF_ChannelType type, PF_Boolean* found,
                      PF_ChannelRef* channel, PF_ChannelDesc* desc) {
    Host_Access a("PF_GetLayerChannelTypedRefAndDesc", ref, true, index);
    return guarded(a, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        QM_FAULT(h, "PF_GetLayerChannelTypedRefAndDesc");
        if (found == nullptr || channel == nullptr || desc == nullptr) return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        if (index < 0 || index >= static_cast<PF_ParamIndex>(h.slots.size())) return PF_Err(PF_Err_INVALID_INDEX);
        *found = 0;
        *channel = PF_ChannelRef{};
        *desc = PF_ChannelDesc{};
        const Slot& s = h.slots[index];
        if (s.record.def.param_type != PF_Param_LAYER) return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        const Layer* layer = h.layer_at(s, h.settings.current_time);
        if (type != PF_ChannelType_DEPTH || layer == nullptr || !layer->depth) return PF_Err(PF_Err_NONE);
        *found = 1;
        channel->opaque = reinterpret_cast<void*>(static_cast<std::uintptr_t>(index) + 1);
        desc->channel_type = PF_ChannelType_DEPTH;
        desc->data_type = layer->depth->double_precision ? PF_DataType_DOUBLE : PF_DataType_FLOAT;
        desc->dimension = 1;
        return PF_Err(PF_Err_NONE);
    });
}

PF_Err cb_checkout_channel(PF_ProgPtr ref, const PF_ChannelRef* channel, A_long time, A_long, A_u_long,
                           PF_DataType type, PF_ChannelChunk* chunk) {
    Host_Access a("PF_CheckoutLayerChannel", ref, true, -1, time);
    return guarded(a, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        QM_FAULT(h, "PF_CheckoutLayerChannel");
        if (channel == nullptr || chunk == nullptr) return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        auto index = static_cast<PF_ParamIndex>(reinterpret_cast<std::uintptr_t>(channel->opaque)) - 1;
        if (index < 0 || index >= static_cast<PF_ParamIndex>(h.slots.size())) return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        const Layer* layer = h.layer_at(h.slots[index], time);
        if (layer == nullptr || !layer->depth) return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        const Depth_Channel& depth = *layer->depth;
        if (type != (depth.double_precision ? PF_DataType_DOUBLE : PF_DataType_FLOAT))
            return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        int value_bytes = depth.double_precision ? 8 : 4;
        int row_bytes = depth.width * value_bytes + h.settings.row_padding;
        Channel_Checkout record{index, std::vector<unsigned char>(
                                           std::max<std::size_t>(1, std::size_t(row_bytes) * depth.height))};
        for (int y = 0; y < depth.height; ++y) {
            for (int x = 0; x < depth.width; ++x) {
                double v = depth.values[std::size_t(y) * depth.width + x];
                unsigned char* p = record.memory.data() + std::size_t(y) * row_bytes + x * value_bytes;
                if (depth.double_precision) {
                    std::memcpy(p, &v, 8);
                } else {
                    float f = static_cast<float>(v);
                    std::memcpy(p, &f, 4);
                }
            }
        }
        *chunk = PF_ChannelChunk{};
        chunk->channel_ref = *channel;
        chunk->width = depth.width;
        chunk->height = depth.height;
        chunk->dimension = 1;
        chunk->row_bytes = row_bytes;
        chunk->data_type = type;
        chunk->data = record.memory.data();
        h.channels[chunk->data] = std::move(record);
        return PF_Err(PF_Err_NONE);
    });
}

PF_Err cb_checkin_channel(PF_ProgPtr ref, const PF_ChannelRef*, PF_ChannelChunk* chunk) {
    Host_Access a("PF_CheckinLayerChannel", ref, true);
    return guarded(a, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        if (auto code = h.fault("PF_CheckinLayerChannel")) {
            if (chunk != nullptr) h.channels.erase(chunk->data);
            return PF_Err(*code);
        }
        if (chunk == nullptr || h.channels.erase(chunk->data) == 0) {
            h.report("PF_CheckinLayerChannel of a channel that is not checked out");
            return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        }
        return PF_Err(PF_Err_NONE);
    });
}

// ---- "PF Utility Suite" 4 ----

PF_Err cb_utility_reserved() {
    Host_Access a("PF Utility Suite reserved entry", nullptr, false);
    return guarded(a, PF_Err(PF_Err_INVALID_CALLBACK), [&](Standalone_Host::Impl& h) {
        h.report("an entry of \"PF Utility Suite\" that this host does not offer was called");
        return PF_Err(PF_Err_INVALID_CALLBACK);
    });
}

PF_Err cb_follow_render_format(PF_ProgPtr ref) {
    Host_Access a("CheckoutsFollowRenderPixelFormat", ref, true);
    return guarded(a, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        QM_FAULT(h, "CheckoutsFollowRenderPixelFormat");
        h.follow_render_format = true;
        return PF_Err(PF_Err_NONE);
    });
}

// ---- "MediaCore App Info Suite" 2 ----

prSuiteError cb_app_info(PrAppInfoSelector selector, void* info) {
    Host_Access a("GetAppInfo", nullptr, false, selector);
    return guarded(a, prSuiteError(suiteError_Fail), [&](Standalone_Host::Impl& h) {
        if (auto code = h.fault("GetAppInfo")) return prSuiteError(*code);
        if (selector != kAppInfo_Version || info == nullptr) return prSuiteError(suiteError_InvalidParms);
        auto* version = static_cast<PrAppInfoVersion*>(info);
        version->major = h.settings.premiere_version[0];
        version->minor = h.settings.premiere_version[1];
        version->patch = h.settings.premiere_version[2];
        return prSuiteError(suiteError_NoError);
    });
}

// ---- "PF Param Utils Suite" 2 and "PF ColorParamSuite" 1 ----

PF_Err cb_update_param_ui(PF_ProgPtr ref, PF_ParamIndex index, const PF_ParamDef* def) {
    Host_Access a("PF_UpdateParamUI", ref, true, index);
    return guarded(a, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        QM_FAULT(h, "PF_UpdateParamUI");
        return h.update_param_ui(index, def);
    });
}

PF_Err cb_float_color(PF_ProgPtr ref, const PF_ParamDef* def, PF_PixelFloat* color) {
    Host_Access a("PF_GetFloatingPointColorFromColorDef", ref, true);
    return guarded(a, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& h) {
        QM_FAULT(h, "PF_GetFloatingPointColorFromColorDef");
        return h.float_color(def, color);
    });
}

// ---- The suite tables and the basic suite ----

const PF_WorldSuite2 world_suite{cb_world_pixel_format};
const PF_PixelFormatSuite1 pixel_format_suite{cb_clear_pixel_formats, cb_add_pixel_format, cb_premiere_pixel_format};
const AEGP_ProjSuite8 project_suite{cb_project_by_index, cb_project_bit_depth};
const PF_HandleSuite2 handle_suite{cb_new_handle, cb_lock_handle, cb_unlock_handle, cb_dispose_handle};
const PF_ChannelSuite1 channel_suite{cb_channel_ref, cb_checkout_channel, cb_checkin_channel};
const PF_UtilitySuite4 utility_suite{{cb_utility_reserved, cb_utility_reserved, cb_utility_reserved,
                                      cb_utility_reserved, cb_utility_reserved, cb_utility_reserved,
                                      cb_utility_reserved, cb_utility_reserved, cb_utility_reserved,
                                      cb_utility_reserved, cb_utility_reserved, cb_utility_reserved},
                                     cb_follow_render_format};
const PrSDKAppInfoSuite2 app_info_suite{cb_app_info};
const PF_ParamUtilsSuite2 param_utils_suite{cb_update_param_ui};
const PF_ColorParamSuite1 color_param_suite{cb_float_color};

struct Suite_Entry {
    const char* name;
    int version;
    const void* table;
};

const Suite_Entry suites[] = {
    {kPFWorldSuite, kPFWorldSuiteVersion2, &world_suite},
    {kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, &pixel_format_suite},
    {kAEGPProjSuite, kAEGPProjSuiteVersion8, &project_suite},
    {kPFHandleSuite, kPFHandleSuiteVersion2, &handle_suite},
    {kPFChannelSuite, kPFChannelSuiteVersion1, &channel_suite},
    {kPFUtilitySuite, kPFUtilitySuiteVersion4, &utility_suite},
    {kPrSDKAppInfoSuite, kPrSDKAppInfoSuiteVersion2, &app_info_suite},
    {kPFParamUtilsSuite, kPFParamUtilsSuiteVersion2, &param_utils_suite},
    {kPFColorParamSuite, kPFColorParamSuiteVersion1, &color_param_suite},
};

SPErr cb_acquire_suite(const char* name, int32_t version, const void** table) {
    Host_Access a("AcquireSuite", nullptr, false, version);
    return guarded(a, SPErr(kSPCantAcquirePluginError), [&](Standalone_Host::Impl& h) {
        if (name == nullptr || table == nullptr) return SPErr(kSPBadParameterError);
        a.host->calls.back().name = std::string("AcquireSuite ") + name;
        if (h.faults.missing_suites.count(name)) return SPErr(kSPSuiteNotFoundError);
        for (const auto& s : suites) {
            if (s.version == version && std::strcmp(s.name, name) == 0) {
                *table = h.faults.null_suites.count(name) ? nullptr : s.table;
                ++h.acquired_suites[{name, version}];
                return SPErr(kSPNoError);
            }
        }
        return SPErr(kSPSuiteNotFoundError);
    });
}

SPErr cb_release_suite(const char* name, int32_t version) {
    Host_Access a("ReleaseSuite", nullptr, false, version);
    return guarded(a, SPErr(kSPCantReleasePluginError), [&](Standalone_Host::Impl& h) {
        if (name == nullptr) return SPErr(kSPBadParameterError);
        a.host->calls.back().name = std::string("ReleaseSuite ") + name;
        auto found = h.acquired_suites.find({name, version});
        if (found == h.acquired_suites.end() || found->second == 0) {
            h.report(std::string("ReleaseSuite of \"") + name + "\" version " + std::to_string(version) +
                     ", which is not acquired");
            return SPErr(kSPSuiteAlreadyReleasedError);
        }
        if (--found->second == 0) h.acquired_suites.erase(found);
        return SPErr(kSPNoError);
    });
}

}  // namespace

void install_callbacks(Standalone_Host::Impl& host) {
    host.in_data.inter.checkout_param = cb_checkout_param;
    host.in_data.inter.checkin_param = cb_checkin_param;
    host.in_data.inter.add_param = cb_add_param;
    host.in_data.inter.progress = cb_progress;
    host.utils.ansi.sprintf = cb_sprintf;
    host.utils.ansi.strcpy = cb_strcpy;
    host.basic.AcquireSuite = cb_acquire_suite;
    host.basic.ReleaseSuite = cb_release_suite;
    host.pre_callbacks.checkout_layer = cb_checkout_layer;
    host.smart_callbacks.checkout_layer_pixels = cb_checkout_layer_pixels;
    host.smart_callbacks.checkin_layer_pixels = cb_checkin_layer_pixels;
    host.smart_callbacks.checkout_output = cb_checkout_output;
}

void register_host(Standalone_Host::Impl* host) {
    std::lock_guard<std::mutex> live(live_mutex);
    live_hosts.insert(host);
}

void unregister_host(Standalone_Host::Impl* host) {
    std::lock_guard<std::mutex> live(live_mutex);
    live_hosts.erase(host);
    if (thread_host == host) thread_host = nullptr;
}

void set_thread_host(Standalone_Host::Impl* host) { thread_host = host; }

}  // namespace qm::standalone
