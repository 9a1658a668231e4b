// Tests of frame name patterns, the pairing of a render's files, and progress lines.

#include "tool/files/sequence.h"
#include "tool/cli/progress.h"
#include "tool/cli/tool_error.h"

#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace qm::tool {
namespace {

using qm::test::Temp_Folder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(FramePattern, PrintfAndHashFormsInTheFileName) {
    // One row: the pattern, the frame put into it, and the path that must come out.
    struct Case {
        const char* pattern;
        long frame;
        const char* path;
    };
    // The digit count is a minimum, not a fixed width: "####" pads 5 to four digits but writes
    // 12345 whole. In the sixth row the escapes are read from the left, so "%%%04d" is a literal
    // '%' followed by "%04d", which gives "%0007" for frame 7.
    const Case cases[] = {
        {"shot/a_%04d.png", 7, "shot/a_0007.png"},  {"a.%d.exr", 12, "a.12.exr"},
        {"/x/b####.tif", 12345, "/x/b12345.tif"},   {"c_#.png", 3, "c_3.png"},
        {"%03d_v2_##.png", 5, "%03d_v2_05.png"},     // the last pattern in the name counts
        {"a_%%d_%%%04d.png", 7, "a_%d_%0007.png"},   // "%%" is a literal '%'
        {"poster %#%02d.png", 1, "poster #01.png"},  // "%#" is a literal '#'
        {"x_%004d_%.png", 3, "x_0003_%.png"},        // a lone '%' is itself
    };
    for (const Case& c : cases) {
        auto pattern = Frame_Pattern::parse(c.pattern);
        // Stops the test on a pattern that was not recognised, since the next line dereferences
        // the result.
        ASSERT_TRUE(pattern) << c.pattern;
        EXPECT_EQ(pattern->path_of(c.frame), c.path);
    }
    // These names hold no place for a frame number, so parse returns an empty result instead of
    // throwing. In the second and third the '%' or '#' is used up by an escape, and what remains
    // is plain text.
    EXPECT_FALSE(Frame_Pattern::parse("plain.png"));
    EXPECT_FALSE(Frame_Pattern::parse("rate_100%%d.png"));
    EXPECT_FALSE(Frame_Pattern::parse("poster %#1.png"));
    // A name without a pattern still has its escapes undone, "%#" to '#' and "%%" to '%', while
    // the folder "a%#b" keeps its text.
    EXPECT_EQ(literal_path("a%#b/poster %#1 100%%.png"), "a%#b/poster #1 100%.png");  // only the file name
    // A pattern asking for more digits than any frame number has is refused by name.
    for (const char* too_long : {"f_%017d.png", "f_%099999999999d.png", "f_#################.png"}) {
        // The second argument is the label that the message puts before the quoted pattern. The
        // middle pattern asks for a width beyond 32 bits, so the limit has to hold for numbers
        // that a plain int could not store.
        try {
            Frame_Pattern::parse(too_long, "input");
            ADD_FAILURE() << too_long;
        } catch (const Bad_Input& error) {
            EXPECT_THAT(error.what(), HasSubstr(std::string("input \"") + too_long + "\""));
            EXPECT_THAT(error.what(), HasSubstr("at most 16"));
        }
    }
    EXPECT_FALSE(Frame_Pattern::parse("shot_####/plain.png"));  // only the file name
}

TEST(FramePattern, ExistingFramesAreThoseThePatternWouldNameInOrder) {
    Temp_Folder folder;
    // Three of these fit "f_####.png". "f_002.png" does not, because frame 2 would be written
    // "f_0002.png"; the others differ in extension, in prefix or by a letter among the digits.
    for (const char* name :
         {"f_0010.png", "f_0002.png", "f_12345.png", "f_002.png", "f_0003.jpg", "f_00x1.png", "g_0001.png"})
        std::ofstream(folder.file(name)) << "";
    // A folder whose name fits the pattern is not a frame, so 4 must be absent from the result.
    std::filesystem::create_directory(folder.file("f_0004.png"));
    auto pattern = Frame_Pattern::parse(folder.file("f_####.png"));
    // The order is by number and not by creation: 10 was made before 2.
    EXPECT_THAT(pattern->existing_frames(), ElementsAre(2, 10, 12345));
}

TEST(PlanFrames, PairsFilesAndRefusesMismatchedPatterns) {
    Temp_Folder folder;
    // Inputs exist for frames 1 to 3 but a mask only for frame 2. The later cases rely on this gap
    // to provoke a missing mask.
    for (int frame : {1, 2, 3}) std::ofstream(folder.file("in_" + std::to_string(frame) + ".png")) << "";
    std::ofstream(folder.file("mask_2.png")) << "";
    const std::string in = folder.file("in_#.png"), out = folder.file("out_%03d.png");

    // Without a range the frames are those found on disk, so the third job is frame 3. Input and
    // output each use their own padding: "in_3.png" goes to "out_003.png".
    std::vector<Frame_Job> all = plan_frames(in, out, "", std::nullopt);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].frame, 3);
    EXPECT_EQ(all[2].input, folder.file("in_3.png"));
    EXPECT_EQ(all[2].output, folder.file("out_003.png"));

    // Both ends of a range are included, so "2-2" is one frame. It also keeps to the only frame
    // that has a mask.
    std::vector<Frame_Job> some = plan_frames(in, out, folder.file("mask_#.png"), std::string("2-2"));
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some[0].mask, folder.file("mask_2.png"));
    // One still mask serves every frame; a still is frame 0.
    EXPECT_EQ(plan_frames(in, out, "m.png", std::nullopt)[1].mask, "m.png");
    std::vector<Frame_Job> still = plan_frames("a.png", "b.png", "", std::nullopt);
    ASSERT_EQ(still.size(), 1u);
    EXPECT_EQ(still[0].frame, 0);

    // Turns a refusal into its text. Accepted input gives "accepted", which holds none of the
    // expected fragments, so a missing refusal fails with a readable value.
    auto message = [&](const std::string& input, const std::string& output, const std::string& mask,
                       std::optional<std::string> range) -> std::string {
        try {
            plan_frames(input, output, mask, range);
        } catch (const Bad_Input& error) {
            return error.what();
        }
        return "accepted";
    };
    // Input and output must both be patterns or both be stills, and a still input takes neither a
    // mask pattern nor a range.
    EXPECT_THAT(message(in, "b.png", "", std::nullopt), HasSubstr("\"b.png\" does not"));
    EXPECT_THAT(message("a.png", out, "", std::nullopt), HasSubstr("but input \"a.png\" does not"));
    EXPECT_THAT(message("a.png", "b.png", "m_#.png", std::nullopt), HasSubstr("mask \"m_#.png\""));
    EXPECT_THAT(message("a.png", "b.png", "", std::string("1-2")), HasSubstr("still"));
    // An explicit range is checked against the disk: 2-4 fails on frame 4, which has no input, and
    // below 1-3 fails on frame 1, which has no mask.
    EXPECT_THAT(message(in, out, "", std::string("2-4")), HasSubstr("in_4.png\": no such file"));
    EXPECT_THAT(message(in, out, folder.file("mask_#.png"), std::string("1-3")), HasSubstr("mask_1.png"));
    EXPECT_THAT(message(folder.file("none_#.png"), out, "", std::nullopt), HasSubstr("no frames"));
    // Reversed ends, a missing end, letters and a third part are all refused with the same hint.
    for (const char* range : {"3-1", "-1", "a-b", "1-", "", "1-2-3"})
        EXPECT_THAT(message(in, out, "", std::string(range)), HasSubstr("allowed: A-B")) << range;
}

