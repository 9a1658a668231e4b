// The host's callbacks and suite tables. Each callback finds its host (by
// effect_ref where it has one, else by the calling thread), takes the host's lock,
// records the call, checks the thread and the injected faults, and never lets an
// exception out into the plug-in.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>

#include "AE_ChannelSuites.h"
#include "AE_EffectCBSuites.h"
#include "AE_EffectSuites.h"
#include "AE_GeneralPlug.h"
#include "PrSDKAppInfoSuite.h"
#include "SPBasic.h"
#include "SPErrorCodes.h"
#include "standalone_host/host_state.h"
#include "standalone_host/traps.h"

namespace qm::standalone {

namespace {

// Guards live_hosts. Host_Access holds it through its whole constructor, so a host found in the
// set cannot be unregistered before its own mutex has been taken.
std::mutex live_mutex;
// Raw pointers, not owned: a host enters through register_host and has to leave through
// unregister_host before it is destroyed, because the lookup dereferences the entries.
std::set<Standalone_Host::Impl*> live_hosts;
// One pointer per thread, set by set_thread_host. It may outlive its host on a thread other than
// the one that unregisters it, so it is used only after a check against live_hosts.
thread_local Standalone_Host::Impl* thread_host = nullptr;

// Finds and locks the host of a callback. `ref` is the effect_ref the callback was
// given; `has_ref` tells whether the callback has one at all.
class Host_Access {
public:
    // The index and time only feed the call record. Callbacks without a parameter index put
    // another number there: a checkout id, a suite version or a selector goes into index, and a
    // handle's size into time. The defaults -1 and 0 stand for callbacks that have neither.
    Host_Access(const char* name, PF_ProgPtr ref, bool has_ref, PF_ParamIndex index = -1, A_long time = 0) {
        std::lock_guard<std::mutex> live(live_mutex);
        bool ref_known = false;
        if (has_ref) {
            for (auto* candidate : live_hosts) {
                // The genuine effect_ref is the address of the host's own progress_info member.
                // The comparison looks at the address alone, so a stray ref is never dereferenced.
                if (ref == &candidate->progress_info) {
                    host = candidate;
                    ref_known = true;
                }
            }
        }
        // The fallbacks run from the most to the least specific: the host bound to this thread,
        // then the first host with a command running, then the first in the set. A worker thread
        // with no bound host therefore still gets its call recorded, and can be reported for the
        // wrong thread.
        if (host == nullptr && thread_host != nullptr && live_hosts.count(thread_host)) host = thread_host;
        if (host == nullptr) {
            for (auto* candidate : live_hosts) {
                if (candidate->active) {
                    host = candidate;
                    break;
                }
            }
        }
        if (host == nullptr && !live_hosts.empty()) host = *live_hosts.begin();
        // Without a live host there is nothing to lock or record. The host member stays null, and
        // the callbacks have to test for that before using it.
        if (host == nullptr) return;
        // The mutex is recursive, so a thread that already holds it, for instance through an outer
        // callback, can enter again without blocking on itself.
        lock = std::unique_lock<std::recursive_mutex>(host->mutex);
        // Recorded before the checks and before the callback body, so calls that are rejected or
        // made to fail by an injected fault are in the list too.
        host->calls.push_back(Call{name, index, time});
        // A wrong ref is reported but does not stop the call: the body goes on with the host that
        // the fallbacks chose.
        if (has_ref && !ref_known)
            host->report(std::string(name) + " was given an effect_ref that the host did not hand out");
        // The two reports exclude each other: the thread is compared only while a command is
        // active, since host->thread means the thread that entered that command.
        if (!host->active) host->report(std::string(name) + " was called outside of a command");
        else if (std::this_thread::get_id() != host->thread)
            host->report(std::string(name) +
                         " was called from a thread other than the one that called the entry point");
    }

    Standalone_Host::Impl* host = nullptr;

private:
    // Held until the Host_Access object goes out of scope at the end of the callback, so the body,
    // its reports and its changes to the host run under one lock.
    std::unique_lock<std::recursive_mutex> lock;
};

// Runs a callback body with its host; `fallback` is answered when there is no
// host or the body throws.
template <class R, class Body>
R guarded(Host_Access& access, R fallback, Body body) {
    // The type of the fallback fixes the return type, which is why the callers wrap their codes in
    // PF_Err(...), A_Err(...) or SPErr(...), and why callbacks that return nothing pass a dummy 0.
    if (access.host == nullptr) return fallback;
    try {
        return body(*access.host);
    } catch (const std::exception& e) {
        // The access object belongs to the caller and is still alive here, so the host's lock is
        // held while the report is written. Control then falls through to the fallback.
        access.host->report(std::string("the host failed inside a callback: ") + e.what());
    } catch (...) {
        access.host->report("the host failed inside a callback");
    }
    return fallback;
}

// For use inside a guarded body only: the return leaves the lambda with the injected code, and
// guarded hands that code to the plug-in. All returns of such a lambda must have one type, so
// bodies that answer another type call host.fault themselves.
#define MORVANE_FAULT(host, name)                                 \
    do {                                                          \
        if (auto code = (host).fault(name)) return PF_Err(*code); \
    } while (0)

// ---- in_data->inter ----

PF_Err cb_checkout_param(PF_ProgPtr ref, PF_ParamIndex index, A_long time, A_long, A_u_long scale, PF_ParamDef* param) {
    // The step argument is ignored: time and scale go on to the host, while index and time also go
    // into the call record.
    Host_Access access("checkout_param", ref, true, index, time);
    return guarded(access, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        MORVANE_FAULT(host, "checkout_param");
        return host.checkout_param(index, time, scale, param);
    });
}

PF_Err cb_checkin_param(PF_ProgPtr ref, PF_ParamDef* param) {
    Host_Access access("checkin_param", ref, true);
    return guarded(access, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        // Written out instead of using MORVANE_FAULT because the failure must still take the
        // parameter off the issued list. With the macro, the entry would stay there as if the
        // plug-in had not checked it in.
        if (auto code = host.fault("checkin_param")) {
            if (param != nullptr) {
                auto found = host.find_issued(param, true);
                if (found != host.issued.end()) host.issued.erase(found);
            }
            return PF_Err(*code);
        }
        return host.checkin_param(param);
    });
}

