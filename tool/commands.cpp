#include "tool/commands.h"

#include "tool/control_settings.h"
#include "tool/host_controls.h"
#include "tool/frame_pipeline.h"
#include "tool/image_frames.h"
#include "tool/image_io.h"
#include "tool/interruption.h"
#include "tool/output_path.h"
#include "tool/plugin_session.h"
#include "tool/progress.h"
#include "tool/sequence.h"
#include "tool/stderr_capture.h"
#include "tool/tool_error.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <optional>

namespace qm::tool {

namespace {

// What was printed reached standard output (not a full disk, not a closed pipe).
void check_standard_output() {
    errno = 0;
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0)
        throw Write_Failed(std::string("standard output: cannot be written: ") +
                           (errno ? std::strerror(errno) : "the stream failed"));
}

// A name without a slash would make the loader search the system's library folders;
// the user means a file.
std::string plugin_path(const Options& options) {
    if (options.plugin.empty()) return default_plugin_path();
    if (options.plugin.find('/') == std::string::npos) return "./" + options.plugin;
    return options.plugin;
}

void print_warning(const std::string& text) { std::fprintf(tool_stderr(), "morvane: warning: %s\n", text.c_str()); }

standalone::Render_Path render_path(const Render_Options& o, standalone::Host_Kind kind) {
    if (kind == standalone::Host_Kind::Premiere) {
        if (o.path == std::string("smart"))
            throw Bad_Input("--path smart: Premiere Pro renders classic only; allowed: --path classic, or no --path");
        return standalone::Render_Path::Classic;
    }
    return o.path == std::string("classic") ? standalone::Render_Path::Classic : standalone::Render_Path::Smart;
}

int render_depth(const Render_Options& o, const std::string& first_input, standalone::Host_Kind kind,
                 standalone::Render_Path path) {
    int bits = o.depth ? *o.depth : read_header(first_input, "input").bits;
    if (bits == 32 && kind == standalone::Host_Kind::After_Effects && path == standalone::Render_Path::Classic)
        throw Bad_Input(std::string(o.depth ? "--depth 32" : "input \"" + first_input + "\" holds floats, so") +
                        ": the After Effects classic path renders 8 or 16 bits only; allowed: --path smart, or "
                        "--depth 8 or 16");
    return bits;
}

std::vector<Control_Setting> user_settings(const Render_Options& o) {
    std::vector<Control_Setting> settings;
    if (!o.preset.empty()) settings = read_preset(o.preset);
    for (Control_Setting& set : parse_set_arguments(o.sets)) settings.push_back(std::move(set));
    return settings;
}

std::string written_note(const std::vector<Frame_Job>& frames, const std::string& output) {
    if (frames.size() == 1 && frames.front().output == output) return "wrote " + output;
    if (frames.size() == 1)
        return "wrote frame " + std::to_string(frames.front().frame) + ": " + frames.front().output;
    return "wrote " + std::to_string(frames.size()) + " frames " + std::to_string(frames.front().frame) + " to " +
           std::to_string(frames.back().frame) + ": " + output;
}

// Frames in flight: --jobs, or two more than there are processors (a frame waiting
// for the plug-in and one waiting for the disk keep the others busy); either way no
// more than the free memory holds, which a --jobs that asks for more is told.
std::size_t frames_in_flight(const Render_Options& o, const std::vector<Frame_Job>& frames,
                             const standalone::World_Format& format, const std::function<void(const std::string&)>& warn) {
    const std::size_t wanted = std::min<std::size_t>(frames.size(), o.jobs ? static_cast<std::size_t>(*o.jobs)
                                                                            : usable_processors() + 2);
    const Image_Header header = read_header(frames.front().input, "input");
    const bool mask_per_frame = !frames.front().mask.empty() && frames.size() > 1 && frames[0].mask != frames[1].mask;
    // A decoded input, the output and a mask of the input's size, with OpenImageIO's
    // own buffers of about as much again.
    const std::size_t frame_bytes = static_cast<std::size_t>(header.width) * header.height * format.pixel_bytes() *
                                    (mask_per_frame ? 4 : 3);
    const std::size_t fits = frames_in_flight_for_memory(wanted, frame_bytes);
    if (o.jobs && fits < wanted)
        warn("--jobs " + std::to_string(*o.jobs) + ": the free memory holds " + std::to_string(fits) +
             " frames of " + std::to_string(header.width) + "x" + std::to_string(header.height) +
             " in flight, not " + std::to_string(wanted) + "; rendering " + std::to_string(fits) + " at once");
    return fits;
}

}  // namespace

