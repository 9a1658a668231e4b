// The plug-in library as a host loads it: by path, through its one exported entry
// point, driven by the strict standalone host the way After Effects and Premiere
// Pro drive it. Renders are compared with the effect rendered directly.
//
// Tests that read the plug-in's log or crash report load a copy of the library
// from their own home folder, so the copy's log starts afresh in that folder.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "effect/morvane_parameter.h"
#include "effect/morvane_plugin.h"
#include "support/test_parameter_factory.h"
#include "tests/ae_host/adapter_test.h"

#include "support/photograph.h"

#ifndef MORVANE_PLUGIN_PATH
#error "MORVANE_PLUGIN_PATH must name the built plug-in library"
#endif

namespace qm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using standalone::Host_Kind;
using standalone::Image;
using standalone::Render_Path;

const std::string plugin_path = MORVANE_PLUGIN_PATH;

// A file that is missing or cannot be opened gives an empty string and no error, so a test that
// looks for text in a log or report fails on its own expectation.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// ---------------------------------------------------------------------------
// The frame every path renders: a small synthetic image, a mask of the same
// size, and every control away from its default with values that every host
// record holds exactly.

// A component of level k in 0..15 at a depth, in the host's component units.
float level(int k, int bits) {
    // Level 15 is full scale at 8 bits (15 * 17 = 255) and at 32 bits (15 / 15 = 1.0), but 32760
    // at 16 bits, just under the 32768 that stands for white there. Integer depths get whole
    // numbers, so the later cast to the component type loses nothing.
    if (bits == 8) return static_cast<float>(k * 17);
    if (bits == 16) return static_cast<float>(k * 2184);
    return static_cast<float>(k) / 15.0f;
}

// The pattern depends only on position and seed, so two calls with the same arguments give the
// same image, and a different seed gives a different one. At 8 bits with seed 0, pixel (1, 0) has
// levels 7, 1, 0 and 14, that is 119, 17, 0 and 238.
Image test_image(int bits, int seed) {
    Image image(24, 16);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            float* p = image.at(x, y);
            p[0] = level((x * 7 + y * 3 + seed) % 16, bits);
            p[1] = level((x + y * 5 + seed * 3) % 16, bits);
            p[2] = level((x * y + seed) % 16, bits);
            // Alpha stays within the four highest levels, 12 to 15, so it varies from pixel to
            // pixel without a pixel ever being fully transparent.
            p[3] = level(15 - (x + y + seed) % 4, bits);
        }
    return image;
}

// One set of values feeds both sides of a comparison: host_settings turns it into host controls
// and apply sets it on plain parameters. The use_for_ choices count from 0 here.
struct Controls {
    Vector_2<double> origin{10.5, 7.25};
    double direction = 30;
    double max_circle_size = 6;
    double min_circle_size = 1;
    double border_thickness = 0.25;
    double distance = 1.5;
    Color_Rgba border{1.0, 0.2, 0.4, 1.0};
    int use_for_border = 0;
    Color_Rgba inside{0.2, 0.6, 1.0, 0.75};
    int use_for_inside = 2;
    Color_Rgba outside{0.0, 0.5, 0.25, 0.5};
    int use_for_outside = 1;
    double relative_circle_thickness = 0.25;
    bool blend_with_original = true;
    bool invert_mask = true;
};

