// Helpers over the effect API: host identity, pixel formats, memory, times, layers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "AE_Effect.h"
#include "image/geometry.h"
#include "image/layer.h"
#include "SPBasic.h"

namespace qm {

// ---- Host identity ----------------------------------------------------------

bool host_is_premiere(const PF_InData* in_data);
bool host_is_after_effects(const PF_InData* in_data);

// Whether the host's effect API version is major.minor or later.
bool api_version_at_least(const PF_InData* in_data, int major, int minor);

// Application ids of the hosts (in_data->appl_id), first character most significant.
inline constexpr A_long after_effects_appl_id = 0x46585443;  // 'FXTC'
inline constexpr A_long premiere_appl_id = 0x50724D72;       // 'PrMr'

// An application version as the app-info suite answers it: three 32-bit numbers.
struct Premiere_Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
};

// Premiere Pro's application version, from its app-info suite.
Premiere_Version premiere_version(const PF_InData* in_data);

// "Premiere v<a>.<b>.<c>" or "After Effects v<major>.<minor>" (nothing for any
// other host), then "(app id: XXXX)".
std::string host_version_string(const PF_InData* in_data);

// ---- Pixel formats ----------------------------------------------------------

// What a host image holds per pixel.
struct Pixel_Format {
    std::int64_t components = 0;
    std::int64_t bits_per_component = 0;
};

// The format of a host image, asked from the host: through the pixel format suite
// under Premiere Pro, through the world suite anywhere else.
Pixel_Format world_pixel_format(const PF_EffectWorld* world, const PF_InData* in_data);

// The colour format of a bit depth the host announced (8, 16 or 32).
Pixel_Format pixel_format_for_bits(long bits);

// ---- Times, scales and layers ------------------------------------------------

// The current time in frames of the layer.
double frame_time(const PF_InData* in_data);

// Frames back to host time units, truncated toward zero.
A_long host_time(const PF_InData* in_data, double frames);

// Resolution of the command relative to full resolution, per axis.
Vector_2<float> downsample_scale(const PF_InData* in_data);

// Width of a pixel over its height for the command.
float pixel_aspect_ratio(const PF_InData* in_data);

// The layer record of a host image; it points into the host's pixels.
Layer_Typeless layer_from_world(const PF_LayerDef& world, Pixel_Format format, Vector_2<float> scale);

namespace ae {

// Host memory of `size` bytes, 64-byte aligned, taken through the handle suite;
// std::bad_alloc when the host refuses. Give it back with `release`.
void* allocate(long size, SPBasicSuite* basic_suite);
void release(void* memory, SPBasicSuite* basic_suite);

// Checks layer parameter `index` out at host time `time`. Empty when no layer is
// connected; otherwise the layer stays checked out until its last owner lets go,
// which checks it in. Owners must let go on the host's calling thread, before the
// command returns.
std::shared_ptr<Layer_Typeless> checkout_layer(PF_InData* in_data, PF_ParamIndex index, A_long time);

}  // namespace ae

}  // namespace qm
