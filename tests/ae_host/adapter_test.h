// Fixtures of the host adapter tests: test plug-ins run in the strict host.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/after_effects/after_effects_host.h"
#include "base/after_effects/after_effects_parameter_factory.h"
#include "base/plugin.h"
#include "base/plugin_factory.h"
#include "base/plugin_parameter.h"
#include "image/geometry.h"
#include "image/layer.h"
#include "standalone_host/standalone_host.h"
#include "support/temp_folder.h"
#include "util/log_system.h"
#include "util/singleton.h"

namespace qm::test {

inline constexpr const char* log_path = "quenmar/morvane_ae";

// The log entries written since the watch was made. The log keeps a bounded
// history, so the new entries are found after the part of the old history that
// is still there.
class Log_Watch {
public:
    Log_Watch() : before(log().history_snapshot()) {}
    std::vector<std::string> entries() const {
        const auto now = log().history_snapshot();
        for (std::size_t dropped = 0; dropped <= before.size(); ++dropped) {
            const std::size_t kept = before.size() - dropped;
            if (kept > now.size()) continue;
            if (std::equal(before.begin() + static_cast<std::ptrdiff_t>(dropped), before.end(), now.begin()))
                return {now.begin() + static_cast<std::ptrdiff_t>(kept), now.end()};
        }
        return {now.begin(), now.end()};
    }
    std::string text() const {
        std::string all;
        for (const auto& entry : entries()) all += entry;
        return all;
    }

private:
    static Log_System& log() { return Singleton<Log_System>::instance(); }
    std::deque<std::string> before;
};

// A parameter set made of a function, so a test declares just the controls it needs.
class Declared_Parameters : public Plugin_Parameter {
public:
    explicit Declared_Parameters(std::function<void(Parameter_Factory&)> declare) : declare(std::move(declare)) {}
    void join(std::shared_ptr<Parameter_Factory> factory) override { declare(*factory); }

private:
    std::function<void(Parameter_Factory&)> declare;
};

// What a test plug-in does, set by the test. Every hook receives the plug-in's
// contexts; unset hooks keep the base class's behaviour.
// The arguments of a test plug-in's render, in one record.
struct Render_Call {
    const Plugin::Context& plugin_context;
    const Render_Context& render_context;
    const Layer_Typeless& input;
    const Layer_Typeless& output;
    const std::map<std::string, Layer_Typeless>& layers;
};
using Render_Hook = std::function<void(const Render_Call&)>;

struct Test_Behaviour {
    Render_Hook render;
    std::function<void(const Plugin::Context&, const std::string& identifier)> user_changed_param;
    std::function<void(const Plugin::Context&)> update_ui;
    std::function<double(const Plugin::Context&, const std::string& layer)> checkout_time;
    std::function<Rectangle<long>(const std::string& layer, const Rectangle<long>& request)> region_of_interest;
    std::function<Region_Of_Definition(const std::map<std::string, Region_Of_Definition>& regions)>
        region_of_definition;

    // What the factory was asked for, in order.
    std::vector<std::int64_t> made_bits;
    std::vector<bool> made_bgra;
    std::vector<std::string> changed;
    int renders = 0;
};

class Test_Plugin : public Plugin {
public:
    Test_Plugin(Plugin::Context context, Render_Context render_context, std::shared_ptr<Test_Behaviour> behaviour)
        : Plugin(std::move(context), std::move(render_context)), behaviour(std::move(behaviour)) {}

    void render(Layer_Typeless input, Layer_Typeless output,
                std::map<std::string, Layer_Typeless> layers) const override {
        ++behaviour->renders;
        if (behaviour->render) behaviour->render({context, render_context, input, output, layers});
    }
    void user_changed_param(std::string identifier) const override {
        behaviour->changed.push_back(identifier);
        if (behaviour->user_changed_param) behaviour->user_changed_param(context, identifier);
    }
    void update_ui() const override {
        if (behaviour->update_ui) behaviour->update_ui(context);
    }
    double get_checkout_time(std::string layer) const override {
        if (behaviour->checkout_time) return behaviour->checkout_time(context, layer);
        return Plugin::get_checkout_time(layer);
    }
    Rectangle<long> region_of_interest(std::string layer, Rectangle<long> request,
                                       std::map<std::string, Region_Of_Definition> regions) const override {
        if (behaviour->region_of_interest) return behaviour->region_of_interest(layer, request);
        return Plugin::region_of_interest(layer, request, regions);
    }
    Region_Of_Definition region_of_definition(std::map<std::string, Region_Of_Definition> regions) const override {
        if (behaviour->region_of_definition) return behaviour->region_of_definition(regions);
        return Plugin::region_of_definition(regions);
    }