// The controls are addressed by name, so these strings must match the names the plug-in registers,
// including their uneven capitals. A control added here needs its counterpart in apply, or the two
// renders stop using the same values.
std::vector<standalone::Control_Setting> host_settings(const Controls& c) {
    const auto value = [](std::initializer_list<double> v) {
        // Only the leading components are filled, two for a point, three for a colour and one for
        // a scalar; the others keep what Param_Value starts with.
        standalone::Param_Value value;
        std::copy(v.begin(), v.end(), value.v.begin());
        return value;
    };
    // Two conversions happen in this list. A colour is split, with its alpha going to a separate
    // control, because the host's colour carries only red, green and blue. A choice is moved up by
    // one, because the host counts popup entries from 1: use_for_inside = 2 is sent as 3.
    return {
        {"origin", value({c.origin.x, c.origin.y}), {}},
        {"Direction", value({c.direction}), {}},
        {"Maximum Circle Size", value({c.max_circle_size}), {}},
        {"Minimum Circle Size", value({c.min_circle_size}), {}},
        {"Border thickness", value({c.border_thickness}), {}},
        {"distance", value({c.distance}), {}},
        {"border color", value({c.border.r, c.border.g, c.border.b}), {}},
        {"border color (alpha)", value({c.border.a}), {}},
        {"use for border", value({c.use_for_border + 1.0}), {}},
        {"inside color", value({c.inside.r, c.inside.g, c.inside.b}), {}},
        {"inside color (alpha)", value({c.inside.a}), {}},
        {"use for inside", value({c.use_for_inside + 1.0}), {}},
        {"outside color", value({c.outside.r, c.outside.g, c.outside.b}), {}},
        {"outside color (alpha)", value({c.outside.a}), {}},
        {"use for outside", value({c.use_for_outside + 1.0}), {}},
        {"relative circle thickness", value({c.relative_circle_thickness}), {}},
        {"blend with original", value({c.blend_with_original ? 1.0 : 0.0}), {}},
        {"invert_mask", value({c.invert_mask ? 1.0 : 0.0}), {}},
    };
}

// The direct counterpart of host_settings: colours keep their alpha in one call and choices stay
// counted from 0, so no offset is added here.
void apply(const Controls& c, Morvane_Plugin_Parameter& p) {
    p.origin->set(c.origin);
    p.direction->set(c.direction);
    p.max_circle_size->set(c.max_circle_size);
    p.min_circle_size->set(c.min_circle_size);
    p.border_thickness->set(c.border_thickness);
    p.distance->set(c.distance);
    p.border_color->set(c.border.r, c.border.g, c.border.b, c.border.a);
    p.use_for_border->set(c.use_for_border);
    p.inside_color->set(c.inside.r, c.inside.g, c.inside.b, c.inside.a);
    p.use_for_inside->set(c.use_for_inside);
    p.outside_color->set(c.outside.r, c.outside.g, c.outside.b, c.outside.a);
    p.use_for_outside->set(c.use_for_outside);
    p.relative_circle_thickness->set(c.relative_circle_thickness);
    p.blend_with_original->set(c.blend_with_original);
    p.invert_mask->set(c.invert_mask);
}

// A typed buffer of an image in After Effects' channel order.
template <class Core>
struct Argb_Buffer {
    using Component = typename Core::Component;
    // Image holds red, green, blue, alpha as floats; Layout gives the position of each channel in
    // the typed pixel. The cast truncates, so for integer depths the image must already hold whole
    // values within range, as test_image and sample_photograph provide.
    explicit Argb_Buffer(const Image& image) : width(image.width), height(image.height), pixels(image.rgba.size()) {
        for (std::size_t i = 0; i < image.rgba.size() / 4; ++i) {
            pixels[i * 4 + Core::Layout::red] = static_cast<Component>(image.rgba[i * 4 + 0]);
            pixels[i * 4 + Core::Layout::green] = static_cast<Component>(image.rgba[i * 4 + 1]);
            pixels[i * 4 + Core::Layout::blue] = static_cast<Component>(image.rgba[i * 4 + 2]);
            pixels[i * 4 + Core::Layout::alpha] = static_cast<Component>(image.rgba[i * 4 + 3]);
        }
    }
    // The layer only points into pixels, so this buffer must outlive its use. Rows follow one
    // another without padding, which is why the pitch is simply the width times the pixel size.
    Layer_Typeless layer() {
        Layer_Typeless layer;
        layer.description = {width, height};
        layer.data = pixels.data();
        layer.pitch = width * Core::pixel_size;
        layer.components = 4;
        layer.bits_per_component = 8 * static_cast<std::int64_t>(sizeof(Component));
        return layer;
    }
    // The way back from the typed buffer to red, green, blue, alpha floats, without rescaling, so
    // the result stays in the component units of the depth and can be compared directly with a
    // host's output.
    Image image() const {
        Image image(width, height);
        for (std::size_t i = 0; i < image.rgba.size() / 4; ++i) {
            image.rgba[i * 4 + 0] = static_cast<float>(pixels[i * 4 + Core::Layout::red]);
            image.rgba[i * 4 + 1] = static_cast<float>(pixels[i * 4 + Core::Layout::green]);
            image.rgba[i * 4 + 2] = static_cast<float>(pixels[i * 4 + Core::Layout::blue]);
            image.rgba[i * 4 + 3] = static_cast<float>(pixels[i * 4 + Core::Layout::alpha]);
        }
        return image;
    }
    int width, height;
    std::vector<Component> pixels;
};

