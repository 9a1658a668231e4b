// Host identity, pixel formats, times, scales and layer records.

#include "base/after_effects/helper/ae_helper.h"

#include "base/after_effects/helper/ae_suite.h"
#include "tests/ae_helper/host_test.h"

namespace qm {
namespace {

using standalone::Host_Kind;
using test::Host_Test;
using test::Log_Watch;
using test::warning_banner;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// ---- Identity and version -------------------------------------------------------

class Ae_Identity : public Host_Test {};

TEST_F(Ae_Identity, AfterEffectsIsNamedByItsApiVersionAndAppId) {
    host.settings().api_version = {13, 27};
    PF_InData* in_data = begin();
    EXPECT_TRUE(host_is_after_effects(in_data));
    EXPECT_FALSE(host_is_premiere(in_data));
    // The version comes from api_version as major.minor, and the app id is written as its four
    // characters.
    EXPECT_EQ(host_version_string(in_data), "After Effects v13.27(app id: FXTC)");
}

// Setting the kind is enough to change the app id the plug-in sees. The version printed is the
// application's own three numbers, not the api version used for After Effects.
TEST_F(Ae_Identity, PremiereIsNamedByItsApplicationVersion) {
    host.settings().kind = Host_Kind::Premiere;
    host.settings().premiere_version = {25, 2, 1};
    PF_InData* in_data = begin();
    EXPECT_TRUE(host_is_premiere(in_data));
    EXPECT_FALSE(host_is_after_effects(in_data));
    const Premiere_Version version = premiere_version(in_data);
    EXPECT_EQ(version.major, 25u);
    EXPECT_EQ(version.minor, 2u);
    EXPECT_EQ(version.patch, 1u);
    EXPECT_EQ(host_version_string(in_data), "Premiere v25.2.1(app id: PrMr)");
}

TEST_F(Ae_Identity, AnUnknownHostIsNamedByItsAppIdOnly) {
    host.settings().appl_id = 0x41424344;  // 'ABCD'
    PF_InData* in_data = begin();
    EXPECT_FALSE(host_is_after_effects(in_data));
    EXPECT_FALSE(host_is_premiere(in_data));
    // The id is read from its highest byte down: 0x41 is A and 0x44 is D. Without a known host
    // there is no version to print.
    EXPECT_EQ(host_version_string(in_data), "(app id: ABCD)");
}

// Callers have to check host_is_premiere first; asking under the default host is treated as a
// programming error.
TEST_F(Ae_Identity, PremiereVersionOutsidePremiereIsAnAssertion) {
    PF_InData* in_data = begin();
    EXPECT_THROW(premiere_version(in_data), Exception_Assert);
}

// Under Premiere the version string depends on GetAppInfo, so a failure there reaches even a
// caller who only wanted a name. The suite's code is kept in the exception.
TEST_F(Ae_Identity, AFailingAppInfoSuiteIsAPremiereError) {
    host.settings().kind = Host_Kind::Premiere;
    host.faults().failing_callbacks["GetAppInfo"] = suiteError_Fail;
    PF_InData* in_data = begin();
    Log_Watch watch;
    try {
        host_version_string(in_data);
        FAIL() << "no error from a failing app-info suite";
    } catch (const Exception_Premiere& e) {
        EXPECT_EQ(e.code, suiteError_Fail);
    }
    EXPECT_THAT(watch.entries(),
                ElementsAre(warning_banner + "Premiere Error with code: suiteError_Fail (-2147483648). Thrown "
                                             "in file base/after_effects/helper/ae_helper line 212. "
                                             "Premiere Api Error (prSuiteError)\n"));
}

TEST(Ae_Api_Version, ComparesMajorThenMinor) {
    struct Case {
        A_short major, minor;
        bool at_least_12_5;
    };
    // The last two cases catch a comparison of each number on its own: 13.0 passes although 0 is
    // below 5, and 11.9 fails although 9 is above 5.
    const Case cases[] = {{12, 4, false}, {12, 5, true}, {12, 6, true}, {13, 0, true}, {11, 9, false}};
    for (const Case& c : cases) {
        // No host is needed, since the version is read straight from the record.
        PF_InData in_data{};
        in_data.version = {c.major, c.minor};
        EXPECT_EQ(api_version_at_least(&in_data, 12, 5), c.at_least_12_5) << c.major << "." << c.minor;
    }
}

// ---- Pixel formats --------------------------------------------------------------

class Ae_Pixel_Format : public Host_Test {
protected:
    // The output world of a classic render in the host's format for `bits`.
    PF_InData* begin_render(Host_Kind kind, int bits) {
        // Kind and depth are set before begin, so that the output world in command.output is laid
        // out in them.
        host.settings().kind = kind;
        host.settings().bits = bits;
        host.set_input(test::host_layer(standalone::Image(4, 3)));
        return begin(PF_Cmd_RENDER);
    }
};

TEST_F(Ae_Pixel_Format, TheSixHostFormatsGiveTheirBits) {
    for (Host_Kind kind : {Host_Kind::After_Effects, Host_Kind::Premiere}) {
        for (int bits : {8, 16, 32}) {
            PF_InData* in_data = begin_render(kind, bits);
            const Pixel_Format format = world_pixel_format(command.output, in_data);
            EXPECT_EQ(format.components, 4);
            EXPECT_EQ(format.bits_per_component, bits) << (kind == Host_Kind::Premiere ? "Premiere " : "AE ") << bits;
            // Each of the six rounds closes its command before the next begin, and checks that
            // asking for the format left the host nothing to report.
            EXPECT_THAT(end().reports, ::testing::IsEmpty());
        }
    }
}

// An app id that is neither host falls back to the After Effects way of asking, so a host that
// offers the same suite still works.
TEST_F(Ae_Pixel_Format, AnUnknownHostIsAskedThroughTheWorldSuite) {
    host.settings().appl_id = 0x41424344;
    PF_InData* in_data = begin_render(Host_Kind::After_Effects, 16);
    EXPECT_EQ(world_pixel_format(command.output, in_data).bits_per_component, 16);
}

TEST_F(Ae_Pixel_Format, AnUnknownPremiereFormatIsError514) {
    host.faults().world_pixel_format = 0x12345678;
    PF_InData* in_data = begin_render(Host_Kind::Premiere, 8);
    Log_Watch watch;
    try {
        world_pixel_format(command.output, in_data);
        FAIL() << "an unknown format was accepted";
    } catch (const Exception_After_Effects& e) {
        // Under Premiere an unknown format becomes a host error code, whereas the After Effects
        // path below raises an assertion. Callers that catch one type will miss the other.
        EXPECT_EQ(e.code, PF_Err_UNRECOGNIZED_PARAM_TYPE);
        EXPECT_STREQ(e.what(), "no implementation available for this pixel type");
    }
    EXPECT_THAT(watch.entries(),
                ElementsAre(warning_banner + "After Effects Error: PF_Err_UNRECOGNIZED_PARAM_TYPE (514). Thrown in "
                                             "file base/after_effects/helper/ae_helper line 306. no implementation "
                                             "available for this pixel type\n"));
    // The pixel format suite is released although the call failed: the host reports nothing.
}

TEST_F(Ae_Pixel_Format, AnUnknownAfterEffectsFormatIsAnIncompleteImplementation) {
    // This is a valid Premiere format, but it is unknown on the After Effects path: the two hosts'
    // format codes are not interchangeable.
    host.faults().world_pixel_format = PrPixelFormat_BGRA_4444_8u;
    PF_InData* in_data = begin_render(Host_Kind::After_Effects, 8);
    try {
        world_pixel_format(command.output, in_data);
        FAIL() << "an unknown format was accepted";
    } catch (const Exception_Assert& e) {
        EXPECT_STREQ(e.what(), "found something that needs implementation");
    }
}

TEST_F(Ae_Pixel_Format, AFailingWorldSuitePassesItsCodeOn) {
    host.faults().failing_callbacks["PF_GetPixelFormat"] = PF_Err_BAD_CALLBACK_PARAM;
    PF_InData* in_data = begin_render(Host_Kind::After_Effects, 8);
    Log_Watch watch;
    try {
        world_pixel_format(command.output, in_data);
        FAIL() << "the host's error was lost";
    } catch (const Exception_After_Effects& e) {
        // The suite's own code is passed on and not replaced by the code for an unknown format.
        EXPECT_EQ(e.code, PF_Err_BAD_CALLBACK_PARAM);
    }
    EXPECT_THAT(watch.entries(), ElementsAre(HasSubstr("PF_Err_BAD_CALLBACK_PARAM (516). Thrown in file "
                                                       "base/after_effects/helper/ae_helper line 313.")));
}

// Needs only the log, not a host: the format is derived from the number of bits alone.
class Ae_Format_For_Bits : public test::Log_Test {};

TEST_F(Ae_Format_For_Bits, AcceptsTheThreeDepthsOnly) {
    for (long bits : {8L, 16L, 32L}) {
        const Pixel_Format format = pixel_format_for_bits(bits);
        EXPECT_EQ(format.components, 4);
        EXPECT_EQ(format.bits_per_component, bits);
    }
    try {
        // 24 is a multiple of 8 between two accepted depths, so a check of the range or of whole
        // bytes would let it through. The message repeats the refused value.
        pixel_format_for_bits(24);
        FAIL() << "24 bits accepted";
    } catch (const Exception_Assert& e) {
        EXPECT_STREQ(e.what(), "unknown after effects pixel format for channel size: 24");
    }
}

// ---- Times, scales and layers -----------------------------------------------------

TEST(Ae_Time, FramesAndHostUnitsConvertByTheLayerFrameDuration) {
    PF_InData in_data{};
    in_data.local_time_step = 100;
    in_data.current_time = 250;
    // 250 units at 100 units per frame are 2.5 frames, and the next check goes back the same way
    // without loss.
    EXPECT_DOUBLE_EQ(frame_time(&in_data), 2.5);
    EXPECT_EQ(host_time(&in_data, 2.5), 250);
    // Truncated toward zero on both sides.
    EXPECT_EQ(host_time(&in_data, 1.237), 123);
    // -1.237 frames are -123.7 units. Rounding down would give -124; dropping the fraction gives
    // -123, the mirror image of the positive case.
    EXPECT_EQ(host_time(&in_data, -1.237), -123);
    // Beyond what the host can count: pinned to its range.
    EXPECT_EQ(host_time(&in_data, 1e12), std::numeric_limits<A_long>::max());
    // 1e12 frames would be 1e14 units, far outside A_long. Converting such a double to an integer
    // is undefined in C++, so the limit has to be applied before the conversion.
    EXPECT_EQ(host_time(&in_data, -1e12), std::numeric_limits<A_long>::min());
}

TEST(Ae_Scale, DownsamplingAndPixelAspectAreRatios) {
    PF_InData in_data{};
    in_data.downsample_x = {1, 2};
    in_data.downsample_y = {1, 4};
    in_data.pixel_aspect_ratio = {10, 11};
    // Each axis has its own ratio, so 1/2 and 1/4 must not be mixed up or merged into one factor.
    const Vector_2<float> scale = downsample_scale(&in_data);
    EXPECT_FLOAT_EQ(scale.x, 0.5f);
    EXPECT_FLOAT_EQ(scale.y, 0.25f);
    EXPECT_FLOAT_EQ(pixel_aspect_ratio(&in_data), 10.0f / 11.0f);
    // The denominator is unsigned: a negative numerator keeps its sign.
    in_data.pixel_aspect_ratio = {-3, 2};
    // Both parts have to become floating point before the division. In unsigned arithmetic -3
    // would turn into 4294967293 and the result into about 2.1 billion.
    EXPECT_FLOAT_EQ(pixel_aspect_ratio(&in_data), -1.5f);
    // A zero denominator, which no host means, reads as 1 instead of infinity.
    in_data.pixel_aspect_ratio = {5, 0};
    in_data.downsample_x = {1, 0};
    // The numerator does not matter once the denominator is zero: 5/0 and 1/0 both read as 1.
    EXPECT_FLOAT_EQ(pixel_aspect_ratio(&in_data), 1.0f);
    EXPECT_FLOAT_EQ(downsample_scale(&in_data).x, 1.0f);
}

TEST(Ae_Layer_From_World, CopiesTheWorldIntoTheLayerRecord) {
    unsigned char pixels[64] = {};
    PF_LayerDef world{};
    // The world is stored bottom-up: row 0 starts at byte 48 and each further row lies 16 bytes
    // earlier, so row 3 starts at byte 0. All four rows fit the 64 bytes exactly.
    world.data = reinterpret_cast<PF_PixelPtr>(pixels + 48);
    world.rowbytes = -16;
    world.width = 3;
    world.height = 4;
    world.origin_x = -7;
    world.origin_y = 9;
    world.pix_aspect_ratio = {3, 2};
    // Format and scale are passed in by the caller; size, origin, pixel aspect, data and pitch
    // come from the world.
    const Layer_Typeless layer = layer_from_world(world, {4, 8}, {0.5f, 0.25f});
    EXPECT_EQ(layer.description.width, 3);
    EXPECT_EQ(layer.description.height, 4);
    EXPECT_EQ(layer.origin.x, -7);
    EXPECT_EQ(layer.origin.y, 9);
    EXPECT_FLOAT_EQ(layer.scale.x, 0.5f);
    EXPECT_FLOAT_EQ(layer.scale.y, 0.25f);
    EXPECT_FLOAT_EQ(layer.pixel_aspect, 1.5f);
    EXPECT_FALSE(layer.premultiplied);
    EXPECT_EQ(layer.data, pixels + 48);
    // The negative pitch is kept, with data still pointing at row 0. Code walking the layer has to
    // step by a signed pitch.
    EXPECT_EQ(layer.pitch, -16);
    EXPECT_EQ(layer.components, 4);
    EXPECT_EQ(layer.bits_per_component, 8);

    world.pix_aspect_ratio = {0, 0};
    // 0/0 would be NaN, which spreads through later arithmetic, so this case also reads as 1.
    EXPECT_FLOAT_EQ(layer_from_world(world, {4, 8}, {1, 1}).pixel_aspect, 1.0f);
}

}  // namespace
}  // namespace qm