PF_Err cb_add_param(PF_ProgPtr ref, PF_ParamIndex index, PF_ParamDefPtr def) {
    Host_Access access("add_param", ref, true, index);
    return guarded(access, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        MORVANE_FAULT(host, "add_param");
        return host.add_param(index, def);
    });
}

PF_Err cb_progress(PF_ProgPtr ref, A_long, A_long) {
    Host_Access access("progress", ref, true);
    return guarded(access, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        // Counted before the injected fault is looked up, so calls that fail by injection advance
        // the cancel counter as well.
        ++host.progress_count;
        MORVANE_FAULT(host, "progress");
        // The limit is the number of calls that still pass: with 3, calls one to three go on and
        // the fourth answers PF_Interrupt_CANCEL; with 0, the first call already cancels.
        if (host.faults.cancel_after_progress_calls && host.progress_count > *host.faults.cancel_after_progress_calls)
            return PF_Err(PF_Interrupt_CANCEL);
        // The setting is optional, so it is tested for being set before it is called.
        if (host.settings.user_cancelled && host.settings.user_cancelled()) return PF_Err(PF_Interrupt_CANCEL);
        return PF_Err(PF_Err_NONE);
    });
}

// ---- in_data->utils->ansi ----

int cb_sprintf(A_char* buffer, const A_char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list copy;
    // The text is formatted twice, first only to measure it. vsnprintf uses up the argument list
    // it is given, so the measuring pass works on a copy and the original stays fresh for the
    // second pass.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // vsnprintf answers a negative length when formatting fails; the text is then empty instead of
    // having a huge unsigned size.
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);

    // The block's string functions receive no effect_ref, so the host is found by thread. They do
    // not go through guarded, because the text has to be written even when no host is found.
    Host_Access access("sprintf", nullptr, false);
    // A capacity of 0 switches the length check off. That covers the case of no host as well as a
    // buffer for which text_capacity answers 0.
    std::size_t capacity = access.host ? access.host->text_capacity(buffer) : 0;
    // The capacity includes the terminating zero, hence >= and not >. With a capacity of 32, 31
    // characters pass; 40 are reported as going into a field of 31 and are cut to 31 plus the
    // terminator.
    if (capacity != 0 && text.size() >= capacity) {
        access.host->report("sprintf formatted " + std::to_string(text.size()) + " characters into a field of " +
                            std::to_string(capacity - 1) + "; the host cut them");
        text.resize(capacity - 1);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    // The length after the cut, that is, what really stands in the buffer. The C function would
    // answer the full formatted length.
    return static_cast<int>(text.size());
}

A_char* cb_strcpy(A_char* destination, const A_char* source) {
    Host_Access access("strcpy", nullptr, false);
    // Follows the same rule as cb_sprintf: 0 means an unknown size and no cut.
    std::size_t capacity = access.host ? access.host->text_capacity(destination) : 0;
    std::size_t length = std::strlen(source);
    if (capacity != 0 && length >= capacity) {
        access.host->report("strcpy of " + std::to_string(length) + " characters into a field of " +
                            std::to_string(capacity - 1) + "; the host cut them");
        length = capacity - 1;
    }
    // Only the kept characters are copied, so the terminator has to be written separately below.
    // memmove also allows the two strings to overlap, which strcpy does not.
    std::memmove(destination, source, length);
    destination[length] = '\0';
    return destination;
}

// ---- Smart render callbacks ----

PF_Err cb_checkout_layer(PF_ProgPtr ref, PF_ParamIndex index, A_long id, const PF_RenderRequest* request, A_long time,
                         A_long, A_u_long, PF_CheckoutResult* result) {
    // Of the time arguments only the time itself is used; the step and the scale are dropped, and
    // the record shows the parameter index rather than the checkout id.
    Host_Access access("checkout_layer", ref, true, index, time);
    return guarded(access, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        MORVANE_FAULT(host, "checkout_layer");
        return host.checkout_layer(index, id, request, time, result);
    });
}

PF_Err cb_checkout_layer_pixels(PF_ProgPtr ref, A_long id, PF_EffectWorld** pixels) {
    // The id recorded here is the one the plug-in chose when it called checkout_layer. It is the
    // key that ties the pixels and their check-in to that earlier request.
    Host_Access access("checkout_layer_pixels", ref, true, id);
    return guarded(access, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        MORVANE_FAULT(host, "checkout_layer_pixels");
        return host.checkout_layer_pixels(id, pixels);
    });
}

PF_Err cb_checkin_layer_pixels(PF_ProgPtr ref, A_long id) {
    Host_Access access("checkin_layer_pixels", ref, true, id);
    return guarded(access, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        MORVANE_FAULT(host, "checkin_layer_pixels");
        // erase answers how many entries it removed, so one step both checks the id in and detects
        // a bad one. A second check-in of the same id removes nothing and is reported like an id
        // that was never checked out.
        if (host.smart_pixels.erase(id) == 0) {
            host.report("checkin_layer_pixels of checkout id " + std::to_string(id) + " that is not checked out");
            return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        }
        return PF_Err(PF_Err_NONE);
    });
}

PF_Err cb_checkout_output(PF_ProgPtr ref, PF_EffectWorld** output) {
    Host_Access access("checkout_output", ref, true);
    return guarded(access, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        MORVANE_FAULT(host, "checkout_output");
        return host.checkout_output(output);
    });
}

// ---- "PF World Suite" 2 and "PF Pixel Format Suite" 1 ----

// The code a pixel format entry answers for `world`, asked as `entry` of a host of
// `kind`: the world's own code, or the invalid one for a world of the other host.
PF_Err answer_pixel_format(const char* entry, Host_Kind kind, const PF_EffectWorld* world, A_long* format) {
    // The entry name serves three purposes: the call record, the key for injected faults and the
    // text of the report. Both pixel format callbacks share this body and differ only in the name
    // and the host kind they pass.
    Host_Access access(entry, nullptr, false);
    return guarded(access, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        MORVANE_FAULT(host, entry);
        // The world is looked up among those the host knows, so a world that the plug-in made or
        // copied itself is refused rather than read.
        World_Record* record = host.find_world(world);
        if (record == nullptr || format == nullptr) {
            host.report(std::string(entry) + " was asked about a world the host did not hand out");
            return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        }
        // The injected format replaces the answer only after the world has been accepted, and it
        // wins even over a mismatch of host kinds. Without it, a Premiere Pro world asked about
        // through the After Effects entry gives the invalid code together with PF_Err_NONE, so the
        // caller must look at the format and not just at the error.
        if (host.faults.world_pixel_format) *format = *host.faults.world_pixel_format;
        else *format = record->format.kind == kind ? format_code(record->format) : A_long(PF_PixelFormat_INVALID);
        return PF_Err(PF_Err_NONE);
    });
}

