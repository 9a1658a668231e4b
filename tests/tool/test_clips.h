// Small clips that tests make with FFmpeg's libraries, and what tests read back of them.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::tool::test {

// A small clip that a test makes with FFmpeg's libraries: a moving test pattern
// (with an alpha ramp where the pixel format has alpha), optionally with a sine
// in AAC beside it.
struct Clip_Recipe {
    std::string path;
    std::string codec = "ffv1";
    AVPixelFormat pixel_format = AV_PIX_FMT_BGR0;
    AVRational rate{25, 1};
    int width = 32, height = 24, frames = 6;
    bool video = true;
    bool audio = false;
    std::vector<long> frame_numbers{};  // the frames' times in frames of `rate`; empty: 0, 1, 2, ...
    int rotation = 0;                   // degrees, kept as display matrix side data
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
};
void make_clip(const Clip_Recipe& recipe);

struct Audio_Packet {
    double seconds = 0;
    std::string data;
    bool operator==(const Audio_Packet& o) const { return std::abs(seconds - o.seconds) < 1e-3 && data == o.data; }
};

// What a test reads back of a clip: its video stream as the container tells it and
// its frames decoded to 8-bit RGBA (or 16-bit RGBA in `frames16`), and the packets
// of its audio streams.
struct Clip_Contents {
    bool opened = false;
    std::string codec, pixel_format, profile;
    AVRational time_base{0, 1}, rate{0, 1};
    double start_seconds = 0;
    long frame_count = 0;
    int width = 0, height = 0;
    double rotation = 0;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::vector<std::uint16_t>> frames16;
    std::vector<Audio_Packet> audio;
};
Clip_Contents read_clip(const std::string& path);

}  // namespace qm::tool::test
