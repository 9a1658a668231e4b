// The dot effect's plug-in: what a render gives the kernel, timing, factory.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "effect/morvane_kernel.h"
#include "effect/morvane_parameter.h"
#include "effect/morvane_plugin.h"
#include "image/layer.h"
#include "support/temp_folder.h"
#include "support/test_parameter_factory.h"
#include "util/exception.h"

namespace qm {

// Stands in for the CPU kernel where a test needs to see the record a render
// fills: it keeps a copy of every record it is launched with and computes nothing.
struct Implementation_Probe {};

// Deriving from the CPU kernel gives the probe the same record type and parameters member, so a
// plug-in fills it just as it fills the real kernel. Only launch() is replaced, and it ignores its
// context, so no rows run and no launch events are recorded.
template <class L>
class Kernel_Morvane<L, Implementation_Probe> : public Kernel_Morvane<L, Implementation_Cpu> {
public:
    using Record = typename Kernel_Morvane<L, Implementation_Cpu>::Parameters_In;
    // The this-> is required: the base class depends on L, so a bare name would not be looked up
    // in it.
    void launch(Render_Context) override { launched.push_back(this->parameters); }
    // One list exists for each layer type and it outlives the single test, so it has to be cleared
    // between tests. The copied records point at image memory without owning it, so the images
    // must still exist if their pixels are to be read.
    static inline std::vector<Record> launched;
};

namespace {

template <class Core>
using Probe_Kernel = Kernel_Morvane<Layer<Core>, Implementation_Probe>;

constexpr double pi = 3.14159265358979323846;

// An image in memory with padded rows, handed to the plug-in as a typeless layer.
template <class Core>
class Image {
public:
    using Component = typename Core::Component;

    // Twelve bytes of padding follow each row, so code that takes width times pixel size for the
    // pitch reads the wrong place. An 8-bit image 32 pixels wide has a pitch of 32 * 4 + 12 = 140.
    // The filling covers the padding too.
    Image(long width, long height, unsigned char fill = 0, Vector_2<long> origin = {})
        : width(width), height(height), pitch(width * Core::pixel_size + 12), origin(origin),
          bytes(static_cast<std::size_t>(pitch * height), fill) {}

    // The returned record points into this image's buffer, so the image must outlive it. Repeated
    // calls return the same data pointer, which lets tests compare against a fresh call. Component
    // count and bit depth are stated so that the plug-in's format check can accept the layer.
    Layer_Typeless layer() {
        Layer_Typeless result;
        result.description = Array_2d_Description{width, height};
        result.origin = origin;
        result.data = bytes.data();
        result.pitch = pitch;
        result.components = 4;
        result.bits_per_component = 8 * static_cast<std::int64_t>(sizeof(Component));
        return result;
    }

    // Red, green, blue, alpha as fractions of the component maximum.
    void set(long x, long y, float r, float g, float b, float a) {
        using Layout = typename Core::Layout;
        auto* p = reinterpret_cast<Component*>(bytes.data() + y * pitch + x * Core::pixel_size);
        const float max = static_cast<float>(Core::max_value);
        // For integer components the cast drops the fraction. Arguments must lie between 0 and 1,
        // since converting a float outside the component's range is undefined.
        p[Layout::red] = static_cast<Component>(r * max);
        p[Layout::green] = static_cast<Component>(g * max);
        p[Layout::blue] = static_cast<Component>(b * max);
        p[Layout::alpha] = static_cast<Component>(a * max);
    }

    // The pixel bytes without the row padding.
    std::vector<unsigned char> pixels() const {
        // Padding is left out because nobody has to write it: two images with different fillings
        // could otherwise never compare equal.
        std::vector<unsigned char> result;
        for (long y = 0; y < height; ++y) {
            const auto row = bytes.begin() + y * pitch;
            result.insert(result.end(), row, row + width * Core::pixel_size);
        }
        return result;
    }