PF_Err cb_world_pixel_format(const PF_EffectWorld* world, PF_PixelFormat* format) {
    return answer_pixel_format("PF_GetPixelFormat", Host_Kind::After_Effects, world, format);
}

PF_Err cb_clear_pixel_formats(PF_ProgPtr ref) {
    Host_Access access("ClearSupportedPixelFormats", ref, true);
    return guarded(access, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        MORVANE_FAULT(host, "ClearSupportedPixelFormats");
        // Empties the list that AddSupportedPixelFormat fills, so a plug-in that wants to replace
        // the formats has to clear first and add afterwards.
        host.pixel_formats.clear();
        return PF_Err(PF_Err_NONE);
    });
}

PF_Err cb_add_pixel_format(PF_ProgPtr ref, PrPixelFormat format) {
    Host_Access access("AddSupportedPixelFormat", ref, true);
    return guarded(access, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        MORVANE_FAULT(host, "AddSupportedPixelFormat");
        // Appended in the order of the calls; a format added twice is listed twice.
        host.pixel_formats.push_back(format);
        return PF_Err(PF_Err_NONE);
    });
}

PF_Err cb_premiere_pixel_format(PF_EffectWorld* world, PrPixelFormat* format) {
    // Through a 32-bit code, which an injected fault leaves as the plug-in gave it.
    A_long code = format ? static_cast<A_long>(*format) : 0;
    // A null format is passed on as null instead of pointing to the local code, so that
    // answer_pixel_format still sees it and rejects the call.
    const PF_Err err = answer_pixel_format("GetPixelFormat", Host_Kind::Premiere, world, format ? &code : nullptr);
    if (format) *format = static_cast<PrPixelFormat>(code);
    return err;
}

// ---- "AEGP Proj Suite" 8 (AEGP_ProjSuite5) ----

A_Err cb_project_by_index(A_long index, AEGP_ProjectH* project) {
    Host_Access access("AEGP_GetProjectByIndex", nullptr, false, index);
    return guarded(access, A_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        MORVANE_FAULT(host, "AEGP_GetProjectByIndex");
        // The host has a single project, at index 0. Another index is answered with an error but
        // without a report. The project handle given out is simply the address of the host object,
        // which the bit depth call compares against.
        if (index != 0 || project == nullptr) return A_Err(PF_Err_BAD_CALLBACK_PARAM);
        *project = reinterpret_cast<AEGP_ProjectH>(&host);
        return A_Err(PF_Err_NONE);
    });
}

A_Err cb_project_bit_depth(AEGP_ProjectH project, AEGP_ProjBitDepth* depth) {
    Host_Access access("AEGP_GetProjectBitDepth", nullptr, false);
    return guarded(access, A_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        MORVANE_FAULT(host, "AEGP_GetProjectBitDepth");
        // Only the address is compared; the handle is never followed. It fits just the host that
        // this call resolves to, so a handle obtained from another live host is reported.
        if (project != reinterpret_cast<AEGP_ProjectH>(&host) || depth == nullptr) {
            host.report("AEGP_GetProjectBitDepth was given a project the host did not hand out");
            return A_Err(PF_Err_BAD_CALLBACK_PARAM);
        }
        // An explicit project depth in the settings comes first; otherwise the depth follows the
        // render's bits. For example, bits of 16 without an override gives AEGP_ProjBitDepth_16,
        // and anything other than 32 or 16 gives AEGP_ProjBitDepth_8.
        int bits = host.settings.bits;
        *depth = static_cast<AEGP_ProjBitDepth>(host.settings.project_bit_depth ? *host.settings.project_bit_depth
                                                : bits == 32                    ? AEGP_ProjBitDepth_32
                                                : bits == 16                    ? AEGP_ProjBitDepth_16
                                                                                : AEGP_ProjBitDepth_8);
        return A_Err(PF_Err_NONE);
    });
}

// ---- "PF Handle Suite" 2 (PF_HandleSuite1) ----

PF_Handle cb_new_handle(A_HandleSize size) {
    // The requested size is recorded in the time field. It is capped at INT32_MAX first, because a
    // larger size would not fit the 32-bit field and would be recorded as a different number.
    Host_Access access("host_new_handle", nullptr, false, -1,
                       static_cast<A_long>(std::min<A_HandleSize>(size, INT32_MAX)));
    return guarded(access, PF_Handle(nullptr), [&](Standalone_Host::Impl& host) -> PF_Handle {
        // An injected refusal looks to the plug-in just like memory running out: a null handle and
        // no report.
        if (host.faults.refuse_new_handle) return nullptr;
        auto handle = std::make_unique<Host_Handle>();
        // At least one byte is allocated, so that a handle of size 0 still has a pointer of its
        // own, while the record keeps the true size of 0. The bytes are not cleared, so the
        // plug-in cannot count on zeros.
        handle->memory.reset(new char[size == 0 ? 1 : size]);
        handle->master = handle->memory.get();
        handle->size = size;
        // The handle is the address of the master pointer inside the heap record. Moving the
        // unique_ptr into the map moves ownership but not the record, so the address remains valid
        // until the entry is erased.
        PF_Handle p = &handle->master;
        host.handles[p] = std::move(handle);
        return p;
    });
}

// The record of a handle the host handed out, or null after a report.
Host_Handle* known_handle(Standalone_Host::Impl& host, PF_Handle handle, const char* entry) {
    // Searching by key means that an unknown handle is never dereferenced. The pointer returned
    // belongs to the map and is good only until cb_dispose_handle erases the entry.
    auto found = host.handles.find(handle);
    if (found != host.handles.end()) return found->second.get();
    host.report(std::string(entry) + " of a handle the host did not hand out");
    return nullptr;
}

