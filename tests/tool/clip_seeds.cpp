// Writes the seed corpus of the clip fuzz target into the folder it is given: a
// tiny clip of every container the target reads, each led by the two bytes the
// target reads first (the index of its extension, and the render depth in the low
// bits of the second). Run by scripts/make-fuzz-seeds.

#include "test_clips.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct Seed {
    const char* name;
    int extension;  // index in clip_read_fuzz.cpp's list
    int depth;      // 0: 8 bits, 1: 16, 2: 32
    const char* codec;
    AVPixelFormat pixel_format;
    bool audio;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const Seed seeds[] = {
        {"mp4_h264_aac", 0, 0, "libx264", AV_PIX_FMT_YUV420P, true},
        {"mov_prores_alpha", 1, 1, "prores_ks", AV_PIX_FMT_YUVA444P10, false},
        {"mkv_ffv1", 2, 0, "ffv1", AV_PIX_FMT_BGR0, false},
        {"webm_vp9", 3, 2, "libvpx-vp9", AV_PIX_FMT_YUV420P, false},
        {"avi_mjpeg", 4, 0, "mjpeg", AV_PIX_FMT_YUVJ420P, false},
        {"mxf_mpeg2", 5, 0, "mpeg2video", AV_PIX_FMT_YUV420P, false},
        {"y4m_raw", 6, 1, "wrapped_avframe", AV_PIX_FMT_YUV420P, false},
        {"ts_h264", 7, 0, "libx264", AV_PIX_FMT_YUV420P, false},
        {"nut_ffv1_10bit", 8, 1, "ffv1", AV_PIX_FMT_YUV422P10, false},
        {"mpg_mpeg1", 9, 0, "mpeg1video", AV_PIX_FMT_YUV420P, false},
    };
    const char* extensions[] = {".mp4", ".mov", ".mkv", ".webm", ".avi", ".mxf", ".y4m", ".ts", ".nut", ".mpg"};
    for (const Seed& seed : seeds) {
        qm::tool::test::Clip_Recipe recipe;
        recipe.path = folder + "/" + seed.name + extensions[seed.extension];
        recipe.codec = seed.codec;
        recipe.pixel_format = seed.pixel_format;
        recipe.width = 16;
        recipe.height = 16;
        recipe.frames = 3;
        recipe.audio = seed.audio;
        qm::tool::test::make_clip(recipe);
        std::ifstream clip(recipe.path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(clip)), std::istreambuf_iterator<char>());
        clip.close();
        std::remove(recipe.path.c_str());
        std::ofstream(folder + "/" + seed.name, std::ios::binary)
            << static_cast<char>(seed.extension) << static_cast<char>(seed.depth) << bytes;
    }
    return 0;
}