    const Plugin::Context& plugin_context() const { return context; }
    const Render_Context& plugin_render_context() const { return render_context; }

private:
    std::shared_ptr<Test_Behaviour> behaviour;
};

class Test_Plugin_Factory : public Plugin_Factory_After_Effects_Base {
public:
    explicit Test_Plugin_Factory(std::shared_ptr<Test_Behaviour> behaviour) : behaviour(std::move(behaviour)) {}
    std::shared_ptr<Plugin> make(Plugin::Context context, Render_Context render_context, QM_Render_Pipeline,
                                 long bits_per_channel, bool bgra) const override {
        behaviour->made_bits.push_back(bits_per_channel);
        behaviour->made_bgra.push_back(bgra);
        return std::make_shared<Test_Plugin>(std::move(context), std::move(render_context), behaviour);
    }

private:
    std::shared_ptr<Test_Behaviour> behaviour;
};

// A test of the host adapter inside the strict standalone host. The home folder is
// a temporary one that holds "quenmar" (but no log file). Every command a test runs
// through `run` must leave the host with nothing to report, unless the test looks
// at the reports itself.
class Adapter_Test : public ::testing::Test {
protected:
    Adapter_Test() { Singleton<Log_System>::instance().set_path((home.quenmar() / "morvane_ae").string()); }

    // A new adapter, as the entry point makes one per command.
    std::unique_ptr<After_Effects_Host> make_adapter(std::shared_ptr<Plugin_Parameter> parameters) {
        parameter_factory = std::make_shared<Parameter_Factory_After_Effects>();
        return std::make_unique<After_Effects_Host>(log_path, description, std::move(parameters),
                                                    std::make_shared<Test_Plugin_Factory>(behaviour),
                                                    parameter_factory);
    }
    std::unique_ptr<After_Effects_Host> make_adapter(std::function<void(Parameter_Factory&)> declare) {
        return make_adapter(std::make_shared<Declared_Parameters>(std::move(declare)));
    }

    // Points the adapter's fields at the records of an open command, as dispatch
    // does, so a test can call the bindings and contexts directly.
    static void attach(After_Effects_Host& adapter, const standalone::Command& command) {
        adapter.set_command(command.cmd, command.in_data, command.out_data, command.params, command.output,
                            command.extra);
    }

    // One whole command through the adapter's main. An exception that leaves main
    // is kept in `escaped` and answered with PF_Err_INTERNAL_STRUCT_DAMAGED.
    standalone::Command_Result run(After_Effects_Host& adapter, PF_Cmd cmd,
                                   const standalone::Command_Options& options = {}) {
        const standalone::Command command = host.begin_command(cmd, options);
        return host.end_command(call_main(adapter, command));
    }
    // The same, and the adapter goes before the command ends, as at the entry
    // point: what it still holds is given back to the host then.
    standalone::Command_Result run_once(std::unique_ptr<After_Effects_Host> adapter, PF_Cmd cmd,
                                        const standalone::Command_Options& options = {}) {
        const standalone::Command command = host.begin_command(cmd, options);
        const PF_Err err = call_main(*adapter, command);
        adapter.reset();
        return host.end_command(err);
    }
    PF_Err call_main(After_Effects_Host& adapter, const standalone::Command& command) {
        escaped = nullptr;
        try {
            return adapter.main(command.cmd, command.in_data, command.out_data, command.params, command.output,
                                command.extra);
        } catch (...) {
            escaped = std::current_exception();
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        }
    }

    // Registers the adapter's parameters with the host.
    void setup_params(After_Effects_Host& adapter) {
        const auto result = run(adapter, PF_Cmd_PARAMS_SETUP);
        ASSERT_EQ(result.err, PF_Err_NONE);
        ASSERT_THAT(result.reports, ::testing::IsEmpty());
    }

    Temp_Home home{true};
    Plugin_Description description{"Morvane", "Quenmar", 1, 2, 1, "\n\nA test effect."};
    standalone::Standalone_Host host;
    std::shared_ptr<Test_Behaviour> behaviour = std::make_shared<Test_Behaviour>();
    std::shared_ptr<Parameter_Factory_After_Effects> parameter_factory;
    std::exception_ptr escaped;
};

inline standalone::Layer layer_of(standalone::Image image) {
    standalone::Layer layer;
    layer.image = std::move(image);
    return layer;
}

inline const std::string warning_banner = "-**### WARNING ###**-: ";

}  // namespace qm::test