void* cb_lock_handle(PF_Handle handle) {
    Host_Access access("host_lock_handle", nullptr, false);
    return guarded(access, static_cast<void*>(nullptr), [&](Standalone_Host::Impl& host) -> void* {
        Host_Handle* record = known_handle(host, handle, "host_lock_handle");
        // The record is looked up before the injected refusal, so an unknown handle is reported
        // either way. A refused lock leaves the count alone, and the plug-in then owes no unlock.
        if (record == nullptr || host.faults.refuse_lock_handle) return nullptr;
        // Locks are counted, not just flagged: after two locks the handle needs two unlocks before
        // it can be disposed of without a report. The memory does not move, so each lock answers
        // the same pointer.
        ++record->locks;
        return record->master;
    });
}

void cb_unlock_handle(PF_Handle handle) {
    Host_Access access("host_unlock_handle", nullptr, false);
    guarded(access, 0, [&](Standalone_Host::Impl& host) {
        Host_Handle* record = known_handle(host, handle, "host_unlock_handle");
        if (record == nullptr) return 0;
        // An unlock too many is reported and the count stays at 0, so a later pair of lock and
        // unlock still balances.
        if (record->locks == 0) host.report("host_unlock_handle of a handle that is not locked");
        else --record->locks;
        return 0;
    });
}

void cb_dispose_handle(PF_Handle handle) {
    Host_Access access("host_dispose_handle", nullptr, false);
    guarded(access, 0, [&](Standalone_Host::Impl& host) {
        Host_Handle* record = known_handle(host, handle, "host_dispose_handle");
        if (record == nullptr) return 0;
        // A leftover lock is reported, but the handle is freed all the same.
        if (record->locks != 0) host.report("host_dispose_handle of a handle that is still locked");
        // Frees the record along with its memory. The handle points into that record, so both the
        // handle and the pointers obtained by locking it are dead afterwards.
        host.handles.erase(handle);
        return 0;
    });
}

// ---- "PF AE Channel Suite" 1 ----

PF_Err cb_channel_ref(PF_ProgPtr ref, PF_ParamIndex index, PF_ChannelType type, PF_Boolean* found,
                      PF_ChannelRef* channel, PF_ChannelDesc* desc) {
    Host_Access access("PF_GetLayerChannelTypedRefAndDesc", ref, true, index);
    return guarded(access, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        MORVANE_FAULT(host, "PF_GetLayerChannelTypedRefAndDesc");
        if (found == nullptr || channel == nullptr || desc == nullptr) return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        // The index must name an existing slot. The outputs are reset only after this check, so on
        // these early errors they keep what the plug-in put there.
        if (index < 0 || index >= static_cast<PF_ParamIndex>(host.slots.size())) return PF_Err(PF_Err_INVALID_INDEX);
        *found = 0;
        *channel = PF_ChannelRef{};
        *desc = PF_ChannelDesc{};
        const Slot& s = host.slots[index];
        // A parameter that is not a layer is an error, whereas a layer that is empty or has no
        // depth channel is a normal answer: success with found left at 0. The plug-in has to test
        // both.
        if (s.record.def.param_type != PF_Param_LAYER) return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        // This entry receives no time, so the layer at the current time is described. The checkout
        // below looks the layer up again at the time it is given.
        const Layer* layer = host.layer_at(s, host.settings.current_time);
        if (type != PF_ChannelType_DEPTH || layer == nullptr || !layer->depth) return PF_Err(PF_Err_NONE);
        *found = 1;
        // The reference carries the slot index plus one, so that a zeroed reference cannot be
        // taken for slot 0. Index 3 is stored as 4 and read back as 3; a reference of 0 becomes -1
        // and is refused at checkout.
        channel->opaque[0] = static_cast<A_intptr_t>(index) + 1;
        desc->channel_type = PF_ChannelType_DEPTH;
        desc->data_type = layer->depth->double_precision ? PF_DataType_DOUBLE : PF_DataType_FLOAT;
        desc->dimension = 1;
        return PF_Err(PF_Err_NONE);
    });
}

PF_Err cb_checkout_channel(PF_ProgPtr ref, PF_ChannelRefPtr channel, A_long time, A_long, A_u_long, PF_DataType type,
                           PF_ChannelChunk* chunk) {
    Host_Access access("PF_CheckoutLayerChannel", ref, true, -1, time);
    return guarded(access, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        MORVANE_FAULT(host, "PF_CheckoutLayerChannel");
        if (channel == nullptr || chunk == nullptr) return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        // Undoes the offset of one applied in cb_channel_ref. The reference comes back from the
        // plug-in, so the range is checked before it indexes the slots.
        auto index = static_cast<PF_ParamIndex>(channel->opaque[0] - 1);
        if (index < 0 || index >= static_cast<PF_ParamIndex>(host.slots.size()))
            return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        const Layer* layer = host.layer_at(host.slots[index], time);
        if (layer == nullptr || !layer->depth) return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        const Depth_Channel& depth = *layer->depth;
        // The values are not converted on request: the plug-in must ask for the data type that
        // cb_channel_ref put into the description.
        if (type != (depth.double_precision ? PF_DataType_DOUBLE : PF_DataType_FLOAT))
            return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        int value_bytes = depth.double_precision ? 8 : 4;
        // Padding widens each row beyond its values, so a plug-in has to step by row_bytesL and
        // not by the width. For example, 100 float values with a padding of 16 give rows of 416
        // bytes.
        int row_bytes = depth.width * value_bytes + host.settings.row_padding;
        // Each checkout gets a zero-filled buffer of its own. It has at least one byte, so an
        // empty channel still has a non-null address to serve as its key in host.channels.
        Channel_Checkout record{
            index, std::vector<unsigned char>(std::max<std::size_t>(1, std::size_t(row_bytes) * depth.height))};
        for (int y = 0; y < depth.height; ++y) {
            for (int x = 0; x < depth.width; ++x) {
                // The source is always double and tightly packed row by row, unlike the padded
                // destination. The conversion to float, if the channel calls for it, happens while
                // copying.
                double v = depth.values[std::size_t(y) * depth.width + x];
                unsigned char* p = record.memory.data() + std::size_t(y) * row_bytes + x * value_bytes;
                if (depth.double_precision) {
                    // Copied as bytes because the padding need not be a multiple of the value
                    // size, so a row may begin at an address that is not aligned for its type.
                    std::memcpy(p, &v, 8);
                } else {
                    float f = static_cast<float>(v);
                    std::memcpy(p, &f, 4);
                }
            }
        }
        // The whole chunk, 104 bytes; the values are not in a handle.
        *chunk = PF_ChannelChunk{};
        chunk->channel_ref = *channel;
        chunk->widthL = depth.width;
        chunk->heightL = depth.height;
        chunk->dimensionL = 1;
        chunk->row_bytesL = row_bytes;
        chunk->data_type = type;
        chunk->dataH = nullptr;
        // The address is taken before the record is moved into the map. Moving a vector hands over
        // its buffer, so the pointer in the chunk stays valid until the check-in erases the entry.
        chunk->dataPV = record.memory.data();
        host.channels[chunk->dataPV] = std::move(record);
        return PF_Err(PF_Err_NONE);
    });
}