// The effect rendered directly, without a host: its plug-in for Core over plain
// parameters holding the same values.
template <class Core>
Image direct_render(const Image& input, const Image* mask, const Controls& controls) {
    // The parameters are joined to a factory before apply runs, since apply goes straight through
    // their pointers.
    auto parameters = std::make_shared<Morvane_Plugin_Parameter>();
    parameters->join(std::make_shared<Test_Parameter_Factory>());
    apply(controls, *parameters);

    Render_Context render_context;
    // Rows of work run one after another on the calling thread, in line with the cpu_count of 1
    // below. The expected image therefore does not depend on thread scheduling.
    render_context.parallel_for = [](long count, std::function<void(const ThreadPool::Iteration&)> job) {
        for (long i = 0; i < count; ++i) job(ThreadPool::Iteration{i, count, 0, 1});
    };
    render_context.check_abort = [] {};
    render_context.cpu_count = [](long) { return 1L; };
    // A null timer: the direct render measures nothing.
    render_context.scope_timer = [](QM_Render_Pipeline, std::string, long) {
        return std::shared_ptr<Timing_Table::Scope_Timer>();
    };
    Plugin::Context context;
    context.current_time = [] { return 0.0; };
    context.source_name = [] { return std::string("Source"); };
    context.output_name = [] { return std::string("Output"); };

    // The three buffers are locals that live until the function returns, which the layers passed
    // to render rely on. Without a mask, mask_buffer is built from an empty image and never handed
    // over.
    Argb_Buffer<Core> in(input), out(Image(input.width, input.height)), mask_buffer(mask ? *mask : Image());
    Morvane_Plugin<Layer<Core>, Implementation_Cpu> plugin(parameters, context, render_context);
    std::map<std::string, Layer_Typeless> layers;
    // Without a mask the map has no "mask layer" entry at all, rather than an entry with an empty
    // layer.
    if (mask) layers["mask layer"] = mask_buffer.layer();
    plugin.render(in.layer(), out.layer(), layers);
    return out.image();
}

// Picks the component type for the depth. A value other than 8 or 16 is taken as 32-bit float.
Image direct_render(int bits, const Image& input, const Image* mask, const Controls& controls) {
    if (bits == 8) return direct_render<Argb_8>(input, mask, controls);
    if (bits == 16) return direct_render<Argb_16>(input, mask, controls);
    return direct_render<Argb_32f>(input, mask, controls);
}

// A render worth comparing: circles of several colours, not a flat image.
void expect_varied(const Image& image) {
    // Counts distinct component values over all channels. A flat image has at most four, so
    // requiring at least nine keeps two blank frames from passing as a match.
    std::set<float> values(image.rgba.begin(), image.rgba.end());
    EXPECT_GT(values.size(), 8u);
}

// The comparison is exact, with no tolerance. Differences are counted first and reported once,
// since a broken 24 by 16 frame could otherwise print 1536 failures. The size checks come first
// because the loop indexes both images by the expected size; when one fails, only this function
// returns and the calling test goes on.
void expect_same_pixels(const Image& actual, const Image& expected) {
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < expected.rgba.size(); ++i)
        if (actual.rgba[i] != expected.rgba[i]) ++differing;
    EXPECT_EQ(differing, 0u) << "of " << expected.rgba.size() << " components";
}

