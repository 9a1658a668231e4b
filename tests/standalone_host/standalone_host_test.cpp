// The strict standalone host: parameters, worlds, render paths, reports, faults.

#include "standalone_host/standalone_host.h"
#include "standalone_host/world_pixels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <set>
#include <thread>

#include "tests/standalone_host/fake_effect.h"

namespace qm::standalone {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Red rises with x, green with y, blue stays at a quarter and alpha is full, so a swapped axis or
// channel shows up in the pixels. In a 20 x 10 layer with full 255, pixel (5, 2) is 63.75, 51,
// 63.75, 255. Values are left unrounded, and red and green stop short of full because x and y stop
// at width - 1 and height - 1.
Layer gradient_layer(int width, int height, float full) {
    Layer layer;
    layer.image = Image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = layer.image.at(x, y);
            p[0] = full * x / width;
            p[1] = full * y / height;
            p[2] = full / 4;
            p[3] = full;
        }
    return layer;
}

// White in each depth's own units: 16 bits end at 32768, not 65535, and floats at 1.0.
float full_value(int bits) { return bits == 8 ? 255.0f : bits == 16 ? 32768.0f : 1.0f; }

// Gives each test a fresh host. The handler overrides live outside the fixture, in a table the
// fake effect consults, so they are cleared on both sides of a test; a leftover handler would
// answer commands of the next one.
class Standalone_Host_Test : public ::testing::Test {
protected:
    void SetUp() override { fake::overrides().clear(); }
    void TearDown() override { fake::overrides().clear(); }

    // Starts the fake effect with a host of `kind` and asserts a clean start.
    void start(Host_Kind kind = Host_Kind::After_Effects) {
        // The settings go in before the start so that the setup commands already see the right
        // host. The assertions below only leave this helper when they fail; the calling test goes
        // on.
        host.settings().kind = kind;
        host.settings().api_version = kind == Host_Kind::Premiere ? PF_SpecVersion{13, 4} : PF_SpecVersion{13, 28};
        // Several tests count on this 20 x 10 size, for instance for the point's default and the
        // extent hint.
        host.set_input(gradient_layer(20, 10, 255));
        for (const auto& r : host.start(fake::entry)) {
            ASSERT_EQ(r.err, PF_Err_NONE) << command_name(r.cmd);
            ASSERT_THAT(r.reports, IsEmpty());
        }
    }

    // Runs a handler as the plug-in's answer to `cmd` and returns what the host reported.
    std::vector<std::string> reports_of(PF_Cmd cmd, fake::Handler handler, const Command_Options& options = {}) {
        // The handler replaces the fake's own answer for this one command and is erased before
        // returning, so later commands get the usual behaviour. It is taken by value, which lets a
        // caller pass the same handler again.
        fake::overrides()[cmd] = std::move(handler);
        auto r = host.run(fake::entry, cmd, options);
        fake::overrides().erase(cmd);
        return r.reports;
    }

    Standalone_Host host;
};

// ---- Registration -----------------------------------------------------------------

TEST_F(Standalone_Host_Test, KeepsTheParametersAsRegistered) {
    start();
    auto params = host.parameters();
    // Slot 0 is the input layer and is not listed, so element i describes slot i + 1 and the
    // seventh entry, "mask layer", sits in slot 7.
    ASSERT_EQ(params.size(), 7u);
    EXPECT_EQ(params[0].slot, 1);
    EXPECT_EQ(params[0].name, "gain");
    EXPECT_EQ(params[0].def.uu.id, 10);
    EXPECT_EQ(params[0].def.param_type, PF_Param_FLOAT_SLIDER);
    EXPECT_EQ(params[0].def.u.fs_d.valid_max, 4.0f);
    EXPECT_THAT(params[2].choices, ElementsAre("a", "b", "c"));
    EXPECT_EQ(params[2].def.u.pd.u.namesptr, nullptr);  // the text is the host's own copy
    EXPECT_EQ(params[5].label, "on");
    EXPECT_EQ(host.slot_of("mask layer"), 7);
    EXPECT_EQ(host.slot_of("none"), -1);
}

// Each case runs as the effect's answer to PARAMS_SETUP on a host that was never started, and must
// yield exactly one report, so a case may contain no second mistake.
TEST_F(Standalone_Host_Test, ReportsBadRegistrations) {
    struct Case {
        const char* what;
        std::function<void(PF_InData*, PF_OutData*)> body;
        const char* report;
    };
    std::vector<Case> cases = {
        {"a wrong parameter count",
         [](PF_InData* in, PF_OutData* out) {
             // One added parameter plus the input in slot 0 makes 2 slots, so claiming 3 is the
             // mismatch. The next case adds two parameters, for which 3 is the right count.
             fake::add(in, PF_ParamDef{}, "a", 1, PF_Param_CHECKBOX);
             out->num_params = 3;
         },
         "num_params is 3 but 2 slots are registered"},
        {"a persistent id used twice",
         [](PF_InData* in, PF_OutData* out) {
             fake::add(in, PF_ParamDef{}, "a", 5, PF_Param_CHECKBOX);
             fake::add(in, PF_ParamDef{}, "b", 5, PF_Param_CHECKBOX);
             out->num_params = 3;
         },
         "uses the persistent id 5 of parameter 1"},
        {"a name that fills its field",
         [](PF_InData* in, PF_OutData* out) {
             PF_ParamDef d{};
             // The fill covers the terminator's byte as well, so the name has no end inside its
             // field. The record is added directly, with -1 meaning at the end of the list.
             std::memset(d.name, 'x', sizeof(d.name));
             d.param_type = PF_Param_CHECKBOX;
             d.uu.id = 1;
             PF_ADD_PARAM(in, -1, &d);
             out->num_params = 2;
         },
         "its name fills the host's field of 31 characters"},
    };
    for (const auto& c : cases) {
        // The trailing pack swallows the entry point arguments that the cases don't use.
        auto reports = reports_of(PF_Cmd_PARAMS_SETUP, [&](PF_InData* in, PF_OutData* out, auto...) {
            c.body(in, out);
            return PF_Err_NONE;
        });
        // Has to be a fatal check, because the next line indexes the first report.
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_THAT(reports[0], HasSubstr(c.report)) << c.what;
    }
    // The parameter of the last case is now the first one, so each PARAMS_SETUP starts from an
    // empty list instead of adding to the earlier cases. The overlong name is cut to 31
    // characters.
    EXPECT_EQ(host.parameters().at(0).name, std::string(31, 'x'));
}