PF_Err cb_checkin_channel(PF_ProgPtr ref, PF_ChannelRefPtr, PF_ChannelChunk* chunk) {
    Host_Access access("PF_CheckinLayerChannel", ref, true);
    return guarded(access, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        // As with checkin_param, an injected failure still releases the checkout. The null test is
        // needed here because this path runs before the chunk has been checked.
        if (auto code = host.fault("PF_CheckinLayerChannel")) {
            if (chunk != nullptr) host.channels.erase(chunk->dataPV);
            return PF_Err(*code);
        }
        // The chunk is recognised by its dataPV alone; the channel reference is ignored. The
        // plug-in therefore has to return that pointer unchanged, and must not read the values
        // afterwards, since erasing the entry frees them.
        if (chunk == nullptr || host.channels.erase(chunk->dataPV) == 0) {
            host.report("PF_CheckinLayerChannel of a channel that is not checked out");
            return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        }
        return PF_Err(PF_Err_NONE);
    });
}

// ---- "PF Utility Suite" 4 ----

PF_Err cb_follow_render_format(PF_ProgPtr ref) {
    Host_Access access("EffectWantsCheckedOutFramesToMatchRenderPixelFormat", ref, true);
    return guarded(access, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        MORVANE_FAULT(host, "EffectWantsCheckedOutFramesToMatchRenderPixelFormat");
        // This only raises a flag in the host, so calling it more than once makes no further
        // difference.
        host.follow_render_format = true;
        return PF_Err(PF_Err_NONE);
    });
}

// ---- "MediaCore App Info Suite" 2 ----

prSuiteError cb_app_info(int selector, void* info) {
    Host_Access access("GetAppInfo", nullptr, false, selector);
    return guarded(access, prSuiteError(suiteError_Fail), [&](Standalone_Host::Impl& host) {
        // Checked by hand because the body must answer prSuiteError, while MORVANE_FAULT would
        // return a PF_Err.
        if (auto code = host.fault("GetAppInfo")) return prSuiteError(*code);
        // The version is the only information this host answers. Other selectors get
        // suiteError_InvalidParms without a report.
        if (selector != PrSDKAppInfoSuite::kAppInfo_Version || info == nullptr)
            return prSuiteError(suiteError_InvalidParms);
        auto* version = static_cast<VersionInfo*>(info);
        // The selector decides what the untyped pointer means, so the cast is valid only after the
        // check above. Only the three version numbers are written; other fields keep the caller's
        // values.
        version->major = host.settings.premiere_version[0];
        version->minor = host.settings.premiere_version[1];
        version->patch = host.settings.premiere_version[2];
        return prSuiteError(suiteError_NoError);
    });
}

// ---- "PF Param Utils Suite" 2 and "PF ColorParamSuite" 1 ----

PF_Err cb_update_param_ui(PF_ProgPtr ref, PF_ParamIndex index, const PF_ParamDef* def) {
    Host_Access access("PF_UpdateParamUI", ref, true, index);
    return guarded(access, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        MORVANE_FAULT(host, "PF_UpdateParamUI");
        // The null and range checks are left to the host's own method, which also supplies the
        // error code.
        return host.update_param_ui(index, def);
    });
}

PF_Err cb_float_color(PF_ProgPtr ref, const PF_ParamDef* def, PF_PixelFloat* color) {
    Host_Access access("PF_GetFloatingPointColorFromColorDef", ref, true);
    return guarded(access, PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED), [&](Standalone_Host::Impl& host) {
        MORVANE_FAULT(host, "PF_GetFloatingPointColorFromColorDef");
        // The plug-in's definition and the output pointer go to the host unexamined, so the host's
        // method decides which colour belongs to the definition.
        return host.float_color(def, color);
    });
}

// ---- The suite tables and the basic suite ----
// Complete tables; what the plug-in must never call is a trap.

const PF_WorldSuite2 world_suite = [] {
    // Each table starts zeroed and is built once by a lambda that is called on the spot, which
    // lets it be const. An entry forgotten below would be a null pointer, so a new field needs
    // either a callback or a trap.
    PF_WorldSuite2 t{};
    MORVANE_TRAP(t, PF_NewWorld, "\"PF World Suite\" ");
    MORVANE_TRAP(t, PF_DisposeWorld, "\"PF World Suite\" ");
    t.PF_GetPixelFormat = cb_world_pixel_format;
    return t;
}();

const PF_PixelFormatSuite1 pixel_format_suite = [] {
    PF_PixelFormatSuite1 t{};
    t.AddSupportedPixelFormat = cb_add_pixel_format;
    t.ClearSupportedPixelFormats = cb_clear_pixel_formats;
    MORVANE_TRAP(t, NewWorldOfPixelFormat, "\"PF Pixel Format Suite\" ");
    MORVANE_TRAP(t, DisposeWorld, "\"PF Pixel Format Suite\" ");
    // Answers through the same body as the After Effects entry, but for the Premiere Pro host
    // kind.
    t.GetPixelFormat = cb_premiere_pixel_format;
    MORVANE_TRAP(t, GetBlackForPixelFormat, "\"PF Pixel Format Suite\" ");
    MORVANE_TRAP(t, GetWhiteForPixelFormat, "\"PF Pixel Format Suite\" ");
    MORVANE_TRAP(t, ConvertColorToPixelFormattedData, "\"PF Pixel Format Suite\" ");
    return t;
}();

