// The plug-in base's defaults and the plug-in factory's choice of pixel type.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <typeinfo>

#include "base/after_effects/after_effects_plugin_factory.h"
#include "base/plugin.h"
#include "base/plugin_factory.h"
#include "support/temp_folder.h"
#include "util/exception.h"
#include "util/log_system.h"
#include "util/singleton.h"

namespace qm {
namespace {

// The lambda captures time by value, so the context stays valid after this function returns. The
// source layer is named "Source", the key that the region maps below use for it.
Plugin::Context context_at(double time) {
    Plugin::Context context;
    context.current_time = [time] { return time; };
    context.source_name = [] { return std::string("Source"); };
    return context;
}

// Takes the edges as left, top, right, bottom, but Rectangle is filled as left, right, top,
// bottom. For example, region(-4, -2, 96, 48) stores {-4, 96, -2, 48}.
Region_Of_Definition region(long left, long top, long right, long bottom) {
    Region_Of_Definition result;
    result.rect = Rectangle<long>{left, right, top, bottom};
    return result;
}

void expect_rect(const Rectangle<long>& actual, const Rectangle<long>& expected) {
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.right, expected.right);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.bottom, expected.bottom);
}

TEST(Plugin, ChecksEveryLayerOutAtTheCurrentTime) {
    const Plugin plugin(context_at(37.5), Render_Context{});
    // One name is the source and the other is not, yet both give 37.5, so the time does not depend
    // on which layer is asked for.
    EXPECT_EQ(plugin.get_checkout_time("Source"), 37.5);
    EXPECT_EQ(plugin.get_checkout_time("mask layer"), 37.5);
    EXPECT_FALSE(plugin.is_identity());
    EXPECT_FALSE(plugin.needs_temporal_layer_access());
}

TEST(Plugin, OutputExtentIsTheSourceRegion) {
    const Plugin plugin(context_at(0.0), Render_Context{});
    Region_Of_Definition source = region(-4, -2, 96, 48);
    // Scale and aspect get uneven values, so that a result which copied just the rectangle, or
    // swapped x and y, would fail.
    source.scale = Vector_2<float>{0.5f, 0.25f};
    source.pixel_aspect = 1.5f;
    const std::map<std::string, Region_Of_Definition> regions{{"Source", source}, {"mask layer", region(0, 0, 10, 10)}};

    const Region_Of_Definition extent = plugin.region_of_definition(regions);
    expect_rect(extent.rect, source.rect);
    EXPECT_EQ(extent.scale.x, 0.5f);
    EXPECT_EQ(extent.scale.y, 0.25f);
    EXPECT_EQ(extent.pixel_aspect, 1.5f);
    EXPECT_FALSE(extent.empty);

    // The map has a region but none under "Source". The lookup throws instead of falling back to
    // another layer's region.
    EXPECT_THROW(plugin.region_of_definition({{"mask layer", source}}), std::out_of_range);
}

TEST(Plugin, RegionOfInterest) {
    const Plugin plugin(context_at(0.0), Render_Context{});
    // In the order left, right, top, bottom: x runs from 10 to 60 and y from 20 to 40.
    const Rectangle<long> request{10, 60, 20, 40};

    // The source's request passes unchanged, whatever the map holds.
    expect_rect(plugin.region_of_interest("Source", request, {}), request);

    // The rectangle is deliberately not zero, so the zero result expected below can come from the
    // empty flag alone and not from the bounds.
    Region_Of_Definition empty_mask = region(5, 5, 50, 50);
    empty_mask.empty = true;
    const std::map<std::string, Region_Of_Definition> regions{
        {"Source", region(0, 0, 100, 100)}, {"mask layer", region(-8, 3, 200, 90)}, {"empty", empty_mask}};
    // A layer other than the source is requested whole: the result is its own region, -8 to 200 by
    // 3 to 90, and the smaller request plays no part.
    expect_rect(plugin.region_of_interest("mask layer", request, regions), Rectangle<long>{-8, 200, 3, 90});
    expect_rect(plugin.region_of_interest("empty", request, regions), Rectangle<long>{});
    EXPECT_THROW(plugin.region_of_interest("missing", request, regions), std::out_of_range);
}

TEST(Plugin, ErrorsOfTheContextPassThrough) {
    // A default Context holds empty std::function members, and calling one throws
    // std::bad_function_call. The base must let that reach the caller and not replace it with a
    // default time or name.
    const Plugin plugin(Plugin::Context{}, Render_Context{});
    EXPECT_THROW(plugin.get_checkout_time("Source"), std::bad_function_call);
    EXPECT_THROW(plugin.region_of_interest("Source", {}, {}), std::bad_function_call);
}

// A plug-in template that shows what the factory made it from.
struct Params {};