// One way of rendering: the host kind, its render path and the depth. Tests skip the entries whose
// bits differ from the expected image at hand, and name serves only to label failures.
struct Path {
    Host_Kind kind;
    Render_Path path;
    int bits;
    const char* name;
};

// Every way a host renders, at every depth it renders in.
const std::vector<Path> render_paths = {
    {Host_Kind::After_Effects, Render_Path::Smart, 8, "After Effects smart 8"},
    {Host_Kind::After_Effects, Render_Path::Smart, 16, "After Effects smart 16"},
    {Host_Kind::After_Effects, Render_Path::Smart, 32, "After Effects smart 32"},
    {Host_Kind::After_Effects, Render_Path::Classic, 8, "After Effects classic 8"},
    {Host_Kind::After_Effects, Render_Path::Classic, 16, "After Effects classic 16"},
    {Host_Kind::Premiere, Render_Path::Classic, 8, "Premiere 8"},
    {Host_Kind::Premiere, Render_Path::Classic, 16, "Premiere 16"},
    {Host_Kind::Premiere, Render_Path::Classic, 32, "Premiere 32"},
};

// Fixture for tests that go through the built library. Most use the shared library member; those
// that inspect files the plug-in writes call fresh_copy instead. The static render touches no
// fixture member, so several threads can call it at once.
class Loaded_Plugin : public ::testing::Test {
protected:
    // A copy of the library in this test's home folder, loaded afresh.
    standalone::Plugin_Library& fresh_copy() {
        // copy_file throws if the target already exists, so a test can call this once only. The
        // fixture owns the loaded copy, and the returned reference is valid until the fixture is
        // destroyed.
        const auto copy = std::filesystem::path(home.path()) / "Morvane.so";
        std::filesystem::copy_file(plugin_path, copy);
        copy_library = std::make_unique<standalone::Plugin_Library>(copy.string());
        return *copy_library;
    }

    // Renders frames of `path` through `entry` with a fresh host and checks that
    // the host has nothing to report.
    static standalone::Frame_Result render(PF_FilterProc entry, const Path& path, const Image& input, const Image* mask,
                                           const Controls& controls) {
        // A new host for each call runs the whole sequence of start, render and stop, so no host
        // state carries over between frames. The frame's own error code is not checked here; it is
        // returned for the caller to judge.
        standalone::Settings settings;
        settings.kind = path.kind;
        settings.bits = path.bits;
        standalone::Standalone_Host host(settings);
        for (const auto& result : host.start(entry)) {
            EXPECT_EQ(result.err, PF_Err_NONE);
            EXPECT_THAT(result.reports, IsEmpty());
        }
        standalone::Render_Job job;
        job.input = layer_of(input);
        if (mask) job.mask = layer_of(*mask);
        job.controls = host_settings(controls);
        job.path = path.path;
        auto frame = host.render(entry, job);
        EXPECT_THAT(frame.reports(), IsEmpty());
        for (const auto& result : host.stop(entry)) EXPECT_EQ(result.err, PF_Err_NONE);
        return frame;
    }

    // The order of these members matters: home is set up before a library is loaded, and since
    // members are destroyed in reverse, both libraries go before the home folder does.
    Temp_Home home{true};
    standalone::Plugin_Library library{plugin_path};
    std::unique_ptr<standalone::Plugin_Library> copy_library;
};

TEST_F(Loaded_Plugin, ExportsOnlyTheEntryPoint) {
#ifdef __APPLE__
    // Mach-O names carry a leading underscore, and a universal file lists its
    // symbols once per architecture, each list after a line "<file> (for
    // architecture <name>):".
    const std::string command = "nm -gU '" + plugin_path + "' 2>&1";
#else
    // Only symbols the library itself defines in its dynamic table are listed, so imports do not
    // count. Error output is merged in, so a complaint from nm shows up among the symbols and
    // fails the test.
    const std::string command = "nm -D --defined-only '" + plugin_path + "' 2>&1";
#endif
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> symbols;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        // Skips blank lines and the architecture headings, which end in a colon.
        if (text.empty() || text.back() == ':') continue;
        // A full line has address, kind and name. If only two fields are present the name has
        // landed in kind: "T EntryPointFunc" gives address "T" and kind "EntryPointFunc", hence
        // the fallback below.
        std::istringstream fields(text);
        std::string address, kind, name;
        fields >> address >> kind >> name;
        symbols.push_back(name.empty() ? kind : name);
    }
    EXPECT_EQ(pclose(pipe), 0);