const AEGP_ProjSuite5 project_suite = [] {
    AEGP_ProjSuite5 t{};
    MORVANE_TRAP(t, AEGP_GetNumProjects, "\"AEGP Proj Suite\" ");
    // The project handle needed by the bit depth entry comes from here, so the plug-in has to call
    // this one first.
    t.AEGP_GetProjectByIndex = cb_project_by_index;
    MORVANE_TRAP(t, AEGP_GetProjectName, "\"AEGP Proj Suite\" ");
    MORVANE_TRAP(t, AEGP_GetProjectPath, "\"AEGP Proj Suite\" ");
    MORVANE_TRAP(t, AEGP_GetProjectRootFolder, "\"AEGP Proj Suite\" ");
    MORVANE_TRAP(t, AEGP_SaveProjectToPath, "\"AEGP Proj Suite\" ");
    MORVANE_TRAP(t, AEGP_GetProjectTimeDisplay, "\"AEGP Proj Suite\" ");
    MORVANE_TRAP(t, AEGP_SetProjectTimeDisplay, "\"AEGP Proj Suite\" ");
    MORVANE_TRAP(t, AEGP_ProjectIsDirty, "\"AEGP Proj Suite\" ");
    MORVANE_TRAP(t, AEGP_SaveProjectAs, "\"AEGP Proj Suite\" ");
    MORVANE_TRAP(t, AEGP_NewProject, "\"AEGP Proj Suite\" ");
    MORVANE_TRAP(t, AEGP_OpenProjectFromPath, "\"AEGP Proj Suite\" ");
    t.AEGP_GetProjectBitDepth = cb_project_bit_depth;
    MORVANE_TRAP(t, AEGP_SetProjectBitDepth, "\"AEGP Proj Suite\" ");
    return t;
}();

const PF_HandleSuite1 handle_suite = [] {
    PF_HandleSuite1 t{};
    t.host_new_handle = cb_new_handle;
    t.host_lock_handle = cb_lock_handle;
    t.host_unlock_handle = cb_unlock_handle;
    t.host_dispose_handle = cb_dispose_handle;
    // Size queries and resizing are traps, so the plug-in has to remember the size it asked for
    // and allocate again to change it.
    MORVANE_TRAP(t, host_get_handle_size, "\"PF Handle Suite\" ");
    MORVANE_TRAP(t, host_resize_handle, "\"PF Handle Suite\" ");
    return t;
}();

const PF_ChannelSuite1 channel_suite = [] {
    PF_ChannelSuite1 t{};
    MORVANE_TRAP(t, PF_GetLayerChannelCount, "\"PF AE Channel Suite\" ");
    MORVANE_TRAP(t, PF_GetLayerChannelIndexedRefAndDesc, "\"PF AE Channel Suite\" ");
    t.PF_GetLayerChannelTypedRefAndDesc = cb_channel_ref;
    t.PF_CheckoutLayerChannel = cb_checkout_channel;
    t.PF_CheckinLayerChannel = cb_checkin_channel;
    return t;
}();

const PF_UtilitySuite4 utility_suite = [] {
    PF_UtilitySuite4 t{};
    MORVANE_TRAP(t, GetFilterInstanceID, "\"PF Utility Suite\" ");
    MORVANE_TRAP(t, GetMediaTimecode, "\"PF Utility Suite\" ");
    MORVANE_TRAP(t, GetClipSpeed, "\"PF Utility Suite\" ");
    MORVANE_TRAP(t, GetClipDuration, "\"PF Utility Suite\" ");
    MORVANE_TRAP(t, GetClipStart, "\"PF Utility Suite\" ");
    MORVANE_TRAP(t, GetUnscaledClipDuration, "\"PF Utility Suite\" ");
    MORVANE_TRAP(t, GetUnscaledClipStart, "\"PF Utility Suite\" ");
    MORVANE_TRAP(t, GetTrackItemStart, "\"PF Utility Suite\" ");
    MORVANE_TRAP(t, GetMediaFieldType, "\"PF Utility Suite\" ");
    MORVANE_TRAP(t, GetMediaFrameRate, "\"PF Utility Suite\" ");
    MORVANE_TRAP(t, GetContainingTimelineID, "\"PF Utility Suite\" ");
    MORVANE_TRAP(t, GetClipName, "\"PF Utility Suite\" ");
    t.EffectWantsCheckedOutFramesToMatchRenderPixelFormat = cb_follow_render_format;
    return t;
}();

const PrSDKAppInfoSuite app_info_suite = [] {
    PrSDKAppInfoSuite t{};
    t.GetAppInfo = cb_app_info;
    return t;
}();

const PF_ParamUtilsSuite1 param_utils_suite = [] {
    PF_ParamUtilsSuite1 t{};
    t.PF_UpdateParamUI = cb_update_param_ui;
    MORVANE_TRAP(t, PF_GetCurrentStateObsolete, "\"PF Param Utils Suite\" ");
    MORVANE_TRAP(t, PF_HasParamChangedObsolete, "\"PF Param Utils Suite\" ");
    MORVANE_TRAP(t, PF_HaveInputsChangedOverTimeSpanObsolete, "\"PF Param Utils Suite\" ");
    MORVANE_TRAP(t, PF_IsIdenticalCheckout, "\"PF Param Utils Suite\" ");
    MORVANE_TRAP(t, PF_FindKeyframeTime, "\"PF Param Utils Suite\" ");
    MORVANE_TRAP(t, PF_GetKeyframeCount, "\"PF Param Utils Suite\" ");
    MORVANE_TRAP(t, PF_CheckoutKeyframe, "\"PF Param Utils Suite\" ");
    MORVANE_TRAP(t, PF_CheckinKeyframe, "\"PF Param Utils Suite\" ");
    MORVANE_TRAP(t, PF_KeyIndexToTime, "\"PF Param Utils Suite\" ");
    return t;
}();

const PF_ColorParamSuite1 color_param_suite{cb_float_color};

// Ties a suite's name and version to its table. The table is untyped, as the basic suite requires,
// so the name and version are all that tells the plug-in which struct to cast it to.
struct Suite_Entry {
    const char* name;
    int version;
    const void* table;
};

