// Host identity, pixel formats, host memory, times, scales and layers.

#include "base/after_effects/helper/ae_helper.h"

#include <pthread.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <sstream>

#include "AE_EffectCBSuites.h"
#include "base/after_effects/helper/ae_suite.h"
#include "util/assert.h"
#include "util/mutex_lock.h"

// Premiere's types (through its app-info suite) before the After Effects SDK's
// PrSDKAESupport.h, which would otherwise declare a string of its own that
// conflicts with Premiere's. A block of its own keeps the order.
#include "PrSDKAppInfoSuite.h"

#include "PrSDKAESupport.h"

// Host errors and assertions of this file report fixed line numbers, the places
// support staff know them by; they are written as literals where each is raised.

namespace qm {

namespace {

// The app-info suite's version that answers kAppInfo_Version as three numbers; the
// host headers name only the first and the newest version.
constexpr std::int32_t app_info_suite_version = 2;
static_assert(sizeof(Premiere_Version) == 12, "the suite writes three 32-bit numbers");

[[noreturn]] void fail(const char* expression, const std::string& message, int line) {
    report_assert_failure(expression, message, QM_SOURCE_FILE, line);
}

// A host ratio; a zero denominator, which no host means, reads as 1.
float ratio(const PF_RationalScale& scale) {
    if (scale.den == 0) return 1.0f;
    return static_cast<float>(static_cast<double>(scale.num) / static_cast<double>(scale.den));
}

// Serialises every host allocation and release of the process, across the host
// adapters of concurrent entry calls. It lives from the loading of the plug-in to
// its unloading.
class Allocation_Lock {
public:
    Allocation_Lock() { init_recursive_mutex(mutex); }
    ~Allocation_Lock() { pthread_mutex_destroy(&mutex); }
    Allocation_Lock(const Allocation_Lock&) = delete;
    Allocation_Lock& operator=(const Allocation_Lock&) = delete;
    pthread_mutex_t mutex;
};

Allocation_Lock allocation_lock;

// A host block holds, in front of the aligned address it hands out, at most 63
// bytes of alignment slack and the 8 bytes that keep the handle.
constexpr long alignment = 64;
constexpr long handle_slot = 8;
static_assert(sizeof(PF_Handle) <= handle_slot, "the handle must fit in front of the block");

// Owner of a checked-out layer parameter: checks it in when the last shared owner
// lets go. Runs inside shared_ptr's release, so nothing may leave it.
class Layer_Checkin {
public:
    Layer_Checkin(PF_InData* in_data, const PF_ParamDef& parameter) : in_data(in_data), parameter(parameter) {}

    void operator()(Layer_Typeless* layer) const noexcept {
        check_in();
        delete layer;
    }