// ---- Values -------------------------------------------------------------------------

TEST_F(Standalone_Host_Test, ChecksOutValuesAtTheirTime) {
    start();
    // Half resolution on both axes affects the point values below, which are given in downsampled
    // pixels.
    host.settings().downsample_x = {1, 2};
    host.settings().downsample_y = {1, 2};
    // Two keyframes, 1 at time 0 and 3 at time 200. At time 100 the slider gives 1 + (3 - 1) * 100
    // / 200 = 2.
    host.set_float("gain", 1.0, 0);
    host.set_float("gain", 3.0, 200);
    host.set_popup(fake::Mode, 1, 0);
    host.set_popup(fake::Mode, 3, 200);
    host.set_color("tint", 0.2, 0.4, 0.6);

    // Opens a command without calling any entry point, so the test itself plays the plug-in
    // through the records in c. Nothing is reported until end_command() closes it.
    Command c = host.begin_command(PF_Cmd_USER_CHANGED_PARAM);
    // Checks a parameter out and straight back in, then returns the test's own copy of the record,
    // so callers can read it without leaving a checkout open.
    auto at = [&](int slot, A_long time) {
        PF_ParamDef def{};
        EXPECT_EQ(PF_CHECKOUT_PARAM(c.in_data, slot, time, 100, 2500, &def), PF_Err_NONE);
        PF_CHECKIN_PARAM(c.in_data, &def);
        return def;
    };
    EXPECT_DOUBLE_EQ(at(fake::Gain, 100).u.fs_d.value, 2.0);  // halfway between keyframes
    EXPECT_DOUBLE_EQ(at(fake::Gain, 900).u.fs_d.value, 3.0);  // held after the last one
    EXPECT_EQ(at(fake::Mode, 100).u.pd.value, 1);             // popups hold
    EXPECT_EQ(at(fake::Turn, 0).u.ad.value, 90 << 16);        // the default
    // The point's default is 50% and 25% of the 20 x 10 input, at half resolution.
    EXPECT_EQ(at(fake::Centre, 0).u.td.x_value, 5 << 16);
    // 25% of 10 is 2.5, halved to 1.25, which in 16.16 fixed point is 5 * 65536 / 4 = 81920.
    // Likewise x is 50% of 20, halved to 5.
    EXPECT_EQ(at(fake::Centre, 0).u.td.y_value, (5 << 16) / 4);
    PF_ParamDef tint = at(fake::Tint, 0);
    // The colour was set in the range 0 to 1, and the record holds bytes: 0.2 * 255 = 51 and 0.4 *
    // 255 = 102.
    EXPECT_EQ(tint.u.cd.value.red, 51);
    EXPECT_EQ(tint.u.cd.value.green, 102);
    EXPECT_EQ(c.params[fake::Gain]->u.fs_d.value, 1.0);  // the params array is at the current time

    // The colour suite answers the full precision of the record it is given.
    PF_ParamDef held{};
    // This record stays checked out while the colour suite reads it, unlike those that come from
    // at().
    PF_CHECKOUT_PARAM(c.in_data, fake::Tint, 0, 100, 2500, &held);
    auto* colors = fake::acquire<PF_ColorParamSuite1>(c.in_data, kPFColorParamSuite, kPFColorParamSuiteVersion1);
    PF_PixelFloat f{};
    EXPECT_EQ(colors->PF_GetFloatingPointColorFromColorDef(c.in_data->effect_ref, &held, &f), PF_Err_NONE);
    EXPECT_FLOAT_EQ(f.green, 0.4f);
    c.in_data->pica_basicP->ReleaseSuite(kPFColorParamSuite, kPFColorParamSuiteVersion1);
    PF_ParamDef copy = held;  // a check-in through a copy of the record counts
    PF_CHECKIN_PARAM(c.in_data, &copy);
    // An empty list shows that every checkout and suite acquisition above was matched by its
    // return.
    EXPECT_THAT(host.end_command().reports, IsEmpty());
}

// A setter throws rather than converting or clamping: a number for a colour, a fourth choice where
// 3 is the last one accepted, a name nobody registered, and a value for a layer control.
TEST_F(Standalone_Host_Test, SettersCheckTheKindOfTheControl) {
    start();
    EXPECT_THROW(host.set_float("tint", 1.0), std::invalid_argument);
    EXPECT_THROW(host.set_popup("mode", 4), std::invalid_argument);
    EXPECT_THROW(host.set_float("nothing", 1.0), std::invalid_argument);
    EXPECT_THROW(host.set_value("mask layer", Param_Value{}), std::invalid_argument);
}

// Covers two ways for an effect to change its controls: editing the params array it was given, and
// passing a record to the parameter utilities suite. After the command the host's own state must
// show both.
TEST_F(Standalone_Host_Test, TakesOverWhatThePluginChanged) {
    start();
    auto reports = reports_of(
        PF_Cmd_USER_CHANGED_PARAM,
        [](PF_InData* in, PF_OutData*, PF_ParamDef** params, PF_LayerDef*, void* extra) {
            // The index comes from the Command_Options passed at the end of the call.
            EXPECT_EQ(static_cast<PF_UserChangedParamExtra*>(extra)->param_index, fake::Flip);
            params[fake::Gain]->u.fs_d.value = 2.5;
            // The change flag marks the edited value as one for the host to keep. The popup below
            // only gets a new UI flag and its value is left alone.
            params[fake::Gain]->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
            params[fake::Mode]->ui_flags |= PF_PUI_DISABLED;
            auto* utils = fake::acquire<PF_ParamUtilsSuite1>(in, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion1);
            // No change flag is set for this one; it is handed over by the suite call on the next
            // line.
            params[fake::Turn]->u.ad.value = 45 << 16;
            utils->PF_UpdateParamUI(in->effect_ref, fake::Turn, params[fake::Turn]);
            in->pica_basicP->ReleaseSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion1);
            return PF_Err_NONE;
        },
        Command_Options{fake::Flip});
    EXPECT_THAT(reports, IsEmpty());
    EXPECT_EQ(host.value("gain").v[0], 2.5);
    // The record holds the angle in 16.16 fixed point while the host's value is in plain degrees,
    // so 45 << 16 comes back as 45.0.
    EXPECT_EQ(host.value("turn").v[0], 45.0);
    EXPECT_EQ(host.record("mode").ui_flags & PF_PUI_DISABLED, PF_PUI_DISABLED);
    // Only the suite call is logged as a UI update. The popup's flag, changed in the params array,
    // reaches the record without one.
    ASSERT_EQ(host.ui_updates().size(), 1u);
    EXPECT_EQ(host.ui_updates()[0].first, fake::Turn);
}