#ifdef __APPLE__
    // Each also holds for an empty list, so the check that something was listed has to be made
    // separately.
    EXPECT_THAT(symbols, ::testing::AllOf(::testing::Not(IsEmpty()), ::testing::Each("_EntryPointFunc")));
#else
    EXPECT_THAT(symbols, ElementsAre("EntryPointFunc"));
#endif
}

TEST_F(Loaded_Plugin, StartAnswersVersionFlagsAndParameters) {
    standalone::Standalone_Host host;
    const auto results = host.start(library.entry_point());
    // An assertion rather than an expectation, because the entries are indexed below: the first
    // holds the version and flags, the second the parameter count.
    ASSERT_EQ(results.size(), 3u);
    for (const auto& result : results) {
        EXPECT_EQ(result.err, PF_Err_NONE);
        EXPECT_THAT(result.reports, IsEmpty());
    }
    EXPECT_EQ(results[0].out_data.my_version, 0x90E00u);
    EXPECT_EQ(results[0].out_data.out_flags, 0x6000000);
    EXPECT_EQ(results[0].out_data.out_flags2, 0xC01480 | PF_OutFlag2_SUPPORTS_THREADED_RENDERING);
    // One more than the 21 ids below, because After Effects counts the input layer as parameter 0.
    EXPECT_EQ(results[1].out_data.num_params, 22);
    std::vector<A_long> ids;
    for (const auto& parameter : host.parameters()) ids.push_back(parameter.def.uu.id);
    // The list follows the order in which the parameters are registered, while the numbers are
    // their lasting ids. After Effects uses the ids to match values in saved projects, so a
    // parameter may move in this list but must keep its number.
    EXPECT_THAT(ids, ElementsAre(1, 2, 3, 4, 5, 6, 11, 27, 12, 15, 28, 16, 19, 29, 20, 7, 8, 9, 23, 24, 25));

    const auto about = host.about(library.entry_point());
    EXPECT_EQ(about.err, PF_Err_NONE);
    EXPECT_THAT(about.reports, IsEmpty());
    const std::string text = about.out_data.return_msg;
    // The heading is 18 characters long: 15 for the name, two spaces and version, then three for
    // the line breaks. What follows must be a single, non-empty line.
    EXPECT_EQ(text.substr(0, 18), "Morvane  v1.2.1\r\n\n");
    EXPECT_GT(text.size(), 18u);
    EXPECT_EQ(text.find('\n', 18), std::string::npos);

    for (const PF_Cmd cmd : {PF_Cmd_UPDATE_PARAMS_UI, PF_Cmd_DO_DIALOG, PF_Cmd_GLOBAL_SETDOWN}) {
        const auto result = host.run(library.entry_point(), cmd);
        EXPECT_EQ(result.err, PF_Err_NONE);
        EXPECT_THAT(result.reports, IsEmpty());
    }
    standalone::Command_Options changed;
    changed.changed_param = 3;
    EXPECT_EQ(host.run(library.entry_point(), PF_Cmd_USER_CHANGED_PARAM, changed).err, PF_Err_NONE);

    // A host reporting API version 12.4 must get an empty second flag word, unlike the default
    // host above.
    standalone::Settings old_api;
    old_api.api_version = {12, 4};
    standalone::Standalone_Host old_host(old_api);
    EXPECT_EQ(old_host.start(library.entry_point())[0].out_data.out_flags2, 0);

    standalone::Settings premiere;
    premiere.kind = Host_Kind::Premiere;
    standalone::Standalone_Host premiere_host(premiere);
    premiere_host.start(library.entry_point());
    // The order is part of the expectation: Premiere Pro reads the formats as a preference, so
    // float comes before 16 and 8 bits.
    EXPECT_THAT(premiere_host.supported_pixel_formats(),
                ElementsAre(PrPixelFormat_BGRA_4444_32f, PrPixelFormat_BGRA_4444_16u, PrPixelFormat_BGRA_4444_8u));
    EXPECT_TRUE(premiere_host.checkouts_follow_render_format());
}