    // A failed check-in is only reported: the exception's warning carries the code.
    void check_in() const noexcept {
        PF_ParamDef copy = parameter;
        const PF_Err error = in_data->inter.checkin_param(in_data->effect_ref, &copy);
        if (error == PF_Err_NONE) return;
        try {
            Exception_After_Effects report(pf_api_error_message, error, QM_SOURCE_FILE, 516);
        } catch (...) {
        }
    }

private:
    PF_InData* in_data;
    PF_ParamDef parameter;
};

}  // namespace

// ---- Host identity ----------------------------------------------------------

bool host_is_premiere(const PF_InData* in_data) { return in_data->appl_id == premiere_appl_id; }

bool host_is_after_effects(const PF_InData* in_data) { return in_data->appl_id == after_effects_appl_id; }

bool api_version_at_least(const PF_InData* in_data, int major, int minor) {
    const int host_major = in_data->version.major;
    const int host_minor = in_data->version.minor;
    return host_major > major || (host_major == major && host_minor >= minor);
}

Premiere_Version premiere_version(const PF_InData* in_data) {
    if (!host_is_premiere(in_data)) fail("host_is_premiere(in_data)", "ASSERT()", 207);
    Suite<PrSDKAppInfoSuite> app_info(in_data->pica_basicP, kPrSDKAppInfoSuite, app_info_suite_version);
    Premiere_Version version;
    const prSuiteError error = app_info->GetAppInfo(PrSDKAppInfoSuite::kAppInfo_Version, &version);
    if (error != suiteError_NoError)
        throw Exception_Premiere("Premiere Api Error (prSuiteError)", error, QM_SOURCE_FILE, 212);
    return version;
}

std::string host_version_string(const PF_InData* in_data) {
    std::ostringstream text;
    if (host_is_premiere(in_data)) {
        const Premiere_Version version = premiere_version(in_data);
        text << "Premiere v" << version.major << "." << version.minor << "." << version.patch;
    } else if (host_is_after_effects(in_data)) {
        text << "After Effects v" << in_data->version.major << "." << in_data->version.minor;
    }
    const auto id = static_cast<std::uint32_t>(in_data->appl_id);
    text << "(app id: ";
    for (int shift = 24; shift >= 0; shift -= 8) text << static_cast<char>((id >> shift) & 0xFF);
    text << ")";
    return text.str();
}

// ---- Pixel formats ----------------------------------------------------------

Pixel_Format world_pixel_format(const PF_EffectWorld* world, const PF_InData* in_data) {
    if (host_is_premiere(in_data)) {
        Suite<PF_PixelFormatSuite1> formats(in_data->pica_basicP, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1);
        PrPixelFormat format = PrPixelFormat_BGRA_4444_8u;
        // The suite's entry takes a mutable world but only reads it.
        formats->GetPixelFormat(const_cast<PF_EffectWorld*>(world), &format);
        switch (format) {
            case PrPixelFormat_BGRA_4444_32f: return {4, 32};
            case PrPixelFormat_BGRA_4444_16u: return {4, 16};
            case PrPixelFormat_BGRA_4444_8u: return {4, 8};
            default:
                throw Exception_After_Effects("no implementation available for this pixel type",
                                              PF_Err_UNRECOGNIZED_PARAM_TYPE, QM_SOURCE_FILE, 306);
        }
    }
    Suite<PF_WorldSuite2> worlds(in_data->pica_basicP, kPFWorldSuite, kPFWorldSuiteVersion2);
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    const PF_Err error = worlds->PF_GetPixelFormat(world, &format);
    if (error != PF_Err_NONE) throw Exception_After_Effects(pf_api_error_message, error, QM_SOURCE_FILE, 313);
    switch (format) {
        case PF_PixelFormat_ARGB128: return {4, 32};
        case PF_PixelFormat_ARGB32: return {4, 8};
        case PF_PixelFormat_ARGB64: return {4, 16};
        default: fail("ASSERT_INCOMPLETE", "found something that needs implementation", 330);
    }
}

Pixel_Format pixel_format_for_bits(long bits) {
    if (bits == 8 || bits == 16 || bits == 32) return {4, bits};
    std::ostringstream message;
    message << "unknown after effects pixel format for channel size: " << bits;
    fail("ASSERT_FAIL", message.str(), 30);
}

// ---- Times, scales and layers ------------------------------------------------

double frame_time(const PF_InData* in_data) {
    return static_cast<double>(in_data->current_time) / static_cast<double>(in_data->local_time_step);
}

A_long host_time(const PF_InData* in_data, double frames) {
    const double units = std::trunc(static_cast<double>(in_data->local_time_step) * frames);
    // A time the host cannot express is pinned to its range rather than converted
    // with undefined behaviour.
    if (std::isnan(units)) return 0;
    if (units <= std::numeric_limits<A_long>::min()) return std::numeric_limits<A_long>::min();
    if (units >= std::numeric_limits<A_long>::max()) return std::numeric_limits<A_long>::max();
    return static_cast<A_long>(units);
}

Vector_2<float> downsample_scale(const PF_InData* in_data) {
    return {ratio(in_data->downsample_x), ratio(in_data->downsample_y)};
}

float pixel_aspect_ratio(const PF_InData* in_data) { return ratio(in_data->pixel_aspect_ratio); }

Layer_Typeless layer_from_world(const PF_LayerDef& world, Pixel_Format format, Vector_2<float> scale) {
    Layer_Typeless layer;
    layer.description = {world.width, world.height};
    layer.origin = {world.origin_x, world.origin_y};
    layer.scale = scale;
    layer.pixel_aspect = ratio(world.pix_aspect_ratio);
    layer.premultiplied = false;
    layer.data = world.data;
    layer.pitch = world.rowbytes;
    layer.components = format.components;
    layer.bits_per_component = format.bits_per_component;
    return layer;
}

namespace ae {

// ---- Host memory ------------------------------------------------------------

void* allocate(long size, SPBasicSuite* basic_suite) {
    if (!(size >= 0)) fail("size >= 0", "ASSERT()", 380);
    // A block with its slack must be expressible; no host has more to give.
    constexpr long overhead = alignment + handle_slot;
    if (size > std::numeric_limits<long>::max() - overhead) throw std::bad_alloc();

    Mutex_Lock guard(allocation_lock.mutex);
    Suite<PF_HandleSuite1> handles(basic_suite, kPFHandleSuite, kPFHandleSuiteVersion1);
    PF_Handle handle = handles->host_new_handle(static_cast<A_HandleSize>(overhead + size));
    if (!handle) throw std::bad_alloc();
    void* locked = handles->host_lock_handle(handle);
    if (!locked) {
        handles->host_dispose_handle(handle);
        throw std::bad_alloc();
    }
    // The first 64-byte boundary with room for the handle in front of it.
    const auto start = reinterpret_cast<std::uintptr_t>(locked) + alignment + handle_slot - 1;
    auto* aligned = reinterpret_cast<unsigned char*>(start - start % alignment);
    std::memcpy(aligned - handle_slot, &handle, sizeof(handle));
    return aligned;
}

void release(void* memory, SPBasicSuite* basic_suite) {
    if (!memory) return;
    Mutex_Lock guard(allocation_lock.mutex);
    Suite<PF_HandleSuite1> handles(basic_suite, kPFHandleSuite, kPFHandleSuiteVersion1);
    PF_Handle handle = nullptr;
    std::memcpy(&handle, static_cast<unsigned char*>(memory) - handle_slot, sizeof(handle));
    handles->host_unlock_handle(handle);
    handles->host_dispose_handle(handle);
}

// ---- Layer checkout ---------------------------------------------------------

std::shared_ptr<Layer_Typeless> checkout_layer(PF_InData* in_data, PF_ParamIndex index, A_long time) {
    if (!api_version_at_least(in_data, 12, 5))
        fail("ASSERT_FAIL", "this version of the After Effects api is to old and not supported", 532);
    PF_ParamDef parameter{};
    const PF_Err error = in_data->inter.checkout_param(in_data->effect_ref, index, time, in_data->time_step,
                                                       in_data->time_scale, &parameter);
    if (error != PF_Err_NONE) throw Exception_After_Effects(pf_api_error_message, error, QM_SOURCE_FILE, 507);

    // From here every path checks the parameter in, a layer-less one included.
    const Layer_Checkin owner(in_data, parameter);
    if (!parameter.u.ld.data) {
        owner.check_in();
        return nullptr;
    }
    std::unique_ptr<Layer_Typeless> layer;
    try {
        const Pixel_Format format = world_pixel_format(&parameter.u.ld, in_data);
        layer = std::make_unique<Layer_Typeless>(layer_from_world(parameter.u.ld, format, downsample_scale(in_data)));
    } catch (...) {
        owner.check_in();
        throw;
    }
    // Should the shared pointer fail, it hands the record to the owner, which checks in.
    return std::shared_ptr<Layer_Typeless>(layer.release(), owner);
}

}  // namespace ae

}  // namespace qm