// ---- Rendering ------------------------------------------------------------------------

struct Path_Case {
    // One combination of host, render path and bit depth; the list at the instantiation decides
    // which ones run.
    Host_Kind kind;
    Render_Path path;
    int bits;
};

// Inherits the fixture's host and start() and adds the parameter, so one test body serves every
// combination.
class Render_Path_Test : public Standalone_Host_Test, public ::testing::WithParamInterface<Path_Case> {};

// Renders at gain 0.5 and compares each channel with a value worked out here from the input, so it
// checks the conversion into the world, the effect and the conversion back together.
TEST_P(Render_Path_Test, RendersThroughEveryPathAndFormat) {
    const Path_Case& p = GetParam();
    start(p.kind);
    host.settings().bits = p.bits;
    // Differs from the 32 bytes the layout tests see by default, so an effect that steps by width
    // instead of rowbytes would read the wrong pixels.
    host.settings().row_padding = 24;
    Layer input = gradient_layer(20, 10, full_value(p.bits));
    host.set_input(input);
    // Must follow start(), since the setters look controls up by their registered names.
    host.set_float("gain", 0.5);
    Frame_Result frame = host.render_frame(fake::entry, p.path);
    EXPECT_EQ(frame.err, PF_Err_NONE);
    EXPECT_THAT(frame.reports(), IsEmpty());
    ASSERT_EQ(frame.output.width, 20);
    ASSERT_EQ(frame.output.height, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            for (int c = 0; c < 4; ++c) {
                // At integer depths the host rounds the input and the effect then truncates its
                // product. At 8 bits, x = 1 has red 12.75, which becomes 13, then 6.5, then 6.
                // Alpha is scaled too: 255 gives 127.
                float v = std::round(input.image.at(x, y)[c]);
                float want = p.bits == 32 ? input.image.at(x, y)[c] * 0.5f : std::trunc(v * 0.5f);
                // Integer depths must match exactly; only floats get a tolerance.
                ASSERT_NEAR(frame.output.at(x, y)[c], want, p.bits == 32 ? 1e-6 : 0) << x << "," << y << "," << c;
            }
}

// Layers given already in the world layout, and an output laid into the caller's
// buffer, give the same pixels as Images do, and a buffer reused for a second frame
// is as good as a new one.
TEST_P(Render_Path_Test, RendersPixelsInTheWorldLayoutAsImages) {
    const Path_Case& p = GetParam();
    start(p.kind);
    host.settings().bits = p.bits;
    const World_Format format{p.kind, p.bits};
    // The job is rendered first from plain Images to get the reference, then its layers are
    // swapped for world pixels and it is rendered again. Controls, path and sizes stay the same,
    // so only the way pixels travel differs.
    Render_Job job;
    job.path = p.path;
    job.input = gradient_layer(20, 10, full_value(p.bits));
    // The mask has another size than the input, so a layer laid out with the other's dimensions
    // would not fit.
    job.mask = gradient_layer(7, 5, full_value(p.bits));
    job.controls = {{"gain", Param_Value{{0.5, 0, 0, 0}}, std::nullopt}};
    const Image expected = host.render(fake::entry, job).output;

    // Builds the bytes with the row size derived from the host's current padding. The shape is set
    // first and the bytes after it; both must use the same rowbytes, or rows would be read at the
    // wrong offsets.
    auto in_world_layout = [&](const Image& image) {
        auto pixels = std::make_shared<World_Pixels>();
        const std::size_t rowbytes = world_rowbytes(format, image.width, host.settings().row_padding);
        pixels->reshape(format, image.width, image.height, rowbytes);
        pixels->bytes = world_bytes(image, format, static_cast<int>(rowbytes), 0);
        return pixels;
    };
    job.input.pixels = in_world_layout(job.input.image);
    job.mask->pixels = in_world_layout(job.mask->image);
    // With the Images emptied, a matching result can only come from the world pixels.
    job.input.image = job.mask->image = Image();
    World_Pixels output;
    job.output_into = &output;
    // The second pass finds the output buffer already shaped and filled by the first, and must
    // still produce the same pixels.
    for (int frame = 0; frame < 2; ++frame) {
        Frame_Result result = host.render(fake::entry, job);
        EXPECT_EQ(result.err, PF_Err_NONE);
        EXPECT_THAT(result.reports(), IsEmpty());
        // The pixels went to the caller's buffer, so the result's own image stays empty.
        EXPECT_EQ(result.output.width, 0);
        ASSERT_EQ(output.width, 20);
        ASSERT_EQ(output.height, 10);
        EXPECT_EQ(output.format, format);
        const Image got = image_from_world(output);
        ASSERT_EQ(got.rgba, expected.rgba) << "frame " << frame;
    }
}

// After Effects has no classic case at 32 bits because the host refuses it with an exception, and
// Premiere Pro has no smart cases because it renders classic even when asked for smart.
INSTANTIATE_TEST_SUITE_P(Paths, Render_Path_Test,
                         ::testing::Values(Path_Case{Host_Kind::After_Effects, Render_Path::Smart, 8},
                                           Path_Case{Host_Kind::After_Effects, Render_Path::Smart, 16},
                                           Path_Case{Host_Kind::After_Effects, Render_Path::Smart, 32},
                                           Path_Case{Host_Kind::After_Effects, Render_Path::Classic, 8},
                                           Path_Case{Host_Kind::After_Effects, Render_Path::Classic, 16},
                                           Path_Case{Host_Kind::Premiere, Render_Path::Classic, 8},
                                           Path_Case{Host_Kind::Premiere, Render_Path::Classic, 16},
                                           Path_Case{Host_Kind::Premiere, Render_Path::Classic, 32}),
                         [](const ::testing::TestParamInfo<Path_Case>& info) {
                             // Yields names such as AfterEffectsSmart8. GoogleTest needs them
                             // unique and free of spaces and punctuation.
                             const Path_Case& p = info.param;
                             return std::string(p.kind == Host_Kind::Premiere ? "Premiere" : "AfterEffects") +
                                    (p.path == Render_Path::Smart ? "Smart" : "Classic") + std::to_string(p.bits);
                         });

// Reads the raw records a render command hands out, first from a started Premiere Pro host, then
// from two hosts that were never started.
TEST_F(Standalone_Host_Test, HandsOutWorldsInTheHostsLayout) {
    start(Host_Kind::Premiere);
    host.settings().bits = 16;
    Layer input = gradient_layer(8, 4, 32768);
    input.origin_x = 3;
    input.pixel_aspect = {10, 11};
    host.set_input(input);
    Command c = host.begin_command(PF_Cmd_RENDER);
    const PF_LayerDef& in = c.params[0]->u.ld;
    EXPECT_EQ(in.width, 8);
    // 8 pixels of 4 channels at 2 bytes each, plus 32 bytes of padding: 96.
    EXPECT_EQ(in.rowbytes, 8 * 8 + 32);  // rows are wider than their pixels
    EXPECT_EQ(in.origin_x, 3);
    EXPECT_EQ(in.pix_aspect_ratio.num, 10);
    // Blue, green, red, alpha at 16 bits.
    const auto* px =
        reinterpret_cast<const A_u_short*>(reinterpret_cast<const char*>(in.data) + 2 * in.rowbytes) + 4 * 2;
    // This is pixel (2, 2) of the 8 x 4 gradient: blue 32768 / 4 = 8192, green 32768 * 2 / 4 =
    // 16384, red 32768 * 2 / 8 = 8192.
    EXPECT_EQ(px[0], 8192);
    EXPECT_EQ(px[1], 16384);
    EXPECT_EQ(px[2], 8192);
    EXPECT_EQ(px[3], 32768);
    EXPECT_EQ(c.output->width, 8);
    // No layer was connected to the mask, and its record shows that with a null pointer here.
    EXPECT_EQ(c.params[fake::Mask]->u.ld.reserved0, nullptr);
    host.end_command();

    // Layers checked out under Premiere Pro come in 8 bits unless the effect asks otherwise.
    Standalone_Host plain(host.settings());
    // This host has the same 16-bit settings, but its effect never ran a setup command and so
    // never asked for checkouts in the render's format. The checked-out rows are 8 * 4 + 32 = 64
    // bytes instead of 96.
    plain.set_input(input);
    c = plain.begin_command(PF_Cmd_RENDER);
    PF_ParamDef layer{};
    PF_CHECKOUT_PARAM(c.in_data, 0, 0, 100, 2500, &layer);
    EXPECT_EQ(layer.u.ld.rowbytes, 8 * 4 + 32);
    PF_CHECKIN_PARAM(c.in_data, &layer);
    EXPECT_THAT(plain.end_command().reports, IsEmpty());

    // A host can hand out layers at another depth than its render.
    Standalone_Host deep;
    // Only layers that are checked out follow this setting: 8 * 16 + 32 = 160 bytes a row, while
    // the output keeps the render's 8 bits and 64 bytes.
    deep.settings().layer_bits = 32;
    deep.set_input(input);
    c = deep.begin_command(PF_Cmd_RENDER);
    PF_CHECKOUT_PARAM(c.in_data, 0, 0, 100, 2500, &layer);
    EXPECT_EQ(layer.u.ld.rowbytes, 8 * 16 + 32);
    EXPECT_EQ(c.output->rowbytes, 8 * 4 + 32);
    PF_CHECKIN_PARAM(c.in_data, &layer);
    EXPECT_THAT(deep.end_command().reports, IsEmpty());
}

// Partial boxes still count as pixels: a width of 5 at 1/2 gives 3, and a height of 3 at 1/3 gives
// 1.
TEST_F(Standalone_Host_Test, DownsamplesLayersAndScalesTheRequest) {
    start();
    host.settings().downsample_x = {1, 2};
    host.settings().downsample_y = {1, 3};
    Layer input;
    input.image = Image(5, 3, 0, 0, 0, 255);
    // The only two red pixels both fall in the first 2 x 3 box, so its average is (30 + 90) / 6 =
    // 20. The default gain passes that through unchanged.
    input.image.at(0, 0)[0] = 30;
    input.image.at(1, 2)[0] = 90;
    host.set_input(input);
    Frame_Result frame = host.render_frame(fake::entry, Render_Path::Smart);
    ASSERT_EQ(frame.output.width, 3);
    ASSERT_EQ(frame.output.height, 1);
    EXPECT_EQ(frame.output.at(0, 0)[0], 20);  // the average of a 2 x 3 box
    const auto& checkouts = host.last_pre_render().checkouts;
    ASSERT_EQ(checkouts.size(), 2u);
    // The request is in downsampled pixels, 3 wide, while the reference size stays that of the
    // full layer, 5 wide. The input is the first checkout and the mask the second.
    EXPECT_EQ(checkouts[0].request.rect.right, 3);
    EXPECT_EQ(checkouts[0].result.ref_width, 5);
    EXPECT_FALSE(checkouts[1].connected);  // nothing on "mask layer"
}

// An effect may return less than was asked for. The frame keeps its full size, and what the effect
// didn't cover stays transparent.
TEST_F(Standalone_Host_Test, PlacesTheSmartOutputInTheRequestedFrame) {
    start();
    host.set_input(gradient_layer(20, 10, 255));
    fake::overrides()[PF_Cmd_SMART_PRE_RENDER] = [](PF_InData* in, PF_OutData*, PF_ParamDef**, PF_LayerDef*,
                                                    void* extra) {
        // The fake's own pre-render does the layer checkouts that the render needs; the result
        // rectangle is narrowed afterwards so that this value is the one the host sees.
        PF_Err err = fake::pre_render(in, static_cast<PF_PreRenderExtra*>(extra));
        static_cast<PF_PreRenderExtra*>(extra)->output->result_rect = PF_LRect{5, 2, 15, 8};
        return err;
    };
    Frame_Result frame = host.render_frame(fake::entry, Render_Path::Smart);
    EXPECT_THAT(frame.reports(), IsEmpty());
    EXPECT_EQ(frame.output.at(0, 0)[3], 0);  // outside the result: nothing
    EXPECT_EQ(frame.output.at(5, 2)[3], 255);
    // The right and bottom edges are exclusive: with a rectangle of 5, 2 to 15, 8 the last covered
    // pixel is (14, 7).
    EXPECT_EQ(frame.output.at(14, 7)[3], 255);
    EXPECT_EQ(frame.output.at(15, 7)[3], 0);
}

TEST_F(Standalone_Host_Test, OffersTheDepthChannel) {
    start();
    Layer mask = gradient_layer(2, 2, 255);
    // Four depths for 2 x 2 pixels, stored row by row, so 4.5 belongs to the second pixel of the
    // second row.
    mask.depth = Depth_Channel{2, 2, true, {1.5, 2.5, 3.5, 4.5}};
    host.connect_layer("mask layer", mask);
    Command c = host.begin_command(PF_Cmd_RENDER);
    auto* suite = fake::acquire<PF_ChannelSuite1>(c.in_data, kPFChannelSuite1, kPFChannelSuiteVersion1);
    PF_Boolean found = 0;
    PF_ChannelRef ref{};
    PF_ChannelDesc desc{};
    ASSERT_EQ(suite->PF_GetLayerChannelTypedRefAndDesc(c.in_data->effect_ref, fake::Mask, PF_ChannelType_DEPTH, &found,
                                                       &ref, &desc),
              PF_Err_NONE);
    EXPECT_TRUE(found);
    EXPECT_EQ(desc.data_type, PF_DataType_DOUBLE);
    PF_ChannelChunk chunk{};
    ASSERT_EQ(suite->PF_CheckoutLayerChannel(c.in_data->effect_ref, &ref, 0, 100, 2500, PF_DataType_DOUBLE, &chunk),
              PF_Err_NONE);
    // Steps by the chunk's row size in bytes before treating the data as doubles, as rows need not
    // be packed.
    EXPECT_EQ(static_cast<const double*>(
                  static_cast<const void*>(static_cast<const char*>(chunk.dataPV) + chunk.row_bytesL))[1],
              4.5);
    // The flag still holds true from the query above, so the host has to write false itself.
    suite->PF_GetLayerChannelTypedRefAndDesc(c.in_data->effect_ref, 0, PF_ChannelType_DEPTH, &found, &ref, &desc);
    EXPECT_FALSE(found);  // the input has none
    auto reports = host.end_command().reports;
    // The channel and the suite are left open on purpose, so closing the command must name both;
    // their order is not part of the check.
    EXPECT_THAT(reports, UnorderedElementsAre(HasSubstr("a channel of parameter 7 checked out and not checked in"),
                                              HasSubstr("\"PF AE Channel Suite\" version 1 acquired 1 time(s) more")));
}

// ---- Conformance ------------------------------------------------------------------------

TEST_F(Standalone_Host_Test, ReportsWhatThePluginLeftBehind) {
    // Every handler below stands in for the effect's render and makes one mistake only, cleaning
    // up whatever else it used, since exactly one report is expected for each.
    start();
    struct Case {
        const char* what;
        fake::Handler body;
        const char* report;
    };
    // The order matters: the last part of this test picks two of these cases by index, so new ones
    // belong at the end.
    std::vector<Case> cases = {
        {"a parameter not checked in",
         [](PF_InData* in, auto...) {
             PF_ParamDef d{};
             return PF_CHECKOUT_PARAM(in, fake::Gain, 200, 100, 2500, &d);
         },
         "parameter 1 checked out at time 200 and not checked in"},
        {"a suite not released",
         [](PF_InData* in, auto...) {
             fake::acquire<PF_WorldSuite2>(in, kPFWorldSuite, kPFWorldSuiteVersion2);
             return PF_Err_NONE;
         },
         "suite \"PF World Suite\" version 2 acquired 1 time(s) more than released"},
        {"a handle not disposed",
         [](PF_InData* in, auto...) {
             // The suite is released again so that the handle is the only thing left over.
             auto* h = fake::acquire<PF_HandleSuite1>(in, kPFHandleSuite, kPFHandleSuiteVersion1);
             h->host_new_handle(100);
             in->pica_basicP->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion1);
             return PF_Err_NONE;
         },
         "handle of 100 bytes not disposed"},
        {"a callback from another thread",
         [](PF_InData* in, auto...) {
             // The join keeps the call within the command's lifetime, so the thread is the only
             // thing wrong with it.
             std::thread([in] { PF_PROGRESS(in, 0, 1); }).join();
             return PF_Err_NONE;
         },
         "progress was called from a thread other than the one that called the entry point"},
        {"a suite released twice",
         [](PF_InData* in, auto...) {
             // Nothing was acquired in this command, so even one release is too many. The report
             // says version 2 because that is the value of the constant named Version1.
             in->pica_basicP->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion1);
             return PF_Err_NONE;
         },
         "ReleaseSuite of \"PF Handle Suite\" version 2, which is not acquired"},
        {"a parameter checked in twice",
         [](PF_InData* in, auto...) {
             PF_ParamDef d{};
             PF_CHECKOUT_PARAM(in, fake::Gain, 0, 100, 2500, &d);
             PF_CHECKIN_PARAM(in, &d);
             // The first check-in closed the checkout, so this one refers to a record the host no
             // longer counts as out.
             return PF_CHECKIN_PARAM(in, &d);
         },
         "checkin_param of a record that is not checked out"},
        {"a write into the input",
         [](PF_InData*, PF_OutData*, PF_ParamDef** params, auto...) {
             *reinterpret_cast<char*>(params[0]->u.ld.data) = 1;
             // In After Effects' ARGB layout the byte just written was the first pixel's alpha,
             // 255, so storing 1 really changes the input.
             return PF_Err_NONE;
         },
         "the plug-in wrote into the input, which is an input"},
        {"a write past the output's rows",
         [](PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef* output, void*) {
             // At 8 bits the pixels of a 20-wide row end at byte 80. This writes the first padding
             // byte, which is still inside the buffer but not the effect's to use.
             reinterpret_cast<char*>(output->data)[output->width * 4] = 1;
             return PF_Err_NONE;
         },
         "wrote past the end of a row of the output"},
        {"a message longer than its field",
         [](PF_InData* in, PF_OutData* out, auto...) {
             // 300 characters are cut to 255 plus the terminator, and the cut is reported instead
             // of overrunning the field.
             in->utils->ansi.sprintf(out->return_msg, "%s", std::string(300, 'm').c_str());
             EXPECT_EQ(std::strlen(out->return_msg), 255u);
             return PF_Err_NONE;
         },
         "sprintf formatted 300 characters into a field of 255"},
    };
    for (auto& c : cases) {
        // Passes a copy of the handler, which leaves the case usable for the second half of the
        // test.
        auto reports = reports_of(PF_Cmd_RENDER, c.body);
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_THAT(reports[0], HasSubstr(c.report)) << c.what;
        EXPECT_THAT(reports[0], HasSubstr("PF_Cmd_RENDER: ")) << c.what;
    }

    // The same writes into a layer handed out in place from its pixels, and into
    // the caller's output buffer.
    Render_Job job;
    // The handlers are installed for PF_Cmd_RENDER, which the smart path would not send.
    job.path = Render_Path::Classic;
    job.input = gradient_layer(20, 10, 255);
    auto pixels = std::make_shared<World_Pixels>();
    const World_Format format{Host_Kind::After_Effects, 8};
    pixels->reshape(format, 20, 10, world_rowbytes(format, 20, host.settings().row_padding));
    // Uses the rowbytes that reshape() was given, so the bytes and the recorded shape agree.
    pixels->bytes = world_bytes(job.input.image, format, static_cast<int>(pixels->rowbytes), 0);
    job.input.pixels = pixels;
    World_Pixels output;
    job.output_into = &output;
    // Indices 6 and 7 are the write into the input and the write past the output's rows.
    for (int write : {6, 7}) {
        fake::overrides()[PF_Cmd_RENDER] = cases[write].body;
        Frame_Result frame = host.render(fake::entry, job);
        fake::overrides().erase(PF_Cmd_RENDER);
        EXPECT_THAT(frame.reports(), ElementsAre(HasSubstr(cases[write].report))) << cases[write].what;
    }
}