    long width;
    long height;
    std::int64_t pitch;
    Vector_2<long> origin;

private:
    // Must stay declared after pitch. Members are initialised in declaration order, and the size
    // of this buffer is computed from the pitch member.
    std::vector<unsigned char> bytes;
};

// What the plug-in did with its render context, in order.
struct Render_Record {
    std::vector<std::string> events;
    QM_Render_Pipeline pipeline = QM_Render_Pipeline::Cpu;
    std::string timer_name;
    // Stays at -1 until a timer is opened, which tells no timer apart from a timer with a count of
    // zero.
    long timer_count = -1;
    long rows = 0;
    long abort_after_rows = -1;  // check_abort throws once this many rows are done
};

// Rows run in order on the calling thread; the timer handle records when it closes.
Render_Context recording_context(const std::shared_ptr<Render_Record>& record) {
    Render_Context context;
    // The lambdas hold the record by shared pointer, so it stays alive as long as any copy of the
    // context does.
    context.parallel_for = [record](long count, std::function<void(const ThreadPool::Iteration&)> job) {
        record->events.push_back("launch " + std::to_string(count));
        for (long i = 0; i < count; ++i) job(ThreadPool::Iteration{i, count, 0, 1});
        // Reached only when all rows return normally. An exception from a row skips it, so a
        // missing "launch done" marks an interrupted launch.
        record->events.push_back("launch done");
    };
    context.check_abort = [record] {
        // Counts the call first and then compares for equality, so a limit of 3 throws on the
        // third call. The default of -1 is never reached, as the count starts at 1.
        if (++record->rows == record->abort_after_rows) throw Exception_Abort();
    };
    context.scope_timer = [record](QM_Render_Pipeline pipeline, std::string name, long count) {
        record->pipeline = pipeline;
        record->timer_name = name;
        record->timer_count = count;
        record->events.push_back("timer open");
        // The handle owns a null pointer but still has a deleter, and shared_ptr runs the deleter
        // even for null once the last owner lets go. That records the end of the scope without a
        // real timer.
        return std::shared_ptr<Timing_Table::Scope_Timer>(
            nullptr, [record](Timing_Table::Scope_Timer*) { record->events.push_back("timer closed"); });
    };
    context.cpu_count = [](long) { return 1L; };
    return context;
}

Plugin::Context plugin_context() {
    Plugin::Context context;
    context.current_time = [] { return 4.0; };
    context.source_name = [] { return std::string("Source"); };
    context.output_name = [] { return std::string("Output"); };
    return context;
}

// Every control away from its default, the colour sources on all three kinds.
struct Control_Values {
    // Fractions and a negative coordinate make swapped axes, a lost sign or an early rounding
    // visible. The values 10.7 and -3.2 have no exact float form, so the narrowing is tested too.
    Vector_2<double> origin{10.7, -3.2};
    double direction = 30.0;
    double max_circle_size = 6.5;
    double min_circle_size = 1.25;
    double border_thickness = 0.2;
    double distance = 1.5;
    Color_Rgba border_color{1.0, 0.25, 0.0, 0.8};
    Color_Rgba inside_color{0.0, 0.9, 0.3, 1.0};
    Color_Rgba outside_color{0.1, 0.2, 0.7, 0.6};
    std::int64_t use_for_border = 2;
    std::int64_t use_for_inside = 0;
    std::int64_t use_for_outside = 1;
    double relative_circle_thickness = 0.3;
    bool no_warp_on_circles = true;
    bool blend_with_original = true;
    bool use_alpha_channel = false;
    bool invert_mask = true;
};

// Ties a factory of test controls, the effect's parameter set and a recording context together. A
// test sets controls through the factory, renders through plugin(), and then looks at the output,
// at the launched probe records, or at the events and queries that were logged.
class Morvane_Render : public ::testing::Test {
protected:
    void SetUp() override {
        parameters->join(factory);
        // Cleared after join(), so that the log starts empty whatever joining may have written to
        // it.
        factory->queries->clear();
        // The list is static and would keep the records of earlier tests. Only the Argb_8 list is
        // cleared, so a test that probes another pixel type has to clear that one itself.
        Probe_Kernel<Argb_8>::launched.clear();
    }

