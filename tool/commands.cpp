/*
 * Carries out the tool's commands: run_tool parses the arguments, hands them to the render,
 * controls or about command, and turns what they throw into one line on stderr and an exit status.
 * A render first settles media kinds, depth, frame rate, encoding and settings, so that bad input
 * is refused before a Plugin_Session is started. Then each frame is pulled from a Frame_Source,
 * rendered by the session with its mask, and written to a Frame_Sink. The sink is committed only
 * after the loop has ended uninterrupted and the session has stopped. The signal handler touches
 * nothing but a flag, which the render polls.
 */
#include "tool/commands.h"

#include "tool/control_settings.h"
#include "tool/ffmpeg_support.h"
#include "tool/frame_sink.h"
#include "tool/frame_source.h"
#include "tool/host_controls.h"
#include "tool/image_io.h"
#include "tool/plugin_session.h"
#include "tool/progress.h"
#include "tool/sequence.h"
#include "tool/tool_error.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>

namespace qm::tool {

namespace {

// Of the one kind of object a signal handler may portably write; run_render looks at it before
// each frame and once more before committing.
volatile std::sig_atomic_t interrupted = 0;

// Only sets the flag, because little else is allowed in a signal handler: allocating, printing or
// throwing here could corrupt what was interrupted.
extern "C" void on_interrupt(int) { interrupted = 1; }

// Ctrl-C ends the render after the frame in hand, leaving nothing behind; a second
// one ends the tool at once.
void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    // Puts the default action back once the handler has been entered, which is what lets a second
    // signal of the same kind end the tool. It works for each signal separately.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// A type of its own so that run_tool can give it its own exit status. Its text holds because it is
// thrown only before the sink is committed.
class Interrupted : public std::runtime_error {
public:
    Interrupted() : std::runtime_error("interrupted; nothing was written") {}
};

// A name without a slash would make the loader search the system's library folders;
// the user means a file.
std::string plugin_path(const Options& options) {
    // An empty option means the default plug-in; "Foo.plugin" becomes "./Foo.plugin", while
    // "dir/Foo.plugin" stays as it is.
    if (options.plugin.empty()) return default_plugin_path();
    if (options.plugin.find('/') == std::string::npos) return "./" + options.plugin;
    return options.plugin;
}

// Used directly where no progress is shown; run_render wraps it so that the progress display is
// interrupted first.
void print_warning(const std::string& text) { std::fprintf(stderr, "morvane: warning: %s\n", text.c_str()); }

// For After Effects with no --path the answer is Smart, but only provisionally: run_render falls
// back to Classic when the plug-in turns out not to support it.
standalone::Render_Path render_path(const Render_Options& o, standalone::Host_Kind kind) {
    if (kind == standalone::Host_Kind::Premiere) {
        if (o.path == std::string("smart"))
            throw Bad_Input("--path smart: Premiere Pro renders classic only; allowed: --path classic, or no --path");
        return standalone::Render_Path::Classic;
    }
    return o.path == std::string("classic") ? standalone::Render_Path::Classic : standalone::Render_Path::Smart;
}

// --depth wins over the depth of the source. The one refused combination is 32 bits on the After
// Effects classic path, and the message names whichever of the two asked for floats. Called again
// when the path changes, for the sake of this check.
int render_depth(const Render_Options& o, int source_bits, const std::string& source, standalone::Host_Kind kind,
                 standalone::Render_Path path) {
    int bits = o.depth ? *o.depth : source_bits;
    if (bits == 32 && kind == standalone::Host_Kind::After_Effects && path == standalone::Render_Path::Classic)
        throw Bad_Input(std::string(o.depth ? "--depth 32" : "input \"" + source + "\" holds floats, so") +
                        ": the After Effects classic path renders 8 or 16 bits only; allowed: --path smart, or "
                        "--depth 8 or 16");
    return bits;
}

std::vector<Control_Setting> user_settings(const Render_Options& o) {
    std::vector<Control_Setting> settings;
    // The preset's settings go first and those of --set after them, an order that resolve_settings
    // receives unchanged.
    if (!o.preset.empty()) settings = read_preset(o.preset);
    for (Control_Setting& set : parse_set_arguments(o.sets)) settings.push_back(std::move(set));
    return settings;
}

enum class Media { still, sequence, clip };

Media input_media(const std::string& input) {
    // The pattern is tried before the extension, so a numbered name is a sequence whatever its
    // ending.
    if (Frame_Pattern::parse(input)) return Media::sequence;
    return is_video_path(input) ? Media::clip : Media::still;
}

Media output_media(const std::string& output, Media input) {
    // Here too a pattern wins: frame_####.gif is a row of stills. A plain out.gif is a clip for a
    // sequence or clip input, and a still for a still one.
    if (Frame_Pattern::parse(output)) return Media::sequence;
    if (is_video_path(output)) return Media::clip;
    // .gif and .webp hold stills and animations alike: many frames make an animation.
    if (input != Media::still && has_video_muxer(output)) return Media::clip;
    return Media::still;
}

// Options that only a clip output takes, refused for other outputs so none is
// silently ignored.
void check_clip_options(const Render_Options& o, Media input, Media output) {
    // Throws, so each check below ends the function and the user hears of the first problem only.
    auto refuse = [&](const std::string& option, const std::string& why) {
        throw Bad_Input(option + ": " + why);
    };
    const std::string not_clip = "output " + in_quotes(o.output) + " is not a video clip";
    if (output != Media::clip) {
        if (!o.codec.empty()) refuse("--codec", not_clip);
        if (!o.pix_fmt.empty()) refuse("--pix-fmt", not_clip);
        if (o.crf) refuse("--crf", not_clip);
        if (!o.bitrate.empty()) refuse("--bitrate", not_clip);
        if (o.fps) refuse("--fps", not_clip + "; allowed: --fps only for images into a clip");
    }
    // What follows concerns clip inputs alone. --frames remains allowed when the output is a
    // sequence.
    if (input == Media::clip) {
        if (output == Media::still)
            refuse("output " + in_quotes(o.output), "input " + in_quotes(o.input) +
                                                      " is a video clip; allowed: a clip (.mp4, .mov, .mkv, .webm, ...) "
                                                      "or an image sequence pattern (frame_####.png)");
        // Reached only for a clip into a clip, as --fps was already refused above for other
        // outputs.
        if (o.fps) refuse("--fps", "input " + in_quotes(o.input) + " is a clip, whose own frame rate is kept");
        if (o.frames && output == Media::clip)
            refuse("--frames " + *o.frames, "a clip into a clip keeps every frame, with its audio; allowed: no "
                                            "--frames, or an image sequence output");
        if (!o.mask.empty() && Frame_Pattern::parse(o.mask))
            refuse("mask " + in_quotes(o.mask), "holds a frame number pattern but input " + in_quotes(o.input) +
                                                    " is a clip; allowed: a still, a clip, or the input itself");
    }
}

// Host time for a frame rate: a frame lasts `step` units of `scale` per second, the
// step at least 100 units, so 25 fps keeps the host's usual 2500 and 100.
struct Host_Time {
    // The defaults amount to 2500 / 100 = 25 frames per second.
    A_u_long scale = 2500;
    A_long step = 100;
};

// Rounds 100 / den up to a whole factor and widens both numbers by it, which keeps the rate exact.
// 25/1 gives factor 100, so 2500 and 100; 30000/1001 gives factor 1, so 30000 and 1001. The
// denominator must be positive.
Host_Time host_time_for(AVRational rate) {
    const long long factor = (100 + rate.den - 1) / rate.den;
    // Worked out in long long so that the check below sees the true value. The step needs no
    // check: a denominator of 100 or more is kept as it is, and a smaller one gives less than 200.
    const long long scale = rate.num * factor, step = rate.den * factor;
    if (scale > std::numeric_limits<A_long>::max())
        throw Bad_Input("frame rate " + std::to_string(rate.num) + "/" + std::to_string(rate.den) +
                        ": too fine for the host's time units");
    return {static_cast<A_u_long>(scale), static_cast<A_long>(step)};
}

// `clip` is null for image input. The size comes from the rendered frame rather than the source,
// because downsampling changes it.
Video_Stream_Format clip_format(const standalone::Image& first_output, const Video_Reader* clip, AVRational rate,
                                int bits) {
    Video_Stream_Format format;
    format.width = first_output.width;
    format.height = first_output.height;
    format.frame_rate = rate;
    // One tick per frame for images: 25/1 becomes a time base of 1/25.
    format.time_base = av_inv_q(rate);
    format.source_pixel_format = bits == 8 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGBA64;
    // A clip's own timing, shape and colour replace the defaults above, so that frames keep their
    // time stamps. The frame rate stays the one passed in.
    if (clip) {
        const Video_Info& info = clip->info();
        format.time_base = info.time_base;
        format.start_pts = info.start_pts;
        format.sample_aspect_ratio = info.sample_aspect_ratio;
        format.source_pixel_format = info.pixel_format;
        format.colour = info.colour;
        format.display_matrix = info.display_matrix;
    }
    return format;
}

}  // namespace

int run_render(const Options& options) {
    const Render_Options& o = options.render;
    standalone::Settings settings;
    settings.kind = o.host == "premiere" ? standalone::Host_Kind::Premiere : standalone::Host_Kind::After_Effects;
    // Not const: it may drop to Classic once the plug-in has said what it supports.
    standalone::Render_Path path = render_path(o, settings.kind);

    // Everything the user gave is checked before the plug-in runs.
    const Media input_kind = input_media(o.input);
    const Media output_kind = output_media(o.output, input_kind);
    check_clip_options(o, input_kind, output_kind);
    std::unique_ptr<Frame_Source> source;
    // Borrowed from `source`, which lives to the end of the function. Null means image input, and
    // the code below uses it as that test.
    const Video_Reader* clip = nullptr;
    std::vector<Frame_Job> frames;  // of an image input
    int source_bits = 8;
    // 0 stands for not known, as with a clip whose frame count is not exact.
    long mask_frames_needed = 0;    // mask clip frames, where known beforehand
    if (input_kind == Media::clip) {
        std::optional<Frame_Range> range;
        if (o.frames) range = parse_frame_range(*o.frames);
        auto video = std::make_unique<Video_Source>(std::make_unique<Video_Reader>(o.input, "input"), range);
        // Stays valid when `video` is moved into `source` below, as that moves the pointer and not
        // the object.
        clip = &video->reader();
        // A clip renders at 8 or 16 bits: 10-bit video, for instance, takes 16.
        source_bits = clip->info().bits <= 8 ? 8 : 16;
        // Mask frames are matched by the clip's own numbering from 0, so a range ending at frame
        // 20 needs 21 of them, wherever it starts.
        if (clip->info().frame_count_exact) mask_frames_needed = range ? range->last + 1 : clip->info().frame_count;
        source = std::move(video);
        // The frames of a clip are not listed beforehand, so the path of frame 0 is checked for
        // the whole pattern.
        if (output_kind == Media::sequence) check_output_path(Frame_Pattern::parse(o.output)->path_of(0));
    } else {
        // For a clip output the plan gets no output name, since its frames do not go into files of
        // their own.
        frames = plan_frames(o.input, output_kind == Media::clip ? "" : o.output, o.mask, o.frames);
        if (output_kind != Media::clip)
            for (const Frame_Job& frame : frames) check_output_path(frame.output);
        // The first file decides the depth for the whole sequence.
        source_bits = file_depth(frames.front().input, "input");
        mask_frames_needed = static_cast<long>(frames.size());
        source = std::make_unique<Image_Files_Source>(frames);
    }
    // Set exactly when the output is a clip, the same condition under which the loop dereferences
    // it.
    std::optional<Video_Encoding> encoding;
    if (output_kind == Media::clip) {
        std::error_code error;
        // With an error_code the test does not throw; a path that does not exist yet simply is no
        // folder.
        if (std::filesystem::is_directory(o.output, error)) throw Bad_Input("output " + in_quotes(o.output) + ": is a folder");
        encoding = choose_video_encoding(o.output, {o.codec, o.pix_fmt, o.crf, o.bitrate},
                                         clip ? clip->info().pixel_format : AV_PIX_FMT_RGBA,
                                         clip ? clip->info().has_alpha : file_has_alpha(frames.front().input, "input"));
    }
    const AVRational rate = clip ? clip->info().frame_rate : parse_frame_rate(o.fps.value_or("25"), "--fps");
    // Raises for a depth the chosen path cannot render, before the plug-in is loaded.
    settings.bits = render_depth(o, source_bits, clip ? clip->path() : frames.front().input, settings.kind, path);
    const Host_Time host_time = host_time_for(rate);
    const A_long frame_duration = host_time.step;
    settings.time_scale = host_time.scale;
    settings.local_time_step = settings.time_step = frame_duration;
    // A clip that reports no frames counts as one here, so the host never gets an empty time
    // range. Image frames keep the numbers they were planned with.
    const long long last_frame = clip ? std::max(1L, source->frame_count()) - 1 : frames.back().frame;
    // Multiplied in long long, so a product too large for the host's A_long is refused instead of
    // wrapping. With a last frame of 9 and a step of 100 the total is 1000.
    if ((last_frame + 1) * frame_duration > std::numeric_limits<A_long>::max())
        throw Bad_Input("input " + in_quotes(o.input) + ": frame " + std::to_string(last_frame) +
                        " lies past the host's time range at this frame rate");
    settings.total_time = std::max<A_long>(frame_duration, static_cast<A_long>((last_frame + 1) * frame_duration));
    const std::vector<Control_Setting> wanted = user_settings(o);
    Mask_Source mask_source(o.mask, o.input, frames);
    mask_source.open(mask_frames_needed);

    Progress progress(progress_style_for_stderr(o.quiet), o.verbose, source->frame_count());
    // Holds `progress` by reference and is given to the session. `progress` is declared before the
    // session and so outlives it.
    auto warn = [&progress](const std::string& text) {
        progress.interrupt();
        print_warning(text);
    };
    Plugin_Session session(plugin_path(options), settings, options.strict, warn);
    // After Effects renders a plug-in the smart way only when its global setup asks for it.
    std::optional<PF_OutData> declared = session.host().global_setup_answer();
    if (path == standalone::Render_Path::Smart &&
        !(declared && (declared->out_flags2 & PF_OutFlag2_SUPPORTS_SMART_RENDER))) {
        // A path the user asked for is an error when it cannot be had; the default gives way
        // quietly.
        if (o.path)
            throw Bad_Input("--path smart: the plug-in does not declare smart rendering; allowed: --path classic, or "
                            "no --path");
        path = standalone::Render_Path::Classic;
        // Called for its check alone: 32 bits passed earlier under Smart but may not be rendered
        // under Classic. The depth it returns is the one already set.
        render_depth(o, source_bits, clip ? clip->path() : frames.front().input, settings.kind, path);
    }
    // Only now can the wanted settings be resolved, because the controls come from the running
    // plug-in.
    apply_control_values(session.host(), session.controls(),
                         resolve_settings(session.controls(), wanted, Frame_Rate{rate.num, rate.den}), frame_duration);

    // The file of each frame: planned for an image input, else by the output pattern.
    std::map<long, std::string> planned_outputs;
    for (const Frame_Job& planned : frames) planned_outputs[planned.frame] = planned.output;
    const std::optional<Frame_Pattern> output_pattern = Frame_Pattern::parse(o.output);
    // Planned names come first. The pattern is dereferenced only for a frame that was not planned,
    // which means a clip input, and check_clip_options lets that go only into a clip or a pattern.
    auto output_of = [&](long number) {
        if (output_kind == Media::clip) return o.output;
        auto found = planned_outputs.find(number);
        return found != planned_outputs.end() ? found->second : output_pattern->path_of(number);
    };

    // Until here a signal ends the tool in the default way; there is no sink yet to leave
    // unfinished.
    catch_interrupts();
    // The sink is made with the first rendered frame, whose size (downsampled or
    // not) the clip takes.
    std::unique_ptr<Frame_Sink> sink;
    // Counts rendered frames from 0, unlike frame->frame, which is the frame's own number.
    long index = 0;
    progress.begin();
    while (std::optional<Source_Frame> frame = source->next(settings.bits)) {
        // Leaves by exception, so the sink is destroyed without having been committed.
        if (interrupted) throw Interrupted();
        standalone::Render_Job job;
        // A clip's frames find their mask by frame number, images by position: images 101 to 103
        // take mask frames 0 to 2. This must come before the frame's image is moved into the job,
        // since mask_for is given the whole frame.
        if (std::optional<standalone::Image> mask = mask_source.mask_for(*frame, clip ? frame->frame : index, settings.bits)) {
            job.mask.emplace();
            job.mask->image = std::move(*mask);
        }
        job.input.image = std::move(frame->image);
        // Time follows the frame's own number, so frame 12 at a step of 100 renders at 1200 even
        // if it is the first one rendered.
        job.time = static_cast<A_long>(frame->frame) * frame_duration;
        // The scale is a fraction: a downsample of 2 becomes 1/2 on both axes.
        job.downsample_x = job.downsample_y = PF_RationalScale{1, static_cast<A_u_long>(o.downsample)};
        job.path = path;
        Plugin_Session::Frame result = session.render(job);

        if (!sink && output_kind == Media::clip)
            sink = std::make_unique<Video_Sink>(o.output, *encoding, clip_format(result.output, clip, rate, settings.bits),
                                                settings.bits, clip ? clip->path() : std::string());
        // Reached without a sink only for stills and sequences, and only on the first frame.
        if (!sink) sink = std::make_unique<Image_Files_Sink>(o.output, output_of, settings.bits);
        sink->write(frame->frame, result.output);
        progress.frame_done({frame->frame, output_of(frame->frame), result.plugin_seconds,
                             static_cast<long long>(result.output.width) * result.output.height});
        ++index;
    }
    // The sink is made by the first rendered frame, so having none means that the source gave
    // nothing.
    if (!sink) throw Bad_Input("input " + in_quotes(o.input) + ": holds no frames");
    // Catches a signal that came during the last frame, after which the loop ends without looking
    // at the flag again.
    if (interrupted) throw Interrupted();
    // The session is stopped before the commit, so if stopping raises, the output is not
    // committed.
    session.stop();
    sink->commit();
    progress.finish(sink->written_note());
    return exit_ok;
}

// The session starts with default settings, as nothing is rendered. It is stopped before anything
// is printed, so an error raised while stopping leaves no list on stdout; the controls are still
// read from it afterwards.
int run_controls(const Options& options) {
    Plugin_Session session(plugin_path(options), standalone::Settings(), options.strict, print_warning);
    const std::vector<Control_Info>& controls = session.controls();
    session.stop();
    if (options.json) std::cout << controls_json(controls).dump(2) << "\n";
    else std::cout << controls_table(controls);
    return exit_ok;
}

int run_about(const Options& options) {
    Plugin_Session session(plugin_path(options), standalone::Settings(), options.strict, print_warning);
    // Fetched while the plug-in is still running, and printed only after the stop.
    std::string text = session.about();
    session.stop();
    std::cout << text << "\n";
    return exit_ok;
}

int run_tool(int argc, const char* const* argv) {
    // Flushes stdout first, so that where both streams go to one place the error comes after what
    // was already printed.
    auto fail = [](const char* what, int status) {
        std::fflush(stdout);
        std::fprintf(stderr, "morvane: error: %s\n", what);
        return status;
    };
    try {
        Options options = parse_options(argc, argv);
        switch (options.command) {
        case Command::render: return run_render(options);
        case Command::controls: return run_controls(options);
        case Command::about: return run_about(options);
        // Nothing is left to do once the arguments are parsed.
        case Command::done: return exit_ok;
        }
    } catch (const Bad_Input& error) {
        return fail(error.what(), exit_bad_input);
    } catch (const Render_Failed& error) {
        return fail(error.what(), exit_render_failed);
    } catch (const Interrupted& error) {
        // The shell's convention for a program ended by Ctrl-C: 128 plus SIGINT's number, 2.
        // SIGTERM sets the same flag and so gives 130 too.
        return fail(error.what(), 130);
    } catch (const std::bad_alloc&) {
        return fail("out of memory", exit_render_failed);
    } catch (const std::exception& error) {
        // The handler for std::exception has to stay last, as it would also catch Interrupted and
        // bad_alloc and take their own messages or status from them.
        return fail(error.what(), exit_render_failed);
    }
    return exit_ok;
}

}  // namespace qm::tool