TEST_F(Loaded_Plugin, EveryPathRendersWhatTheEffectRendersDirectly) {
    const Controls controls;
    for (const int bits : {8, 16, 32}) {
        const Image input = test_image(bits, 0);
        // Another seed keeps the mask different from the input, so mixing up the two layers would
        // change the result.
        const Image mask = test_image(bits, 5);
        const Image expected = direct_render(bits, input, &mask, controls);
        expect_varied(expected);
        for (const Path& path : render_paths) {
            // Leaves three paths at 8 bits, three at 16 and two at 32, all held against the one
            // image rendered directly for that depth.
            if (path.bits != bits) continue;
            SCOPED_TRACE(path.name);
            const auto frame = render(library.entry_point(), path, input, &mask, controls);
            EXPECT_EQ(frame.err, PF_Err_NONE);
            expect_same_pixels(frame.output, expected);
        }
    }
}

// The bundled photograph, every fourth pixel of every fourth row, at a depth.
Image sample_photograph(int bits) {
    const Photograph photograph = load_photograph("coffee.png", 4);
    // Full scale in the host's units. At 16 bits a byte of 128 becomes 128 * 32768 / 255 =
    // 16448.25 and is rounded to 16448; float components keep their fraction. Rounding here keeps
    // the cast in Argb_Buffer from deciding the value by truncation.
    const float max = bits == 8 ? 255.0f : bits == 16 ? 32768.0f : 1.0f;
    const auto component = [&](unsigned char v) {
        const float scaled = static_cast<float>(v) * max / 255.0f;
        return bits == 32 ? scaled : std::round(scaled);
    };
    Image image(photograph.width, photograph.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = photograph.at(x, y);
            float* q = image.at(x, y);
            for (int c = 0; c < 3; ++c) q[c] = component(p[c]);
            q[3] = max;
        }
    return image;
}

TEST_F(Loaded_Plugin, EveryPathRendersTheSamplePhotograph) {
    Controls controls;
    controls.origin = {75, 50};
    controls.max_circle_size = 5;
    controls.blend_with_original = false;
    for (const int bits : {8, 16, 32}) {
        const Image photograph = sample_photograph(bits);
        // Ends the test if loading gave an empty image, since there would be nothing to compare.
        ASSERT_GT(photograph.width, 0) << "the sample photograph could not be read";
        const Image expected = direct_render(bits, photograph, nullptr, controls);
        expect_varied(expected);
        for (const Path& path : render_paths) {
            if (path.bits != bits) continue;
            SCOPED_TRACE(path.name);
            const auto frame = render(library.entry_point(), path, photograph, nullptr, controls);
            EXPECT_EQ(frame.err, PF_Err_NONE);
            expect_same_pixels(frame.output, expected);
        }
    }
}

TEST_F(Loaded_Plugin, SeveralHostThreadsRenderAtOnce) {
    const Controls controls;
    const int bits = 16;
    std::vector<Image> inputs, expected;
    for (int seed = 0; seed < 4; ++seed) {
        inputs.push_back(test_image(bits, seed));
        // The expected images are finished before a thread starts. The first image is the mask for
        // all of them, so with seed 0 input and mask are the same.
        expected.push_back(direct_render(bits, inputs.back(), &inputs.front(), controls));
    }
    // Sized up front so that threads write to separate elements without a lock and the vector
    // never reallocates. Thread 1 fills frames 2 and 3, and i / 2 leads both back to expected
    // image 1.
    std::vector<standalone::Frame_Result> frames(inputs.size() * 2);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < inputs.size(); ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and outlives them, as they are joined below. Odd threads take the
        // classic path and even ones the smart path, so both are active in the same library.
        threads.emplace_back([&, t] {
            const Path path{Host_Kind::After_Effects, t % 2 ? Render_Path::Classic : Render_Path::Smart, bits, ""};
            for (std::size_t frame = 0; frame < 2; ++frame)
                frames[t * 2 + frame] = render(library.entry_point(), path, inputs[t], &inputs.front(), controls);
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].err, PF_Err_NONE);
        expect_same_pixels(frames[i].output, expected[i / 2]);
    }
}