    void set_controls(const Control_Values& v) {
        // Controls are found by their exact names, including the mixed capitals, and the results
        // are dereferenced unchecked. A renamed control has to be renamed here as well.
        factory->find<test::Test_Point_2d_Parameter>("origin")->set(v.origin);
        factory->find<test::Test_Angle_Parameter>("Direction")->set(v.direction);
        factory->find<test::Test_Float_Parameter>("Maximum Circle Size")->set(v.max_circle_size);
        factory->find<test::Test_Float_Parameter>("Minimum Circle Size")->set(v.min_circle_size);
        factory->find<test::Test_Float_Parameter>("Border thickness")->set(v.border_thickness);
        factory->find<test::Test_Float_Parameter>("distance")->set(v.distance);
        const auto set_color = [this](const char* name, const Color_Rgba& c) {
            factory->find<test::Test_Rgba_Parameter>(name)->set(c.r, c.g, c.b, c.a);
        };
        set_color("border color", v.border_color);
        set_color("inside color", v.inside_color);
        set_color("outside color", v.outside_color);
        factory->find<test::Test_Choice_Parameter>("use for border")->set(v.use_for_border);
        factory->find<test::Test_Choice_Parameter>("use for inside")->set(v.use_for_inside);
        factory->find<test::Test_Choice_Parameter>("use for outside")->set(v.use_for_outside);
        factory->find<test::Test_Float_Parameter>("relative circle thickness")->set(v.relative_circle_thickness);
        factory->find<test::Test_Checkbox_Parameter>("no warp on circles")->set(v.no_warp_on_circles);
        factory->find<test::Test_Checkbox_Parameter>("blend with original")->set(v.blend_with_original);
        factory->find<test::Test_Checkbox_Parameter>("use alpha channel")->set(v.use_alpha_channel);
        factory->find<test::Test_Checkbox_Parameter>("invert_mask")->set(v.invert_mask);
    }

    template <class Core, class Implementation = Implementation_Cpu>
    Morvane_Plugin<Layer<Core>, Implementation> plugin() {
        // Each call builds a new plug-in, but all of them share the fixture's parameters and write
        // to the same record.
        return Morvane_Plugin<Layer<Core>, Implementation>(parameters, plugin_context(), recording_context(record));
    }

    // The record the render fills for these values, built by hand.
    template <class Core>
    typename Kernel_Morvane<Layer<Core>, Implementation_Cpu>::Parameters_In expected_record(const Control_Values& v,
                                                                                            Layer_Typeless input,
                                                                                            Layer_Typeless output,
                                                                                            Layer_Typeless mask) {
        // The controls hold doubles and the kernel floats; each channel is narrowed separately,
        // alpha included.
        const auto color = [](const Color_Rgba& c) {
            return typename Kernel_Morvane<Layer<Core>, Implementation_Cpu>::Color{
                static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(c.a)};
        };
        typename Kernel_Morvane<Layer<Core>, Implementation_Cpu>::Parameters_In p;
        p.image_in = typed_layer<Core>(input);
        p.image_out = typed_layer<Core>(output);
        p.mask = typed_layer<Core>(mask);
        p.origin = Vector_2<float>{static_cast<float>(v.origin.x), static_cast<float>(v.origin.y)};
        p.max_circle_size = static_cast<float>(v.max_circle_size);
        p.min_circle_size = static_cast<float>(v.min_circle_size);
        p.border_thickness = static_cast<float>(v.border_thickness);
        p.distance = static_cast<float>(v.distance);
        // Degrees become radians in double and are narrowed last: 30 / 360 * pi * 2 is about
        // 0.5236. Tests compare this field exactly, and another grouping of the factors could
        // change the last bit.
        p.direction = static_cast<float>((v.direction / 360.0 * pi) * 2.0);
        p.border_color = color(v.border_color);
        p.inside_color = color(v.inside_color);
        p.outside_color = color(v.outside_color);
        p.relative_circle_thickness = static_cast<float>(v.relative_circle_thickness);
        p.no_warp_on_circles = v.no_warp_on_circles;
        p.blend_with_original = v.blend_with_original;
        p.use_alpha_channel = v.use_alpha_channel;
        p.invert_mask = v.invert_mask;
        p.use_for_border = static_cast<std::int32_t>(v.use_for_border);
        p.use_for_inside = static_cast<std::int32_t>(v.use_for_inside);
        p.use_for_outside = static_cast<std::int32_t>(v.use_for_outside);
        return p;
    }