int run_render(const Options& options) {
    const Render_Options& o = options.render;
    standalone::Settings settings;
    settings.kind = o.host == "premiere" ? standalone::Host_Kind::Premiere : standalone::Host_Kind::After_Effects;
    standalone::Render_Path path = render_path(o, settings.kind);

    // Everything the user gave is checked before the plug-in runs.
    const std::vector<Frame_Job> frames = plan_frames(o.input, o.output, o.mask, o.frames);
    for (const Frame_Job& frame : frames) check_output_path(frame.output, o.force);
    settings.bits = render_depth(o, frames.front().input, settings.kind, path);
    const A_long frame_duration = settings.local_time_step;
    settings.time_step = frame_duration;
    settings.total_time = std::max<A_long>(settings.total_time, (frames.back().frame + 1) * frame_duration);
    const std::vector<Control_Setting> wanted = user_settings(o);

    check_compression(o.output, o.compression);
    Progress progress(progress_style_for_stderr(o.quiet), o.verbose, static_cast<long>(frames.size()),
                      tool_stderr());
    auto warn = [&progress](const std::string& text) {
        progress.interrupt();
        print_warning(text);
    };
    // Ctrl-C reaches the plug-in as a host's cancel: the progress callback answers it.
    settings.user_cancelled = [] { return interruption_signal() != 0; };
    Plugin_Session session(plugin_path(options), settings, options.strict, warn);
    // After Effects renders a plug-in the smart way only when its global setup asks for it.
    std::optional<PF_OutData> declared = session.host().global_setup_answer();
    if (path == standalone::Render_Path::Smart &&
        !(declared && (declared->out_flags2 & PF_OutFlag2_SUPPORTS_SMART_RENDER))) {
        if (o.path)
            throw Bad_Input("--path smart: the plug-in does not declare smart rendering; allowed: --path classic, or "
                            "no --path");
        path = standalone::Render_Path::Classic;
        render_depth(o, frames.front().input, settings.kind, path);
    }
    apply_control_values(session.host(), session.controls(), resolve_settings(session.controls(), wanted),
                         frame_duration);

    const standalone::World_Format format{settings.kind, settings.bits};
    const std::size_t in_flight = frames_in_flight(o, frames, format, warn);
    Image_Files_Reader reader(frames, format, settings.row_padding);
    Image_Files_Writer writer(frames, o.compression);
    auto render = [&](std::size_t index, const Frame_Layers& layers, standalone::World_Pixels& output) {
        const Frame_Job& frame = frames[index];
        standalone::Render_Job job;
        job.input.pixels = layers.input;
        if (layers.mask) {
            job.mask.emplace();
            job.mask->pixels = layers.mask;
        }
        job.time = static_cast<A_long>(frame.frame) * frame_duration;
        job.downsample_x = job.downsample_y = PF_RationalScale{1, static_cast<A_u_long>(o.downsample)};
        job.path = path;
        job.output_into = &output;
        double plugin_seconds = 0;
        try {
            plugin_seconds = session.render(job).plugin_seconds;
        } catch (const Render_Failed&) {
            check_interruption();  // the plug-in answered the host's cancel
            throw;
        }
        progress.frame_done({frame.frame, frame.output, plugin_seconds, static_cast<long long>(output.width) * output.height});
    };
    progress.begin();
    // Outputs are put in place together once every frame has rendered, so a failure
    // part way leaves none of them behind.
    run_frames(frames.size(), in_flight, reader, render, writer, check_interruption);
    session.stop();
    writer.finish();
    progress.finish(written_note(frames, o.output));
    return exit_ok;
}

int run_controls(const Options& options) {
    Plugin_Session session(plugin_path(options), standalone::Settings(), options.strict, print_warning);
    const std::vector<Control_Info>& controls = session.controls();
    session.stop();
    if (options.json) std::cout << controls_json(controls).dump(2) << "\n";
    else std::cout << controls_table(controls);
    check_standard_output();
    return exit_ok;
}

int run_about(const Options& options) {
    Plugin_Session session(plugin_path(options), standalone::Settings(), options.strict, print_warning);
    std::string text = session.about();
    session.stop();
    std::cout << text << "\n";
    check_standard_output();
    return exit_ok;
}

int run_tool(int argc, const char* const* argv) {
    catch_interruptions();
    auto fail = [](std::string what, int status) {
        // After a signal every failure is the interruption's, whatever it broke first.
        if (const int number = interruption_signal()) {
            const Interrupted interrupted(number);
            what = interrupted.what();
            status = interrupted.status();
        }
        std::fflush(stdout);
        std::fprintf(tool_stderr(), "morvane: error: %s\n", what.c_str());
        std::fflush(tool_stderr());
        return status;
    };
    try {
        Options options = parse_options(argc, argv);
        switch (options.command) {
        case Command::render: return run_render(options);
        case Command::controls: return run_controls(options);
        case Command::about: return run_about(options);
        case Command::done: return exit_ok;
        }
    } catch (const Bad_Input& error) {
        return fail(error.what(), exit_bad_input);
    } catch (const Render_Failed& error) {
        return fail(error.what(), exit_render_failed);
    } catch (const Write_Failed& error) {
        return fail(error.what(), exit_write_failed);
    } catch (const Interrupted& error) {
        return fail(error.what(), error.status());
    } catch (const std::bad_alloc&) {
        return fail("out of memory", exit_render_failed);
    } catch (const std::exception& error) {
        return fail(error.what(), exit_render_failed);
    }
    return exit_ok;
}

}  // namespace qm::tool