// The host catches what the handler throws, turns it into an error code and puts the exception's
// text in the report, so the test process survives.
TEST_F(Standalone_Host_Test, AnExceptionFromTheEntryPointIsReported) {
    start();
    fake::overrides()[PF_Cmd_ABOUT] = [](auto...) -> PF_Err { throw std::runtime_error("boom"); };
    Command_Result r = host.about(fake::entry);
    EXPECT_EQ(r.err, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_THAT(r.reports, ElementsAre(HasSubstr("an exception left the entry point: boom")));
}

// ---- Faults -------------------------------------------------------------------------------

TEST_F(Standalone_Host_Test, InjectsFaults) {
    start();
    // The faults are set only now so that the setup commands in start() run undisturbed.
    host.faults().missing_suites = {kPFHandleSuite};
    host.faults().null_suites = {kPFWorldSuite};
    host.faults().failing_callbacks = {{"checkout_param", PF_Err_OUT_OF_MEMORY}};
    host.faults().refuse_new_handle = true;
    host.faults().cancel_after_progress_calls = 2;
    Command c = host.begin_command(PF_Cmd_RENDER);
    // Starts as a non-null pointer, so the null found below must have been written by the host.
    const void* table = &c;
    EXPECT_EQ(c.in_data->pica_basicP->AcquireSuite(kPFHandleSuite, 2, &table), kSPSuiteNotFoundError);
    // A null suite differs from a missing one: the call succeeds but yields no table. It still
    // counts as acquired, which is why it is released below.
    EXPECT_EQ(c.in_data->pica_basicP->AcquireSuite(kPFWorldSuite, 2, &table), kSPNoError);
    EXPECT_EQ(table, nullptr);
    c.in_data->pica_basicP->ReleaseSuite(kPFWorldSuite, 2);
    auto* handles = fake::acquire<PF_HandleSuite1>(c.in_data, kPFHandleSuite, 2);
    EXPECT_EQ(handles, nullptr);
    // Faults are consulted at each call, so clearing this one takes effect within the open
    // command.
    host.faults().missing_suites.clear();
    handles = fake::acquire<PF_HandleSuite1>(c.in_data, kPFHandleSuite, 2);
    EXPECT_EQ(handles->host_new_handle(8), nullptr);
    c.in_data->pica_basicP->ReleaseSuite(kPFHandleSuite, 2);
    PF_ParamDef d{};
    // A checkout that failed leaves nothing to check in; the empty report at the end confirms it.
    EXPECT_EQ(PF_CHECKOUT_PARAM(c.in_data, 1, 0, 100, 2500, &d), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(PF_PROGRESS(c.in_data, 1, 3), PF_Err_NONE);
    EXPECT_EQ(PF_PROGRESS(c.in_data, 2, 3), PF_Err_NONE);
    // With a limit of 2, the first two calls pass and the third is told to cancel. The cancelled
    // call is counted as well.
    EXPECT_EQ(PF_PROGRESS(c.in_data, 3, 3), PF_Interrupt_CANCEL);
    EXPECT_EQ(host.progress_calls(), 3);
    // Injected failures are the host's doing and must not show up as mistakes of the effect.
    EXPECT_THAT(host.end_command().reports, IsEmpty());

    // A user's cancel reaches the plug-in the same way.
    host.faults() = Faults{};
    bool cancelled = false;
    // The callback holds a reference to a local variable and the host outlives it, so no command
    // may run after this test body ends.
    host.settings().user_cancelled = [&] { return cancelled; };
    c = host.begin_command(PF_Cmd_RENDER);
    EXPECT_EQ(PF_PROGRESS(c.in_data, 1, 3), PF_Err_NONE);
    cancelled = true;
    EXPECT_EQ(PF_PROGRESS(c.in_data, 2, 3), PF_Interrupt_CANCEL);
    EXPECT_THAT(host.end_command().reports, IsEmpty());
}

// The full life of a handle through the suite: create, lock to get a pointer, write all 64 bytes,
// unlock, dispose. Skipping the dispose or the suite's release would each leave a report.
TEST_F(Standalone_Host_Test, HandlesAreHostMemory) {
    start();
    Command c = host.begin_command(PF_Cmd_RENDER);
    auto* h = fake::acquire<PF_HandleSuite1>(c.in_data, kPFHandleSuite, 2);
    PF_Handle handle = h->host_new_handle(64);
    auto* p = static_cast<unsigned char*>(h->host_lock_handle(handle));
    ASSERT_NE(p, nullptr);
    std::memset(p, 7, 64);
    h->host_unlock_handle(handle);
    h->host_dispose_handle(handle);
    c.in_data->pica_basicP->ReleaseSuite(kPFHandleSuite, 2);
    EXPECT_THAT(host.end_command().reports, IsEmpty());
}

// ---- Identity and the whole sequences ---------------------------------------------------------

TEST_F(Standalone_Host_Test, TellsItsIdentity) {
    // The host is not started: the test opens the very first command by itself, when no parameters
    // are registered yet and the params array is therefore null.
    host.settings().kind = Host_Kind::Premiere;
    host.settings().premiere_version = {25, 0, 3};
    host.settings().time_step = 40;
    Command c = host.begin_command(PF_Cmd_GLOBAL_SETUP);
    EXPECT_EQ(c.in_data->appl_id, appl_id_premiere);
    EXPECT_EQ(c.in_data->time_step, 40);
    EXPECT_EQ(c.params, nullptr);
    auto* info = fake::acquire<PrSDKAppInfoSuite>(c.in_data, kPrSDKAppInfoSuite, 2);
    VersionInfo v{};
    EXPECT_EQ(info->GetAppInfo(PrSDKAppInfoSuite::kAppInfo_Version, &v), suiteError_NoError);
    // Major and patch are the first and last of the three numbers set above, here 25 and 3.
    EXPECT_EQ(v.major, 25u);
    EXPECT_EQ(v.patch, 3u);
    c.in_data->pica_basicP->ReleaseSuite(kPrSDKAppInfoSuite, 2);
    host.end_command();
}

TEST_F(Standalone_Host_Test, FillsEveryFieldOfTheRecordsItHandsOut) {
    start();
    Command c = host.begin_command(PF_Cmd_RENDER);
    const PF_InData& in = *c.in_data;
    EXPECT_EQ(in.quality, PF_Quality_HI);
    EXPECT_EQ(in.field, PF_Field_FRAME);
    // 180 degrees in 16.16 fixed point.
    EXPECT_EQ(in.shutter_angle, 180 << 16);
    EXPECT_EQ(in.in_flags, PF_InFlag_NONE);
    EXPECT_EQ(in.output_origin_x, 0);
    EXPECT_EQ(in.extent_hint.right, 20);
    EXPECT_EQ(c.out_data->width, 20);
    EXPECT_EQ(c.output->world_flags & PF_WorldFlag_WRITEABLE, PF_WorldFlag_WRITEABLE);
    // Every entry of the callback tables leads somewhere: to the host or to a trap.
    // Data slots (a deprecated pointer, the ANSI block's trailing number) are skipped.
    const auto all_set = [](const void* table, std::size_t size, std::set<std::size_t> data_offsets = {}) {
        const auto* slots = static_cast<void* const*>(table);
        for (std::size_t i = 0; i < size / sizeof(void*); ++i)
            if (data_offsets.count(i * sizeof(void*)) == 0 && slots[i] == nullptr) return false;
        return true;
    };
    EXPECT_TRUE(all_set(&in.inter, offsetof(PF_InteractCallbacks, reserved_str)));
    EXPECT_TRUE(all_set(in.utils, offsetof(PF_UtilCallbacks, reserved),
                        {offsetof(PF_UtilCallbacks, get_batch_func_is_deprecated),
                         offsetof(PF_UtilCallbacks, ansi) + offsetof(PF_ANSICallbacks, ansi_procs)}));
    EXPECT_TRUE(all_set(in.pica_basicP, sizeof(SPBasicSuite)));
    auto* worlds = fake::acquire<PF_WorldSuite2>(c.in_data, kPFWorldSuite, kPFWorldSuiteVersion2);
    EXPECT_TRUE(all_set(worlds, sizeof(PF_WorldSuite2)));
    c.in_data->pica_basicP->ReleaseSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
    EXPECT_THAT(host.end_command().reports, IsEmpty());
}

// A trap returns a harmless value of its type and records its own name. The handler calls four of
// them and keeps its other use of the host correct, so that the traps are the only reports.
TEST_F(Standalone_Host_Test, AnEntryThePluginMustNeverCallIsATrapThatNamesItself) {
    start();
    auto reports = reports_of(PF_Cmd_SEQUENCE_SETUP, [](PF_InData* in, PF_OutData*, PF_ParamDef**, PF_LayerDef*,
                                                        void*) {
        // The trap doesn't compute anything, hence 0 instead of the sine of 0.5.
        EXPECT_EQ(in->utils->ansi.sin(0.5), 0.0);
        EXPECT_EQ(in->inter.abort(in->effect_ref), PF_Err_INVALID_CALLBACK);
        auto* worlds = fake::acquire<PF_WorldSuite2>(in, kPFWorldSuite, kPFWorldSuiteVersion2);
        PF_EffectWorld world{};
        EXPECT_EQ(worlds->PF_NewWorld(in->effect_ref, 4, 4, 1, PF_PixelFormat_ARGB32, &world), PF_Err_INVALID_CALLBACK);
        in->pica_basicP->ReleaseSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
        // The entry in the utilities table is a trap although the handle suite offers a working
        // function of the same name.
        EXPECT_EQ(in->utils->host_new_handle(16), nullptr);
        return PF_Err(PF_Err_NONE);
    });
    // One report for each call, in the order in which the handler made them.
    EXPECT_THAT(
        reports,
        ElementsAre("PF_Cmd_SEQUENCE_SETUP: the plug-in called in_data->utils->ansi.sin, an entry it must "
                    "never call",
                    "PF_Cmd_SEQUENCE_SETUP: the plug-in called in_data->inter.abort, an entry it must never call",
                    "PF_Cmd_SEQUENCE_SETUP: the plug-in called \"PF World Suite\" PF_NewWorld, an entry it must "
                    "never call",
                    "PF_Cmd_SEQUENCE_SETUP: the plug-in called in_data->utils->host_new_handle, an entry it "
                    "must never call"));
}

TEST_F(Standalone_Host_Test, HandsThePreRenderDataToTheRenderAndDisposesOfIt) {
    start();
    // The delete callback is a plain function pointer, so its lambda can't capture; statics are
    // reachable without capturing.
    static int disposed = 0;
    static int data = 7;
    // Statics keep their value when the test is repeated in one process, so the count is reset
    // here.
    disposed = 0;
    fake::overrides()[PF_Cmd_SMART_PRE_RENDER] = [](PF_InData* in, PF_OutData*, PF_ParamDef**, PF_LayerDef*,
                                                    void* extra) {
        auto* pre = static_cast<PF_PreRenderExtra*>(extra);
        const PF_Err err = fake::pre_render(in, pre);
        pre->output->pre_render_data = &data;
        // Adds 1 for the right pointer and 100 for a wrong one, so a final count of 1 proves a
        // single call with the right data.
        pre->output->delete_pre_render_data_func = [](void* p) { disposed += p == &data ? 1 : 100; };
        return err;
    };
    fake::overrides()[PF_Cmd_SMART_RENDER] = [](PF_InData* in, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void* extra) {
        auto* smart = static_cast<PF_SmartRenderExtra*>(extra);
        EXPECT_EQ(smart->input->pre_render_data, &data);
        // The data must still be alive while the render uses it; disposal comes afterwards.
        EXPECT_EQ(disposed, 0);
        return fake::smart_render(in, smart);
    };
    const Frame_Result frame = host.render_frame(fake::entry, Render_Path::Smart);
    EXPECT_EQ(frame.err, PF_Err_NONE);
    EXPECT_THAT(frame.reports(), IsEmpty());
    EXPECT_EQ(disposed, 1);
}

TEST_F(Standalone_Host_Test, RunsTheSequencesOfEachHost) {
    start(Host_Kind::Premiere);
    // The order is part of the check: the deepest format comes first.
    EXPECT_THAT(host.supported_pixel_formats(),
                ElementsAre(PrPixelFormat_BGRA_4444_32f, PrPixelFormat_BGRA_4444_16u, PrPixelFormat_BGRA_4444_8u));
    EXPECT_TRUE(host.checkouts_follow_render_format());
    Frame_Result frame = host.render_frame(fake::entry, Render_Path::Smart);  // Premiere renders classic
    std::vector<PF_Cmd> cmds;
    for (const auto& r : frame.commands) cmds.push_back(r.cmd);
    EXPECT_THAT(cmds, ElementsAre(PF_Cmd_FRAME_SETUP, PF_Cmd_RENDER, PF_Cmd_FRAME_SETDOWN));
    EXPECT_EQ(host.about(fake::entry).out_data.return_msg, std::string("Fake v1.2"));
    for (const auto& r : host.stop(fake::entry)) EXPECT_EQ(r.err, PF_Err_NONE);

    // A render the plug-in did not declare is reported.
    fake::overrides()[PF_Cmd_GLOBAL_SETUP] = [](auto...) { return PF_Err_NONE; };
    // A new host is needed because the fixture's one was started as Premiere Pro and has been
    // stopped.
    Standalone_Host ae;
    ae.set_input(gradient_layer(4, 4, 255));
    ae.start(fake::entry);
    EXPECT_THAT(ae.render_frame(fake::entry, Render_Path::Smart).reports(),
                ElementsAre(HasSubstr("smart rendering, which the plug-in did not declare")));
    ae.settings().bits = 32;
    // A depth the classic path can't carry under After Effects is the caller's mistake, so it
    // throws instead of being listed as a report on the effect.
    EXPECT_THROW(ae.render_frame(fake::entry, Render_Path::Classic), std::invalid_argument);
}

// A job brings its own layers, controls and time, so the 20 x 10 input from start() plays no part:
// (5, 3) is the last pixel of the job's 6 x 4 input.
TEST_F(Standalone_Host_Test, RendersAJob) {
    start();
    Render_Job job;
    job.input = gradient_layer(6, 4, 255);
    job.mask = gradient_layer(3, 3, 255);
    job.controls = {{"gain", Param_Value{{0.0, 0, 0, 0}}, std::nullopt}};
    job.time = 300;
    Frame_Result frame = host.render(fake::entry, job);
    EXPECT_THAT(frame.reports(), IsEmpty());
    EXPECT_EQ(frame.output.at(5, 3)[3], 0);  // gain 0
    EXPECT_TRUE(host.last_pre_render().checkouts[1].connected);
    EXPECT_EQ(host.last_pre_render().checkouts[1].time, 300);
}

// Four hosts each run their own command sequence at the same time. A host that mixed up commands
// between threads would leave reports such as a callback from the wrong thread.
TEST_F(Standalone_Host_Test, HostsOnSeveralThreadsKeepTheirOwnCommands) {
    std::vector<std::thread> threads;
    // Sized before any thread starts, so the elements never move and each thread can append to its
    // own without a lock.
    std::vector<std::vector<std::string>> reports(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &reports] {
            Standalone_Host own;
            own.set_input(gradient_layer(16, 8, 255));
            own.start(fake::entry);
            for (int frame = 0; frame < 5; ++frame) {
                auto r = own.render_frame(fake::entry, Render_Path::Smart).reports();
                reports[t].insert(reports[t].end(), r.begin(), r.end());
            }
        });
    // Every thread must be finished before the reports are read.
    for (auto& t : threads) t.join();
    for (const auto& r : reports) EXPECT_THAT(r, IsEmpty());
}

TEST(Plugin_Library_Test, LoadsTheEntryPointByPath) {
    // Declared before the host and so destroyed after it, which keeps the library object around
    // for as long as the host that calls into it.
    Plugin_Library library(FAKE_PLUGIN_PATH);
    Standalone_Host host;
    host.set_input(gradient_layer(4, 2, 255));
    for (const auto& r : host.start(library.entry_point())) EXPECT_EQ(r.err, PF_Err_NONE);
    EXPECT_EQ(host.parameters().size(), 7u);
    EXPECT_EQ(host.render_frame(library.entry_point(), Render_Path::Smart).err, PF_Err_NONE);

    // A try block instead of EXPECT_THROW, because the message has to name the path that failed to
    // load.
    try {
        Plugin_Library missing("/nonexistent/plugin.so");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("/nonexistent/plugin.so"));
    }
}

}  // namespace
}  // namespace qm::standalone