    // Renders a frame through the plug-in and the same frame with the kernel
    // launched directly on a hand-filled record; both must agree byte for byte.
    template <class Core>
    void expect_frame_equals_kernel_output() {
        // The same values go to the controls and to the hand-filled record, so a difference in the
        // output can only come from how the plug-in passes them on or launches the kernel.
        const Control_Values values;
        set_controls(values);

        Image<Core> input(32, 24);
        // Smaller than the frame and shifted: it covers columns 3 to 22 and rows 2 to 15 of 32 x
        // 24, so pixels both inside and outside the mask are compared.
        Image<Core> mask(20, 14, 0, Vector_2<long>{3, 2});
        // Red follows x and green follows y, so a read from the wrong pixel changes the colour.
        // Alpha cycles through 0, 0.25, 0.5, 0.75 and 1, which covers transparent, partial and
        // opaque input.
        for (long y = 0; y < input.height; ++y)
            for (long x = 0; x < input.width; ++x)
                input.set(x, y, float(x) / 32.0f, float(y) / 24.0f, 0.5f, float((x + y) % 5) / 4.0f);
        for (long y = 0; y < mask.height; ++y)
            for (long x = 0; x < mask.width; ++x) mask.set(x, y, float(x) / 20.0f, 0.5f, float(y) / 14.0f, 1.0f);

        // Different fillings: equal results mean every pixel was written.
        Image<Core> through_plugin(32, 24, 0xAB);
        Image<Core> direct(32, 24, 0x3C);

        plugin<Core>().render(input.layer(), through_plugin.layer(), {{"mask layer", mask.layer()}});

        Kernel_Morvane<Layer<Core>, Implementation_Cpu> kernel(
            expected_record<Core>(values, input.layer(), direct.layer(), mask.layer()));
        // A separate record keeps the events of this direct launch out of the fixture's own.
        kernel.launch(recording_context(std::make_shared<Render_Record>()));

        EXPECT_EQ(through_plugin.pixels(), direct.pixels());
        EXPECT_NE(through_plugin.pixels(), Image<Core>(32, 24, 0xAB).pixels());
    }