TEST(Progress, PlainLinesCarryNoControlCharactersAndVerboseAddsRates) {
    // open_memstream allocates the buffer and brings text and size up to date only on a flush or
    // close. They are therefore read after fclose, and the buffer is freed by the test.
    char* text = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    {
        // The inner scope ends the Progress before its stream is closed.
        Progress progress(Progress_Style::lines, true, 4, stream);
        // One of 4 frames after 2 s is 0.50 fps, and the 3 left at that rate need 6 s. The frame's
        // own 1000000 pixels in 0.5 s make 2e+06 pixels/s.
        progress.frame_done({7, "out_7.png", 0.5, 1000000}, 2.0);
        progress.finish("wrote out_#.png");
    }
    std::fclose(stream);
    std::string lines(text, size);
    std::free(text);
    EXPECT_EQ(lines,
              "frame 7: 0.500 s in the plug-in, 2e+06 pixels/s (out_7.png)\n"
              "1/4 frames, 0.50 fps, 0:06 left\n"
              "wrote out_#.png\n");

    // 3725 s is 3600 + 2 * 60 + 5.
    EXPECT_EQ(Progress::format_duration(3725), "1:02:05");
    // A clip's count from its duration is a guess: past it, or without one, frames are just counted.
    Progress unknown(Progress_Style::quiet, false, 0);
    unknown.frame_done({0, "clip.mp4", 0, 0}, 1.0);
    // The argument is the elapsed time in seconds: 1 frame in 2 s.
    EXPECT_EQ(unknown.status_text(2), "1 frames, 0.50 fps");

    // On a terminal the bar stands from the start, before the first frame is done,
    // but not before the render begins (a bad input says so without a bar).
    stream = open_memstream(&text, &size);
    {
        Progress bar(Progress_Style::bar, false, 48, stream);
        // With no frame done there is no rate to divide by, so the time left is "?".
        EXPECT_EQ(bar.status_text(1), "0/48 frames, 0.00 fps, ? left");
        // The flush makes size current; without it a zero would prove nothing.
        std::fflush(stream);
        EXPECT_EQ(size, 0u);
        bar.begin();
        std::fflush(stream);
        // "\r" goes back to the start of the line and "\033[K" clears it, so each drawing replaces
        // the last.
        EXPECT_EQ(std::string(text, size), "\r\033[K[------------------------------] 0/48 frames, 0.00 fps, ? left");
    }
    std::fclose(stream);
    std::free(text);
}