// A suite is found only by an exact match of name and version. The tables have static lifetime, so
// a pointer handed out stays valid after the suite is released; acquiring and releasing only
// change counts.
const Suite_Entry suites[] = {
    {kPFWorldSuite, kPFWorldSuiteVersion2, &world_suite},
    {kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, &pixel_format_suite},
    {kAEGPProjSuite, kAEGPProjSuiteVersion5, &project_suite},
    {kPFHandleSuite, kPFHandleSuiteVersion1, &handle_suite},
    {kPFChannelSuite1, kPFChannelSuiteVersion1, &channel_suite},
    {kPFUtilitySuite, kPFUtilitySuiteVersion4, &utility_suite},
    {kPrSDKAppInfoSuite, 2, &app_info_suite},
    {kPFParamUtilsSuite, kPFParamUtilsSuiteVersion1, &param_utils_suite},
    {kPFColorParamSuite, kPFColorParamSuiteVersion1, &color_param_suite},
};

SPErr cb_acquire_suite(const char* name, int32_t version, const void** table) {
    Host_Access access("AcquireSuite", nullptr, false, version);
    return guarded(access, SPErr(kSPCantAcquirePluginError), [&](Standalone_Host::Impl& host) {
        if (name == nullptr || table == nullptr) return SPErr(kSPBadParameterError);
        // Host_Access recorded this call as plain AcquireSuite because the name could still be
        // null at that point. The lock has been held since then, so the last entry is still this
        // call and can be completed with the suite's name.
        access.host->calls.back().name = std::string("AcquireSuite ") + name;
        // Two different failures can be injected: a missing suite gives an error and leaves the
        // table pointer untouched, while a null suite, further down, reports success with a null
        // table.
        if (host.faults.missing_suites.count(name)) return SPErr(kSPSuiteNotFoundError);
        for (const auto& s : suites) {
            if (s.version == version && std::strcmp(s.name, name) == 0) {
                *table = host.faults.null_suites.count(name) ? nullptr : s.table;
                // Counted per name and version, and also when the table was replaced by null: the
                // plug-in was told that it succeeded, so it owes a release.
                ++host.acquired_suites[{name, version}];
                return SPErr(kSPNoError);
            }
        }
        return SPErr(kSPSuiteNotFoundError);
    });
}

SPErr cb_release_suite(const char* name, int32_t version) {
    Host_Access access("ReleaseSuite", nullptr, false, version);
    return guarded(access, SPErr(kSPCantReleasePluginError), [&](Standalone_Host::Impl& host) {
        if (name == nullptr) return SPErr(kSPBadParameterError);
        // Completes the record just made, in the same way as cb_acquire_suite.
        access.host->calls.back().name = std::string("ReleaseSuite ") + name;
        auto found = host.acquired_suites.find({name, version});
        // The release must give the same version as the acquisition, since the pair is the key.
        // Releasing another version of an acquired suite counts as not acquired and is reported.
        if (found == host.acquired_suites.end() || found->second == 0) {
            host.report(std::string("ReleaseSuite of \"") + name + "\" version " + std::to_string(version) +
                        ", which is not acquired");
            return SPErr(kSPSuiteAlreadyReleasedError);
        }
        // Entries go away at zero, so the map holds just the suites still in use. After two
        // acquisitions, the first release leaves 1, the second removes the entry and a third is
        // reported.
        if (--found->second == 0) host.acquired_suites.erase(found);
        return SPErr(kSPNoError);
    });
}

// in_data->utils: the string functions of the ANSI block; every other entry, the
// host's own image operations, handles and mathematics among them, is a trap.
void install_utility_callbacks(PF_UtilCallbacks& utils) {
    // The reset has to come first, since it also clears the nested ansi and colorCB blocks that
    // are filled below.
    utils = PF_UtilCallbacks{};
    MORVANE_TRAP(utils, begin_sampling, "in_data->utils->");
    MORVANE_TRAP(utils, subpixel_sample, "in_data->utils->");
    MORVANE_TRAP(utils, area_sample, "in_data->utils->");
    MORVANE_TRAP(utils, end_sampling, "in_data->utils->");
    MORVANE_TRAP(utils, composite_rect, "in_data->utils->");
    MORVANE_TRAP(utils, blend, "in_data->utils->");
    MORVANE_TRAP(utils, convolve, "in_data->utils->");
    MORVANE_TRAP(utils, copy, "in_data->utils->");
    MORVANE_TRAP(utils, fill, "in_data->utils->");
    MORVANE_TRAP(utils, gaussian_kernel, "in_data->utils->");
    MORVANE_TRAP(utils, iterate, "in_data->utils->");
    MORVANE_TRAP(utils, premultiply, "in_data->utils->");
    MORVANE_TRAP(utils, premultiply_color, "in_data->utils->");
    MORVANE_TRAP(utils, new_world, "in_data->utils->");
    MORVANE_TRAP(utils, dispose_world, "in_data->utils->");
    MORVANE_TRAP(utils, iterate_origin, "in_data->utils->");
    MORVANE_TRAP(utils, iterate_lut, "in_data->utils->");
    MORVANE_TRAP(utils, transfer_rect, "in_data->utils->");
    MORVANE_TRAP(utils, transform_world, "in_data->utils->");
    MORVANE_TRAP(utils, host_new_handle, "in_data->utils->");
    MORVANE_TRAP(utils, host_lock_handle, "in_data->utils->");
    MORVANE_TRAP(utils, host_unlock_handle, "in_data->utils->");
    MORVANE_TRAP(utils, host_dispose_handle, "in_data->utils->");
    MORVANE_TRAP(utils, get_callback_addr, "in_data->utils->");
    MORVANE_TRAP(utils, app, "in_data->utils->");
    MORVANE_TRAP(utils, get_platform_data, "in_data->utils->");
    MORVANE_TRAP(utils, host_get_handle_size, "in_data->utils->");
    MORVANE_TRAP(utils, iterate_origin_non_clip_src, "in_data->utils->");
    MORVANE_TRAP(utils, iterate_generic, "in_data->utils->");
    MORVANE_TRAP(utils, host_resize_handle, "in_data->utils->");
    MORVANE_TRAP(utils, subpixel_sample16, "in_data->utils->");
    MORVANE_TRAP(utils, area_sample16, "in_data->utils->");
    MORVANE_TRAP(utils, fill16, "in_data->utils->");
    MORVANE_TRAP(utils, premultiply_color16, "in_data->utils->");
    MORVANE_TRAP(utils, iterate16, "in_data->utils->");
    MORVANE_TRAP(utils, iterate_origin16, "in_data->utils->");
    MORVANE_TRAP(utils, iterate_origin_non_clip_src16, "in_data->utils->");
    MORVANE_TRAP(utils, get_pixel_data8, "in_data->utils->");
    MORVANE_TRAP(utils, get_pixel_data16, "in_data->utils->");
    MORVANE_TRAP(utils.ansi, atan, "in_data->utils->ansi.");
    MORVANE_TRAP(utils.ansi, atan2, "in_data->utils->ansi.");
    MORVANE_TRAP(utils.ansi, ceil, "in_data->utils->ansi.");
    MORVANE_TRAP(utils.ansi, cos, "in_data->utils->ansi.");
    MORVANE_TRAP(utils.ansi, exp, "in_data->utils->ansi.");
    MORVANE_TRAP(utils.ansi, fabs, "in_data->utils->ansi.");
    MORVANE_TRAP(utils.ansi, floor, "in_data->utils->ansi.");
    MORVANE_TRAP(utils.ansi, fmod, "in_data->utils->ansi.");
    MORVANE_TRAP(utils.ansi, hypot, "in_data->utils->ansi.");
    MORVANE_TRAP(utils.ansi, log, "in_data->utils->ansi.");
    MORVANE_TRAP(utils.ansi, log10, "in_data->utils->ansi.");
    MORVANE_TRAP(utils.ansi, pow, "in_data->utils->ansi.");
    MORVANE_TRAP(utils.ansi, sin, "in_data->utils->ansi.");
    MORVANE_TRAP(utils.ansi, sqrt, "in_data->utils->ansi.");
    MORVANE_TRAP(utils.ansi, tan, "in_data->utils->ansi.");
    MORVANE_TRAP(utils.ansi, asin, "in_data->utils->ansi.");
    MORVANE_TRAP(utils.ansi, acos, "in_data->utils->ansi.");
    // The two working entries of this block. Both cut text that would overrun a field whose size
    // the host knows.
    utils.ansi.sprintf = cb_sprintf;
    utils.ansi.strcpy = cb_strcpy;
    MORVANE_TRAP(utils.colorCB, RGBtoHLS, "in_data->utils->colorCB.");
    MORVANE_TRAP(utils.colorCB, HLStoRGB, "in_data->utils->colorCB.");
    MORVANE_TRAP(utils.colorCB, RGBtoYIQ, "in_data->utils->colorCB.");
    MORVANE_TRAP(utils.colorCB, YIQtoRGB, "in_data->utils->colorCB.");
    MORVANE_TRAP(utils.colorCB, Luminance, "in_data->utils->colorCB.");
    MORVANE_TRAP(utils.colorCB, Hue, "in_data->utils->colorCB.");
    MORVANE_TRAP(utils.colorCB, Lightness, "in_data->utils->colorCB.");
    MORVANE_TRAP(utils.colorCB, Saturation, "in_data->utils->colorCB.");
}

}  // namespace