    // Declared first, so it is set up before the other members and torn down after them.
    test::Temp_Home home;
    std::shared_ptr<test::Test_Parameter_Factory> factory = std::make_shared<test::Test_Parameter_Factory>();
    std::shared_ptr<Morvane_Plugin_Parameter> parameters = std::make_shared<Morvane_Plugin_Parameter>();
    // Plug-ins made earlier keep pointing at this object. To start over, assign a fresh value to
    // the object itself; replacing the pointer would leave them writing to the old one.
    std::shared_ptr<Render_Record> record = std::make_shared<Render_Record>();
};

TEST_F(Morvane_Render, FrameEqualsTheKernelOutputForEveryPixelType) {
    {
        // The comparison is the same for all six types, so the trace is what tells which of them
        // failed.
        SCOPED_TRACE("Argb_8");
        expect_frame_equals_kernel_output<Argb_8>();
    }
    {
        SCOPED_TRACE("Argb_16");
        expect_frame_equals_kernel_output<Argb_16>();
    }
    {
        SCOPED_TRACE("Argb_32f");
        expect_frame_equals_kernel_output<Argb_32f>();
    }
    {
        SCOPED_TRACE("Bgra_8");
        expect_frame_equals_kernel_output<Bgra_8>();
    }
    {
        SCOPED_TRACE("Bgra_16");
        expect_frame_equals_kernel_output<Bgra_16>();
    }
    {
        SCOPED_TRACE("Bgra_32f");
        expect_frame_equals_kernel_output<Bgra_32f>();
    }
}

TEST_F(Morvane_Render, FillsEveryFieldOfTheRecord) {
    const Control_Values values;
    set_controls(values);
    Image<Argb_8> input(8, 6);
    Image<Argb_8> output(8, 6);
    // Its size and origin differ from those of the images and between the axes, so a mixed-up
    // layer or a swapped x and y shows.
    Image<Argb_8> mask(5, 4, 0, Vector_2<long>{-2, 7});

    // The extra entry "other" carries the input layer, so a plug-in that took any entry but the
    // named one as its mask could be caught by the data pointer.
    plugin<Argb_8, Implementation_Probe>().render(input.layer(), output.layer(),
                                                  {{"mask layer", mask.layer()}, {"other", input.layer()}});

    const auto& launched = Probe_Kernel<Argb_8>::launched;
    // Also guards the access to launched[0] below, which would be out of range if nothing had been
    // launched.
    ASSERT_EQ(launched.size(), 1u);
    const auto& got = launched[0];
    const auto want = expected_record<Argb_8>(values, input.layer(), output.layer(), mask.layer());

    EXPECT_EQ(got.image_in.data, input.layer().data);
    EXPECT_EQ(got.image_in.pitch, input.pitch);
    EXPECT_EQ(got.image_out.data, output.layer().data);
    EXPECT_EQ(got.mask.data, mask.layer().data);
    EXPECT_EQ(got.mask.description.width, 5);
    EXPECT_EQ(got.mask.origin.x, -2);
    EXPECT_EQ(got.mask.origin.y, 7);
    EXPECT_EQ(got.origin.x, want.origin.x);
    EXPECT_EQ(got.origin.y, want.origin.y);
    EXPECT_EQ(got.max_circle_size, want.max_circle_size);
    EXPECT_EQ(got.min_circle_size, want.min_circle_size);
    EXPECT_EQ(got.border_thickness, want.border_thickness);
    EXPECT_EQ(got.distance, want.distance);
    EXPECT_EQ(got.direction, want.direction);
    EXPECT_EQ(got.border_color, want.border_color);
    EXPECT_EQ(got.inside_color, want.inside_color);
    EXPECT_EQ(got.outside_color, want.outside_color);
    EXPECT_EQ(got.relative_circle_thickness, want.relative_circle_thickness);
    EXPECT_EQ(got.no_warp_on_circles, true);
    EXPECT_EQ(got.blend_with_original, true);
    EXPECT_EQ(got.use_alpha_channel, false);
    EXPECT_EQ(got.invert_mask, true);
    // Written as numbers, not taken from the expected record, so a mistake in expected_record()
    // cannot hide a wrong index.
    EXPECT_EQ(got.use_for_border, 2);  // "middle point color"
    EXPECT_EQ(got.use_for_inside, 0);
    EXPECT_EQ(got.use_for_outside, 1);  // "input image"
}

TEST_F(Morvane_Render, ReadsTheControlsOnceEachInOrderAtTheCurrentTime) {
    Image<Argb_8> input(4, 4);
    Image<Argb_8> output(4, 4);
    plugin<Argb_8, Implementation_Probe>().render(input.layer(), output.layer(), {});

    // This is the order of reading, not the order of the controls: Direction comes after distance
    // here but second in the parameter set. Each colour takes two queries, one for the channels
    // and one for alpha. The comparison covers the whole log, so a second read of a control would
    // fail as well.
    const test::Query_Log expected = {
        "origin: get",
        "Maximum Circle Size: get",
        "Minimum Circle Size: get",
        "Border thickness: get",
        "distance: get",
        "Direction: get",
        "border color: get(float)",
        "border color: alpha",
        "inside color: get(float)",
        "inside color: alpha",
        "outside color: get(float)",
        "outside color: alpha",
        "relative circle thickness: get",
        "no warp on circles: get",
        "blend with original: get",
        "use alpha channel: get",
        "invert_mask: get",
        "use for border: get",
        "use for inside: get",
        "use for outside: get",
    };
    EXPECT_EQ(*factory->queries, expected);
}

TEST_F(Morvane_Render, DirectionReachesTheKernelInRadians) {
    struct Case {
        double degrees;
        float radians;
    };
    // Angles are neither wrapped nor made positive: 360 degrees must arrive as 2 pi, not 0, and
    // -45 as -pi / 4.
    for (const Case& c : {Case{0.0, 0.0f}, Case{90.0, static_cast<float>(pi / 2.0)},
                          Case{360.0, static_cast<float>(2.0 * pi)}, Case{-45.0, static_cast<float>(-pi / 4.0)}}) {
        SCOPED_TRACE(c.degrees);
        factory->find<test::Test_Angle_Parameter>("Direction")->set(c.degrees);
        Image<Argb_8> image(2, 2);
        // One image can serve as input and output because the probe touches no pixels.
        plugin<Argb_8, Implementation_Probe>().render(image.layer(), image.layer(), {});
        // The loop does not clear the list, so the newest record is the last one.
        EXPECT_EQ(Probe_Kernel<Argb_8>::launched.back().direction, c.radians);
    }
}

TEST_F(Morvane_Render, WithoutAMaskEntryTheKernelGetsAnAbsentMask) {
    Image<Argb_8> input(3, 3);
    Image<Argb_8> output(3, 3);
    // The entry differs from "mask layer" only in its capitals, so the lookup has to be
    // case-sensitive to pass.
    plugin<Argb_8, Implementation_Probe>().render(input.layer(), output.layer(), {{"Mask Layer", input.layer()}});

    const auto& mask = Probe_Kernel<Argb_8>::launched.at(0).mask;
    EXPECT_EQ(mask.data, nullptr);
    EXPECT_EQ(mask.description.width, 0);
    EXPECT_EQ(mask.description.height, 0);
    // An absent mask still carries a scale and a pixel aspect of 1, so dividing by them stays
    // harmless.
    EXPECT_EQ(mask.scale.x, 1.0f);
    EXPECT_EQ(mask.pixel_aspect, 1.0f);
}

// The timing scope covers exactly the launch and counts the bytes the kernel touches.
TEST_F(Morvane_Render, TimingScopeAroundTheLaunch) {
    // The launch has one item for each of the 100 rows. The timer must open before it and close
    // after it.
    const std::vector<std::string> around_launch = {"timer open", "launch 100", "launch done", "timer closed"};
    {
        SCOPED_TRACE("8 bits, no mask");
        Image<Argb_8> input(100, 100), output(100, 100);
        plugin<Argb_8>().render(input.layer(), output.layer(), {});
        // Input and output have 10000 pixels of 4 bytes each, so 20000 * 4 = 80000. Row padding is
        // not counted; with it the total would be 82400.
        EXPECT_EQ(record->timer_count, 80000);
        EXPECT_EQ(record->timer_name, "Morvane");
        EXPECT_EQ(record->pipeline, QM_Render_Pipeline::Cpu);
        EXPECT_EQ(record->events, around_launch);
    }
    {
        SCOPED_TRACE("float, no mask");
        *record = Render_Record{};
        Image<Bgra_32f> input(100, 100), output(100, 100);
        plugin<Bgra_32f>().render(input.layer(), output.layer(), {});
        // Four floats make 16 bytes a pixel: 20000 * 16 = 320000.
        EXPECT_EQ(record->timer_count, 320000);
        EXPECT_EQ(record->events, around_launch);
    }
    {
        SCOPED_TRACE("16 bits, 50 x 40 mask");
        *record = Render_Record{};
        Image<Argb_16> input(100, 100), output(100, 100), mask(50, 40);
        plugin<Argb_16>().render(input.layer(), output.layer(), {{"mask layer", mask.layer()}});
        // The mask's 2000 pixels enter the count four times, at 8 bytes each: 160000 + 64000.
        EXPECT_EQ(record->timer_count, (10000 + 10000) * 8 + 2000 * 4 * 8);  // 224000
        EXPECT_EQ(record->events, around_launch);
    }
}

TEST_F(Morvane_Render, InterruptedRenderClosesTheTimingScopeAndPassesTheAbortOn) {
    // Must be set before the render. Ten rows are available, so the limit of 3 falls inside the
    // launch.
    record->abort_after_rows = 3;
    Image<Argb_8> input(10, 10), output(10, 10);
    const auto morvane = plugin<Argb_8>();

    EXPECT_THROW(morvane.render(input.layer(), output.layer(), {}), Exception_Abort);
    EXPECT_EQ(record->rows, 3);
    // "launch done" is missing because the exception left the loop, while "timer closed" is there
    // because unwinding released the timer handle.
    EXPECT_EQ(record->events, (std::vector<std::string>{"timer open", "launch 10", "timer closed"}));
}

TEST_F(Morvane_Render, NoTimerMeansNoLaunch) {
    Render_Context context = recording_context(record);
    // Calling an empty std::function throws std::bad_function_call. The plug-in gets the context
    // only afterwards, so it never sees a working timer.
    context.scope_timer = nullptr;
    const Morvane_Plugin<Layer<Argb_8>, Implementation_Cpu> morvane(parameters, plugin_context(), context);
    Image<Argb_8> input(4, 4), output(4, 4);

    EXPECT_THROW(morvane.render(input.layer(), output.layer(), {}), std::bad_function_call);
    // No "launch" event means that the timer is asked for before any row runs.
    EXPECT_TRUE(record->events.empty());
}

// A layer whose stated format is not the plug-in's would be read past its end.
TEST_F(Morvane_Render, LayersOfAnotherFormatAreRefusedBeforeTheLaunch) {
    Image<Argb_32f> input(4, 4), output(4, 4);
    Image<Argb_8> small(4, 4);
    Layer_Typeless depth = input.layer();
    // The bit depth still matches, so only the component count can cause the refusal; the small
    // image differs in bit depth alone.
    depth.components = 1;
    const auto morvane = plugin<Argb_32f>();

    EXPECT_THROW(morvane.render(small.layer(), output.layer(), {}), Exception_Assert);
    EXPECT_THROW(morvane.render(input.layer(), small.layer(), {}), Exception_Assert);
    EXPECT_THROW(morvane.render(input.layer(), output.layer(), {{"mask layer", depth}}), Exception_Assert);
    // The refusals must come before the timer opens, as even "timer open" would show up here.
    EXPECT_TRUE(record->events.empty());

    // A layer that states no format is taken as the plug-in's.
    Layer_Typeless unstated = input.layer();
    unstated.components = 0;
    unstated.bits_per_component = 0;
    morvane.render(unstated, output.layer(), {});
    // One complete render leaves four events: timer open, launch, launch done and timer closed.
    // The three refused renders before it added none.
    EXPECT_EQ(record->events.size(), 4u);
}

TEST(Morvane_Plugin_Factory, MakesTheSixInstantiations) {
    test::Temp_Home home;
    const auto parameters = std::make_shared<Morvane_Plugin_Parameter>();
    const auto factory = make_morvane_plugin_factory(parameters);

    struct Case {
        long bits;
        bool bgra;
        // A reference, because std::type_info cannot be copied; the objects that typeid refers to
        // live until the program ends.
        const std::type_info& type;
    };
    const Case cases[] = {
        {8, false, typeid(Morvane_Plugin<Layer<Argb_8>, Implementation_Cpu>)},
        {8, true, typeid(Morvane_Plugin<Layer<Bgra_8>, Implementation_Cpu>)},
        {16, false, typeid(Morvane_Plugin<Layer<Argb_16>, Implementation_Cpu>)},
        {16, true, typeid(Morvane_Plugin<Layer<Bgra_16>, Implementation_Cpu>)},
        {32, false, typeid(Morvane_Plugin<Layer<Argb_32f>, Implementation_Cpu>)},
        {32, true, typeid(Morvane_Plugin<Layer<Bgra_32f>, Implementation_Cpu>)},
    };
    // Keeps all six plug-ins alive, which the count of owners below depends on.
    std::vector<std::shared_ptr<Plugin>> made;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + (c.bgra ? " bgra" : " argb"));
        // An empty render context is enough here, since the plug-ins are made but not asked to
        // render.
        made.push_back(factory->make(plugin_context(), Render_Context{}, QM_Render_Pipeline::Cpu, c.bits, c.bgra));
        ASSERT_TRUE(made.back());
        const Plugin& plugin = *made.back();
        // Applied to a reference to a polymorphic class, typeid gives the type of the actual
        // object, not Plugin.
        EXPECT_EQ(typeid(plugin), c.type);
    }
    // Every instance shares the one parameter set with the factory.
    EXPECT_EQ(parameters.use_count(), 2 + 6);

    EXPECT_THROW(factory->make(plugin_context(), Render_Context{}, QM_Render_Pipeline::Cpu, 10, false),
                 Exception_Assert);
    // The failed call must not leave an owner behind, so the count is the same as before it.
    EXPECT_EQ(parameters.use_count(), 2 + 6);
}

TEST(Morvane_Plugin_Description, Identity) {
    const Plugin_Description description = morvane_plugin_description();
    EXPECT_EQ(description.name, "Morvane");
    EXPECT_EQ(description.maker, "Quenmar");
    EXPECT_EQ(description.name_suffix, "");
    EXPECT_EQ(description.major, 1);
    EXPECT_EQ(description.minor, 2);
    EXPECT_EQ(description.patch, 1);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the text begins with two line breaks. The next check asks for something after them.
    EXPECT_EQ(description.description.rfind("\n\n", 0), 0u);
    EXPECT_GT(description.description.size(), 2u);
}

}  // namespace
}  // namespace qm