// The part of the probe that does not depend on the pixel type. The test can read back what the
// factory passed on through this one class, whichever template instance was made.
class Probe_Base : public Plugin {
public:
    // The last two arguments match the extra int and std::string in Probe_Factory's argument list,
    // after the parameters and the two contexts. Inside the initialisers the plain names mean the
    // constructor's arguments, not the members they fill.
    Probe_Base(std::shared_ptr<Params> parameters, Plugin::Context context, Render_Context render_context, int number,
               std::string text)
        : Plugin(std::move(context), std::move(render_context)), parameters(std::move(parameters)), number(number),
          text(std::move(text)) {}

    virtual const std::type_info& core() const = 0;
    // Calls through the context stored in Plugin, so it shows that the context given to make
    // arrived there.
    double time() const { return context.current_time(); }

    std::shared_ptr<Params> parameters;
    int number;
    std::string text;
};

// The template shape the factory expects, with a layer type and an implementation. Just the
// layer's Core is reported; the implementation is checked through the cast in as_probe.
template <class L, class Implementation>
class Probe_Plugin : public Probe_Base {
public:
    using Probe_Base::Probe_Base;
    const std::type_info& core() const override { return typeid(typename L::Core); }
};

using Probe_Factory = Plugin_Factory_After_Effects<Probe_Plugin, Params, int, std::string>;

// Casting a pointer gives null on a mismatch, where casting a reference would throw, so the result
// can be tested as true or false.
template <class Core>
const Probe_Plugin<Layer<Core>, Implementation_Cpu>* as_probe(const Plugin& plugin) {
    return dynamic_cast<const Probe_Plugin<Layer<Core>, Implementation_Cpu>*>(&plugin);
}

TEST(Plugin_Factory_After_Effects, PicksThePixelTypeOfTheCommand) {
    struct Case {
        long bits;
        bool bgra;
        // A reference, because std::type_info cannot be copied. The objects that typeid refers to
        // live until the program ends.
        const std::type_info& core;
    };
    const Case cases[] = {{8, false, typeid(Argb_8)},  {8, true, typeid(Bgra_8)},     {16, false, typeid(Argb_16)},
                          {16, true, typeid(Bgra_16)}, {32, false, typeid(Argb_32f)}, {32, true, typeid(Bgra_32f)}};

    const auto parameters = std::make_shared<Params>();
    // The 7 and "seven" are given once, here, and must reach each plug-in made in the loop, so the
    // factory has to keep them for repeated use.
    const Probe_Factory factory(parameters, 7, "seven");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + (c.bgra ? " bgra" : " argb"));
        const std::shared_ptr<Plugin> plugin =
            factory.make(context_at(3.0), Render_Context{}, QM_Render_Pipeline::Cpu, c.bits, c.bgra);
        ASSERT_TRUE(plugin);
        // A cast to a reference throws std::bad_cast if the object is no probe, which fails the
        // test before any field is read.
        const auto& probe = dynamic_cast<const Probe_Base&>(*plugin);
        EXPECT_EQ(probe.core(), c.core);
        EXPECT_EQ(probe.parameters, parameters);
        EXPECT_EQ(probe.number, 7);
        EXPECT_EQ(probe.text, "seven");
        EXPECT_EQ(probe.time(), 3.0);
    }
    // Exactly one of the six classes answers each combination.
    const auto argb_16 = factory.make(context_at(0.0), Render_Context{}, QM_Render_Pipeline::Cpu, 16, false);
    EXPECT_TRUE(as_probe<Argb_16>(*argb_16));
    EXPECT_FALSE(as_probe<Bgra_16>(*argb_16));
    EXPECT_FALSE(as_probe<Argb_8>(*argb_16));
    EXPECT_FALSE(as_probe<Argb_32f>(*argb_16));
}

TEST(Plugin_Factory_After_Effects, OtherDepthsAreNotImplemented) {
    test::Temp_Home home;
    const auto parameters = std::make_shared<Params>();
    const Probe_Factory factory(parameters, 0, "");
    // The values lie between, below and above the supported 8, 16 and 32, with zero and a negative
    // among them. The L suffixes make the list one of long, the type used for bits.
    for (const long bits : {10L, 0L, 24L, 64L, -8L}) {
        SCOPED_TRACE(bits);
        for (const bool bgra : {false, true}) {
            EXPECT_THROW(factory.make(context_at(0.0), Render_Context{}, QM_Render_Pipeline::Cpu, bits, bgra),
                         Exception_Assert);
        }
    }
    // Nothing was made: the factory's reference and ours are the only owners.
    EXPECT_EQ(parameters.use_count(), 2);

    const auto history = Singleton<Log_System>::instance().history_snapshot();
    // ASSERT_ stops the test here on an empty history, because calling back() on an empty
    // container is undefined.
    ASSERT_FALSE(history.empty());
    // The report names the header and the macro's own line, whatever number that is.
    const std::regex place(R"(\(ASSERT_INCOMPLETE\) in \./base/after_effects/after_effects_plugin_factory )"
                           R"(line [1-9][0-9]*\. found something that needs implementation\n)");
    // Searches within the newest entry instead of matching it whole, so text before or after the
    // report is allowed. On failure the entry itself is printed.
    EXPECT_TRUE(std::regex_search(history.back(), place)) << history.back();
}

}  // namespace
}  // namespace qm