// Fills the function tables inside one host's own structures. The callbacks themselves hold no
// pointer to that host; they find it again on each call, so the same functions serve several
// hosts.
void install_callbacks(Standalone_Host::Impl& host) {
    PF_InteractCallbacks& inter = host.in_data.inter;
    // Cleared before the entries are set; doing it later would wipe them out.
    inter = PF_InteractCallbacks{};
    inter.checkout_param = cb_checkout_param;
    inter.checkin_param = cb_checkin_param;
    inter.add_param = cb_add_param;
    // Abort is a trap while progress works, so cancelling reaches the plug-in only through the
    // result of progress.
    MORVANE_TRAP(inter, abort, "in_data->inter.");
    inter.progress = cb_progress;
    MORVANE_TRAP(inter, register_ui, "in_data->inter.");
    MORVANE_TRAP(inter, checkout_layer_audio, "in_data->inter.");
    MORVANE_TRAP(inter, checkin_layer_audio, "in_data->inter.");
    MORVANE_TRAP(inter, get_audio_data, "in_data->inter.");

    install_utility_callbacks(host.utils);

    SPBasicSuite& basic = host.basic;
    // These two are the plug-in's way to the suite tables above; the remaining entries of the
    // basic suite are traps.
    basic.AcquireSuite = cb_acquire_suite;
    basic.ReleaseSuite = cb_release_suite;
    MORVANE_TRAP(basic, IsEqual, "basic suite ");
    MORVANE_TRAP(basic, AllocateBlock, "basic suite ");
    MORVANE_TRAP(basic, FreeBlock, "basic suite ");
    MORVANE_TRAP(basic, ReallocateBlock, "basic suite ");
    MORVANE_TRAP(basic, Undefined, "basic suite ");

    // The smart render callbacks are split over two structures: layers are requested by id through
    // the pre-render one, and their pixels and the output are fetched through the other.
    host.pre_callbacks.checkout_layer = cb_checkout_layer;
    MORVANE_TRAP(host.pre_callbacks, GuidMixInPtr, "pre-render callbacks ");
    host.smart_callbacks.checkout_layer_pixels = cb_checkout_layer_pixels;
    host.smart_callbacks.checkin_layer_pixels = cb_checkin_layer_pixels;
    host.smart_callbacks.checkout_output = cb_checkout_output;
}

void report_trap(const char* name) {
    // Going through Host_Access puts a trapped call into the call record and subjects it to the
    // same command and thread checks as a real callback. With no live host, nothing is reported.
    Host_Access access(name, nullptr, false);
    guarded(access, 0, [&](Standalone_Host::Impl& host) {
        host.report_trap(name);
        return 0;
    });
}

void register_host(Standalone_Host::Impl* host) {
    std::lock_guard<std::mutex> live(live_mutex);
    // From here on callbacks can resolve to this host, even through the last fallback, so it
    // should be ready to be locked and to take reports.
    live_hosts.insert(host);
}

void unregister_host(Standalone_Host::Impl* host) {
    std::lock_guard<std::mutex> live(live_mutex);
    live_hosts.erase(host);
    // Only the calling thread's pointer can be cleared here. Other threads may keep a stale one,
    // which the live_hosts test in Host_Access filters out.
    if (thread_host == host) thread_host = nullptr;
}

// No lock is needed because the variable belongs to the calling thread. Passing null unbinds the
// thread, and its callbacks then use the other fallbacks.
void set_thread_host(Standalone_Host::Impl* host) { thread_host = host; }

}  // namespace qm::standalone