// What a render prints of each frame, by style: the frame times (seconds since
// the start) of a 6-frame render and what each style prints of them.
TEST(Progress, PlainLinesComeEveryFewSecondsAndJsonLinesEveryFrame) {
    const std::vector<double> times = {0.2, 1, 2, 5.3, 6, 11.5};
    auto printed = [&](Progress_Style style) {
        char* text = nullptr;
        size_t size = 0;
        std::FILE* stream = open_memstream(&text, &size);
        {
            Progress progress(style, false, 6, stream);
            // Frame numbers start at 10, so a frame's number cannot be mistaken for the count of
            // frames done.
            for (std::size_t i = 0; i < times.size(); ++i)
                progress.frame_done({static_cast<long>(i + 10), "out_" + std::to_string(i + 10) + ".png", 0, 0},
                                    times[i]);
        }
        std::fclose(stream);
        std::string lines(text, size);
        std::free(text);
        return lines;
    };
    // The first frame prints at 0.2 s: 1 / 0.2 is 5 fps, with 5 frames left for 1 s. Those at 1
    // and 2 s come too soon after it. At 5.3 s, 4 / 5.3 is 0.75 fps and 2 frames left take 2.65 s,
    // shown as 0:03. The frame at 6 s is skipped again, and the last one drops the time left.
    EXPECT_EQ(printed(Progress_Style::lines),
              "1/6 frames, 5.00 fps, 0:01 left\n"
              "4/6 frames, 0.75 fps, 0:03 left\n"
              "6/6 frames, 0.52 fps\n");
    std::istringstream json(printed(Progress_Style::json));
    std::vector<nlohmann::json> objects;
    // Each line has to be a complete JSON object by itself; parse throws on anything else.
    for (std::string line; std::getline(json, line);) objects.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(objects.size(), 6u);
    // Index 3 is the fourth frame, number 10 + 3, done at 5.3 s. The JSON rates are not rounded as
    // the text lines are, hence the comparison with the full quotients.
    EXPECT_EQ(objects[3]["frame"], 13);
    EXPECT_EQ(objects[3]["done"], 4);
    EXPECT_EQ(objects[3]["total"], 6);
    EXPECT_NEAR(objects[3]["fps"].get<double>(), 4 / 5.3, 1e-9);
    EXPECT_NEAR(objects[3]["seconds_left"].get<double>(), 2 / (4 / 5.3), 1e-9);
    EXPECT_EQ(objects[3]["output"], "out_13.png");
    EXPECT_EQ(objects[5]["seconds_left"], 0.0);
}

}  // namespace
}  // namespace qm::tool