TEST_F(Loaded_Plugin, AnInterruptionReturnsCancelAndStillWritesTheTimingReport) {
    // The empty log file is in place before the copy is loaded. The assertion test below leaves
    // this out and expects that no log appears.
    std::ofstream(home.log_file()).close();
    auto& copy = fresh_copy();
    standalone::Standalone_Host host;
    host.start(copy.entry_point());
    // The host's thread asks after each of its rows and its first question is
    // answered with a cancel. Rows go to whichever thread comes first: on a loaded
    // machine the pool's threads may take every row and the host is never asked,
    // which is no interruption at all; such a frame is rendered again.
    host.faults().cancel_after_progress_calls = 0;
    standalone::Render_Job job;
    // 256 wide rows give the host's own thread a good chance to take at least one and so reach its
    // progress question.
    job.input = layer_of(Image(2048, 256, 10, 20, 30, 255));
    auto frame = host.render(copy.entry_point(), job);
    for (int attempt = 0; attempt < 8 && host.progress_calls() == 0; ++attempt)
        frame = host.render(copy.entry_point(), job);
    // After at most nine renders without a question there was no interruption to test, and the
    // test fails here instead of misreading a completed frame.
    ASSERT_GT(host.progress_calls(), 0);
    EXPECT_EQ(frame.err, PF_Interrupt_CANCEL);
    EXPECT_THAT(frame.reports(), IsEmpty());
    // The log is read while the host and the copy are still alive, so the report must be written
    // by the time the render call returns, not at shutdown.
    const std::string log = read_file(home.log_file());
    EXPECT_THAT(log, HasSubstr("(Cpu)"));
    EXPECT_THAT(log, HasSubstr("duration (s)"));
}

TEST_F(Loaded_Plugin, AnAssertionReturnsInternalStructDamagedWithAnErrorLineAndACrashReport) {
    auto& copy = fresh_copy();
    standalone::Standalone_Host host;
    host.start(copy.entry_point());
    // A world in a pixel format the adapter does not know.
    host.faults().world_pixel_format = 0x12345678;
    standalone::Render_Job job;
    job.input = layer_of(test_image(8, 1));
    job.path = Render_Path::Classic;
    const auto frame = host.render(copy.entry_point(), job);
    EXPECT_EQ(frame.err, PF_Err_INTERNAL_STRUCT_DAMAGED);
    // No exception reached the host.
    EXPECT_THAT(frame.reports(), IsEmpty());

    std::vector<std::filesystem::path> crashes;
    for (const auto& file : std::filesystem::directory_iterator(home.quenmar()))
        if (file.path().extension() == ".crash") crashes.push_back(file.path());
    // Exactly one report is required, and the test stops otherwise because the first entry is read
    // next.
    ASSERT_EQ(crashes.size(), 1u);
    EXPECT_THAT(crashes[0].filename().string(), ::testing::StartsWith("morvane_ae("));
    const std::string report = read_file(crashes[0]);
    EXPECT_THAT(report, HasSubstr("*** Environment Information ***"));
    EXPECT_THAT(report, HasSubstr("ASSERTION FAILED"));
    EXPECT_THAT(report, HasSubstr("-**###  ERROR  ###**-: Exception escaped. Writing Error Log. Crashing now.\n"));
    EXPECT_FALSE(std::filesystem::exists(home.log_file()));
}

}  // namespace
}  // namespace qm::test
