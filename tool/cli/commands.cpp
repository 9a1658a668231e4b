// The tool's commands, render, controls and about, run from the parsed command line.

#include "tool/cli/commands.h"

#include "tool/cli/progress.h"
#include "tool/cli/tool_error.h"
#include "tool/color/color_management.h"
#include "tool/controls/control_settings.h"
#include "tool/controls/host_controls.h"
#include "tool/files/existing_frames.h"
#include "tool/files/output_checks.h"
#include "tool/files/output_conflicts.h"
#include "tool/files/sequence.h"
#include "tool/files/standard_streams.h"
#include "tool/image_io/image_frames.h"
#include "tool/image_io/image_io.h"
#include "tool/image_io/image_metadata.h"
#include "tool/image_io/stderr_capture.h"
#include "tool/pipeline/frame_pipeline.h"
#include "tool/pipeline/pixel_conversion.h"
#include "tool/pipeline/plugin_session.h"
#include "tool/system/interruption.h"
#include "tool/video_io/ffmpeg_support.h"
#include "tool/video_io/video_codec_choice.h"
#include "tool/video_io/video_frames.h"
#include "tool/video_io/webp_animation.h"

#include <nlohmann/json.hpp>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <variant>

namespace qm::tool {

namespace {

// What was printed reached standard output (not a full disk, not a closed pipe).
void check_standard_output() {
    // Cleared first so the message can tell a system cause from none: if a flush fails and errno
    // is still 0, the text falls back to "the stream failed".
    errno = 0;
    // The C++ stream is flushed before the C one, since with the usual synchronised streams
    // std::cout hands its characters on to stdout. A write error often shows only at this point,
    // because earlier output may have gone no further than a buffer.
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0)
        throw Write_Failed(std::string("standard output: cannot be written: ") +
                           (errno ? std::strerror(errno) : "the stream failed"));
}

std::string plugin_path(const Options& options) { return find_plugin_library(options.plugin); }

// The text goes in as an argument and not as the format, so a percent sign in a file name is
// printed as it stands.
void print_warning(const std::string& text) { std::fprintf(tool_stderr(), "morvane: warning: %s\n", text.c_str()); }
void print_note(const std::string& text) { std::fprintf(tool_stderr(), "morvane: note: %s\n", text.c_str()); }

// Without --path, After Effects gets Smart here only provisionally: run_render falls back to
// Classic once the plug-in's global setup has answered. Premiere gets Classic in every accepted
// case.
standalone::Render_Path render_path(const Render_Options& o, standalone::Host_Kind kind) {
    if (kind == standalone::Host_Kind::Premiere) {
        // An unset --path equals no string, so only a smart that was asked for is refused.
        if (o.path == std::string("smart"))
            throw Bad_Input("--path smart: Premiere Pro renders classic only; allowed: --path classic, or no --path");
        return standalone::Render_Path::Classic;
    }
    return o.path == std::string("classic") ? standalone::Render_Path::Classic : standalone::Render_Path::Smart;
}

// The depth of the render: --depth, or the one that fits the source (`source_bits`
// of the input `source`).
int render_depth(const Render_Options& o, int source_bits, const std::string& source, standalone::Host_Kind kind,
                 standalone::Render_Path path) {
    // An explicit --depth wins over the source, even when it is the lower of the two.
    int bits = o.depth ? *o.depth : source_bits;
    // The one refused combination is 32 bits on the After Effects classic path. The message names
    // its cause: --depth 32 if that was given, else the float input that led to 32. run_render
    // calls this a second time when it falls back to classic.
    if (bits == 32 && kind == standalone::Host_Kind::After_Effects && path == standalone::Render_Path::Classic)
        throw Bad_Input(std::string(o.depth ? "--depth 32" : "input \"" + source + "\" holds floats, so") +
                        ": the After Effects classic path renders 8 or 16 bits only; allowed: --path smart, or "
                        "--depth 8 or 16");
    return bits;
}

// The preset's settings go into the list first and those of --set behind them, so the order tells
// the command line's additions from the preset they build on.
std::vector<Control_Setting> user_settings(const Render_Options& o) {
    std::vector<Control_Setting> settings;
    if (!o.preset.empty()) settings = read_preset(o.preset);
    for (Control_Setting& set : parse_set_arguments(o.sets)) settings.push_back(std::move(set));
    return settings;
}

// Picks one of five wordings. The last one reads the first and the last job, so `frames` must not
// be empty there; run_render returns early when skipping leaves nothing. Frames 3 to 7 of a
// sequence give "wrote 5 frames 3 to 7: " and the pattern.
std::string written_note(const std::vector<Frame_Job>& frames, const std::string& output, bool clip,
                         std::size_t skipped) {
    if (skipped)
        return "wrote " + std::to_string(frames.size()) + (frames.size() == 1 ? " frame" : " frames") + ", skipped " +
               std::to_string(skipped) + " that exist whole: " + output;
    // Jobs of a clip output carry no file name of their own, so this case must come before the
    // ones that print a job's output.
    if (clip)
        return "wrote " + std::to_string(frames.size()) + (frames.size() == 1 ? " frame: " : " frames: ") + output;
    // A job whose file is the output option itself is a still and needs no frame number; a single
    // frame of a pattern has a different, filled-in name and gets one in the next case.
    if (frames.size() == 1 && frames.front().output == output) return "wrote " + output;
    if (frames.size() == 1) return "wrote frame " + std::to_string(frames.front().frame) + ": " + frames.front().output;
    return "wrote " + std::to_string(frames.size()) + " frames " + std::to_string(frames.front().frame) + " to " +
           std::to_string(frames.back().frame) + ": " + output;
}

// Frames in flight: --jobs, or two more than there are processors (a frame waiting
// for the plug-in and one waiting for the disk keep the others busy); either way no
// more than the free memory holds, which a --jobs that asks for more is told.
std::size_t frames_in_flight(const Render_Options& o, const std::vector<Frame_Job>& frames, const Image_Header& header,
                             const standalone::World_Format& format,
                             const std::function<void(const std::string&)>& warn) {
    // There are no more slots than frames: 3 frames on 8 processors want 3, while 100 frames want
    // 10.
    const std::size_t wanted =
        std::min<std::size_t>(frames.size(), o.jobs ? static_cast<std::size_t>(*o.jobs) : usable_processors() + 2);
    // A mask pattern, or a mask clip, gives each frame a mask of its own.
    const bool mask_per_frame =
        (!frames.front().mask.empty() && frames.size() > 1 && frames[0].mask != frames[1].mask) ||
        (!o.mask.empty() && o.mask != o.input && is_video_path(o.mask));
    // A decoded input, the output and a mask of the input's size, with OpenImageIO's
    // own buffers of about as much again.
    const std::size_t frame_bytes =
        static_cast<std::size_t>(header.width) * header.height * format.pixel_bytes() * (mask_per_frame ? 4 : 3);
    // The estimate counts three buffers a frame, or four with a mask for each frame. A 1920x1080
    // frame at 4 bytes a pixel comes to 24,883,200 bytes, or 33,177,600 with its own mask.
    const std::size_t fits = frames_in_flight_for_memory(wanted, frame_bytes);
    // Only a number the user gave is worth a warning; the default is lowered silently.
    if (o.jobs && fits < wanted)
        warn("--jobs " + std::to_string(*o.jobs) + ": the free memory holds " + std::to_string(fits) + " frames of " +
             std::to_string(header.width) + "x" + std::to_string(header.height) + " in flight, not " +
             std::to_string(wanted) + "; rendering " + std::to_string(fits) + " at once");
    return fits;
}

// The kind of each end of the render. The pair of input and output kinds decides which options are
// allowed, how the frames are planned and which reader and writer run_render builds.
enum class Media { still, sequence, clip };

// Animated GIFs, WebPs and APNGs are clips: every frame, at their frame rate.
Media input_media(const std::string& input) {
    // The pattern test comes first, so a name with a frame number pattern is a sequence even if
    // its extension could also hold an animation.
    if (Frame_Pattern::parse(input)) return Media::sequence;
    return is_video_path(input) || is_animated_image(input) || Webp_Animation::open(input) ? Media::clip : Media::still;
}

// The input's kind matters only for the formats that hold both: out.webp is a still when the input
// is a single picture, and a clip when the input is frame_####.png or a video.
Media output_media(const std::string& output, Media input) {
    if (Frame_Pattern::parse(output)) return Media::sequence;
    if (is_video_path(output)) return Media::clip;
    // .gif and .webp hold stills and animations alike: many frames make an animation.
    if (input != Media::still && has_video_muxer(output)) return Media::clip;
    // A sequence input with a plain image name also ends here. check_media_options refuses a still
    // output for clip inputs only, so that pair goes on to plan_frames.
    return Media::still;
}

// Options that only some forms take are refused for the others, so none is
// silently ignored.
void check_media_options(const Render_Options& o, Media input, Media output) {
    // Every call throws, so the code after a refusal runs only for options that passed, and the
    // first conflict found is the one reported.
    auto refuse = [](const std::string& what, const std::string& why) { throw Bad_Input(what + ": " + why); };
    const std::string not_clip = "output " + in_quotes(o.output) + " is not a video clip";
    if (output == Media::clip && o.skip_existing)
        refuse("--skip-existing", "output " + in_quotes(o.output) + " is a video clip; allowed: an image sequence");
    if (output != Media::clip) {
        if (!o.codec.empty()) refuse("--codec", not_clip);
        if (!o.pix_fmt.empty()) refuse("--pix-fmt", not_clip);
        if (o.crf) refuse("--crf", not_clip);
        if (!o.bitrate.empty()) refuse("--bitrate", not_clip);
        if (o.fps) refuse("--fps", not_clip + "; allowed: --fps only for images into a clip");
    } else {
        // Each pair holds an option's name and whether it was given; these three belong to image
        // files and have no meaning for a clip's encoder.
        for (const auto& [name, given] :
             {std::pair{"--compression", !o.compression.empty()}, std::pair{"--quality", o.quality.has_value()},
              std::pair{"--chroma", !o.chroma.empty()}})
            if (given) refuse(name, "output " + in_quotes(o.output) + " is a video clip; allowed: --crf, --bitrate");
    }
    // Image inputs are done after this block; all the rules below it concern clip inputs.
    if (input != Media::clip) {
        if (o.fps_mode) refuse("--fps-mode " + *o.fps_mode, "input " + in_quotes(o.input) + " is not a video clip");
        return;
    }
    if (output == Media::still)
        refuse("output " + in_quotes(o.output),
               "input " + in_quotes(o.input) +
                   " is a video clip; allowed: a clip (.mp4, .mov, .mkv, .webm, ...), an animation (.gif, "
                   ".webp, .apng) or an image sequence pattern (frame_####.png)");
    // With images into a clip --fps sets the rate, but a clip input brings its own, which
    // run_render reads from the reader.
    if (o.fps) refuse("--fps", "input " + in_quotes(o.input) + " is a clip, whose own frame rate is kept");
    // A clip into an image sequence may still take a range, which clip_frames applies.
    if (o.frames && output == Media::clip)
        refuse(
            "--frames " + *o.frames,
            "a clip into a clip keeps every frame, with its audio; allowed: no --frames, or an image sequence output");
    // clip_frames copies the mask option unchanged into each job, so a pattern in it would never
    // be filled in with a frame number.
    if (!o.mask.empty() && Frame_Pattern::parse(o.mask))
        refuse("mask " + in_quotes(o.mask), "holds a frame number pattern but input " + in_quotes(o.input) +
                                                " is a clip; allowed: a still, a clip, or the input itself");
}

// The frames of a clip input: each of `range` (default all), with the output file
// of a sequence output.
std::vector<Frame_Job> clip_frames(const Render_Options& o, const Video_Reader& clip, Media output) {
    // Clip frames are numbered from 0 and the range includes both ends: a count of 48 gives the
    // default range 0 to 47.
    const long count = clip.info().frame_count;
    if (count <= 0) throw Bad_Input("input " + in_quotes(o.input) + ": holds no frames");
    Frame_Range range{0, count - 1};
    if (o.frames) range = parse_frame_range(*o.frames);
    // The default range ends at count - 1, so only a range from --frames can get here, and the
    // message may read that option's value.
    if (range.last >= count)
        throw Bad_Input("--frames " + *o.frames + ": input " + in_quotes(o.input) + " has frames 0 to " +
                        std::to_string(count - 1));
    // output_media answers sequence exactly when this parse succeeds, so the pattern holds a value
    // wherever the loop uses it. For a clip output the job's file name stays empty, which the
    // progress report takes as a sign to show the clip's name.
    const std::optional<Frame_Pattern> pattern = Frame_Pattern::parse(o.output);
    std::vector<Frame_Job> frames;
    for (long frame = range.first; frame <= range.last; ++frame)
        frames.push_back({frame, o.input, o.mask, output == Media::sequence ? pattern->path_of(frame) : ""});
    return frames;
}

// Throws again the failure `error` with `kept` (what of the render stays) added to
// its message; an interruption says it in its own words.
[[noreturn]] void rethrow_with(std::exception_ptr error, const std::string& kept) {
    // A signal takes precedence over the stored error, since the error may be no more than a
    // consequence of the interruption.
    if (const int number = interruption_signal()) throw Interrupted(number, kept);
    // Throwing the stored exception again lets the handlers see its type, so the longer message
    // keeps that type and with it the exit status run_tool picks. An exception of another type,
    // such as std::bad_alloc, leaves unchanged and without the addition.
    try {
        std::rethrow_exception(error);
    } catch (const Bad_Input& e) {
        // The inner parentheses build a std::string first; without them two C strings would be
        // added, which does not compile.
        throw Bad_Input(e.what() + ("; " + kept));
    } catch (const Render_Failed& e) {
        throw Render_Failed(e.what() + ("; " + kept));
    } catch (const Write_Failed& e) {
        throw Write_Failed(e.what() + ("; " + kept));
    }
}

// Host time for a frame rate: a frame lasts `step` units of `scale` per second, the
// step at least 100 units, so 25 fps keeps the host's usual 2500 and 100.
struct Host_Time {
    // These defaults are what host_time_for works out for 25 fps: 2500 units a second, 100 of them
    // a frame.
    A_u_long scale = 2500;
    A_long step = 100;
};

Host_Time host_time_for(AVRational rate) {
    // The factor is 100 divided by the denominator, rounded up. 25/1 gives 100, so scale 2500 and
    // step 100; 25/2 gives 50, so 1250 and 100; 30000/1001 gives 1 and stays 30000 and 1001.
    const long long factor = (100 + rate.den - 1) / rate.den;
    // Worked out in 64 bits, so a large rate shows as too large in the test below and does not
    // overflow first.
    const long long scale = static_cast<long long>(rate.num) * factor, step = static_cast<long long>(rate.den) * factor;
    if (scale > std::numeric_limits<A_long>::max())
        throw Bad_Input("frame rate " + std::to_string(rate.num) + "/" + std::to_string(rate.den) +
                        ": too fine for the host's time units");
    return {static_cast<A_u_long>(scale), static_cast<A_long>(step)};
}

// The stream of a clip output; its picture size comes with the first frame. Its
// tags are those of `space` (sRGB's, Rec.709's, none for another space); without
// one, a clip input's own.
Video_Stream_Format clip_format(const Video_Reader* clip, const std::string& space, AVRational rate, int bits) {
    // Filled in three layers: values for an image input, then those of a clip input over them,
    // then the colour tags of a named space. Each layer replaces only the fields it sets.
    Video_Stream_Format format;
    format.frame_rate = rate;
    // For images one tick is one frame, 1/25 second at 25 fps. A clip input replaces this with its
    // own time base and start, to which its time stamps belong.
    format.time_base = av_inv_q(rate);
    // Anything deeper than 8 bits, float renders included, is described as 16 bits a channel.
    format.source_pixel_format = bits == 8 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGBA64;
    if (clip) {
        const Video_Info& info = clip->info();
        format.time_base = info.time_base;
        format.start_pts = info.start_pts;
        format.sample_aspect_ratio = info.sample_aspect_ratio;
        format.source_pixel_format = info.pixel_format;
        format.colour = info.colour;
        format.display_matrix = info.display_matrix;
    }
    // run_render passes an empty space when the clip keeps its own colours, so the tags copied
    // above stay as they are.
    if (space.empty()) return format;
    // Only transfer and primaries are replaced; whatever else a clip input's colour description
    // holds is kept.
    format.colour.transfer = static_cast<AVColorTransferCharacteristic>(video_transfer_of(space));
    // sRGB and Rec.709 share the same primaries, so one value serves both. An unknown transfer
    // leaves the primaries unspecified too, so the file is not tagged by halves.
    format.colour.primaries = format.colour.transfer == AVCOL_TRC_UNSPECIFIED ? AVCOL_PRI_UNSPECIFIED : AVCOL_PRI_BT709;
    return format;
}

// True when the controls set a colour's opacity below 1 at some frame, so the
// render is not opaque whatever the input holds.
bool controls_ask_for_alpha(const std::vector<Control_Info>& controls, const std::map<int, Animated_Value>& values) {
    // An opacity control is recognised by "(alpha)" in its name. Controls with no entry in
    // `values` are passed over, so a default below 1 does not count here.
    for (const Control_Info& control : controls) {
        const auto set = values.find(control.slot);
        if (set == values.end() || control.name.find("(alpha)") == std::string::npos) continue;
        // Each key is looked at, so an opacity of 1 that falls to 0.5 at a later key counts. Keys
        // whose value is not a double are skipped.
        for (const Keyframe& key : set->second.keyframes())
            if (const double* opacity = std::get_if<double>(&key.value); opacity && *opacity < 1) return true;
    }
    return false;
}

// The colour spaces of a render: the input's, the working space the plug-in sees
// (empty: the input's) and the output's for float and for integer files (from
// `output_space`, else by the rules of each).
Frame_Encoding colour_encoding(const std::string& input_space, const std::string& working_space,
                               const std::string& output_space) {
    Frame_Encoding encoding;
    encoding.input_space = input_space;
    encoding.working_space = working_space.empty() ? input_space : working_space;
    // A reference to the field just set, so the choices below see the working space after its
    // fallback to the input's.
    const std::string& working = encoding.working_space;
    // With no output space asked for, float files get the scene-linear space that belongs to the
    // working space.
    encoding.float_space = output_space.empty() ? scene_linear_of(working) : output_space;
    encoding.integer_space = output_space;
    // Integer files avoid linear light: the working space is taken if it is not linear, else the
    // input's if that is not, else sRGB. An sRGB input with a linear working space gives sRGB by
    // the second rule, and an all-linear render gives it by the third.
    if (output_space.empty())
        encoding.integer_space = !is_scene_linear(working)       ? working
                                 : !is_scene_linear(input_space) ? input_space
                                                                 : checked_colour_space(colour_space::srgb, "sRGB");
    return encoding;
}

}  // namespace

int run_render(const Options& options) {
    const Standard_Streams streams(options.render);
    // `o` refers into `streams`, whose paths can differ from those in options.render. The code
    // below reads `o` and goes back to options.render only at the end, to see whether the output
    // name was changed.
    const Render_Options& o = streams.options();
    standalone::Settings settings;
    settings.kind = o.host == "premiere" ? standalone::Host_Kind::Premiere : standalone::Host_Kind::After_Effects;
    standalone::Render_Path path = render_path(o, settings.kind);

    // Everything the user gave is checked before the plug-in runs.
    const Media input_kind = input_media(o.input);
    const Media output_kind = output_media(o.output, input_kind);
    check_media_options(o, input_kind, output_kind);
    Frame_Decoding decoding{!o.no_auto_orient, "", ""};
    if (!o.input_space.empty()) decoding.input_space = checked_colour_space(o.input_space, "--input-space");
    if (!o.working_space.empty()) decoding.working_space = checked_colour_space(o.working_space, "--working-space");
    const std::string output_space =
        o.output_space.empty() ? "" : checked_colour_space(o.output_space, "--output-space");
    // A clip's 8 to 12 bits spread over linear light leave visible steps in the shadows.
    if (output_kind == Media::clip && !output_space.empty() && is_scene_linear(output_space))
        throw Bad_Input("--output-space " + in_quotes(output_space) + ": output " + in_quotes(o.output) +
                        " is a video clip, whose integer codes band in linear light; allowed: a display-encoded "
                        "space such as \"sRGB\" or \"Rec.709\", or a float image output (.exr) for linear light");
    std::unique_ptr<Video_Reader> clip;
    std::vector<Frame_Job> frames;
    if (input_kind == Media::clip) {
        clip = std::make_unique<Video_Reader>(o.input, "input", o.max_pixels);
        // The rate mode is set before clip_frames and the rate lookup read the reader's info, so
        // frame count and rate are taken in the mode the render will use.
        if (o.fps_mode) clip->keep_nominal_rate();
        frames = clip_frames(o, *clip, output_kind);
    } else {
        // A clip output is one file for all frames, so the plan gets no output name and the jobs'
        // names are not used for writing.
        frames = plan_frames(o.input, output_kind == Media::clip ? "" : o.output, o.mask, o.frames);
    }
    // The place of each frame in the frames planned, which a mask clip follows.
    std::vector<long> places;
    for (std::size_t i = 0; i < frames.size(); ++i) places.push_back(static_cast<long>(i));
    const std::size_t planned = frames.size();
    if (o.skip_existing) {
        // Jobs leave `frames`, while `places` keeps where the rest stood in the plan. If frames 10
        // to 14 are planned and 10 and 11 exist, `frames` holds 12 to 14 and `places` 2, 3 and 4,
        // so a mask clip stays in step.
        places = drop_frames_that_exist(frames);
        // Nothing left to do counts as success, and the return comes before the plug-in is loaded.
        if (frames.empty()) {
            if (!o.quiet)
                std::fprintf(tool_stderr(), "nothing to render: the %zu frames of %s exist whole\n", planned,
                             o.output.c_str());
            return exit_ok;
        }
    }
    std::vector<std::string> reads, writes;
    if (output_kind == Media::clip) writes.push_back(o.output);
    for (const Frame_Job& frame : frames) {
        if (output_kind != Media::clip) writes.push_back(frame.output);
        // Every job of a clip names the same input, so the clip is listed once after the loop and
        // not once a frame.
        if (!clip) reads.push_back(frame.input);
        if (!frame.mask.empty()) reads.push_back(frame.mask);
    }
    if (clip) reads.push_back(o.input);
    if (!o.mask.empty()) reads.push_back(literal_path(o.mask));
    if (o.no_clobber) refuse_existing_outputs(writes);
    refuse_outputs_that_are_inputs(reads, writes, o.force);
    Image_Header source;  // the first input's size, depth and alpha
    if (clip) {
        const Video_Info& info = clip->info();
        source.width = info.width;
        source.height = info.height;
        // The host renders in 8, 16 or 32 bits, so a 10-bit or 12-bit clip goes up to 16.
        source.bits = info.bits <= 8 ? 8 : 16;
        source.alpha = info.has_alpha;
        source.colour_space =
            decoding.input_space.empty() ? video_colour_space(info.colour.transfer) : decoding.input_space;
    } else {
        // Only the first file's header is read; its size, depth and alpha stand for the whole
        // sequence in the choices below.
        source = read_header(frames.front().input, "input", o.max_pixels, decoding);
    }
    Frame_Encoding file_encoding = colour_encoding(source.colour_space, decoding.working_space, output_space);
    // The source's half flag is carried over only while the depth comes from the source too; an
    // explicit --depth drops it.
    file_encoding.half = source.half && !o.depth;
    file_encoding.metadata = source.metadata;
    file_encoding.quality = {o.quality, o.chroma};
    const bool audio = clip && clip->info().audio_streams > 0 && !o.no_audio && container_holds_audio(o.output);
    // Set only for a clip output, so each later use stays behind that test. The choice is made up
    // to three times: here from the input's alpha, again once the controls are known, and perhaps
    // at the first rendered frame.
    std::optional<Video_Encoding> encoding;
    const Video_Codec_Request codec_request{o.codec, o.pix_fmt, o.crf, o.bitrate};
    const AVPixelFormat source_pixel_format = clip ? clip->info().pixel_format : AV_PIX_FMT_RGBA;
    if (output_kind == Media::clip) {
        check_clip_output_path(o.output, o.force);
        encoding = choose_video_encoding(o.output, codec_request, source_pixel_format, source.alpha);
    } else {
        for (const Frame_Job& frame : frames) check_output_path(frame.output, o.force);
        check_compression(o.output, o.compression);
        check_image_quality(o.output, {o.quality, o.chroma});
    }
    // Image outputs need a rate as well, because the host places each frame in time; --fps is
    // refused for them, so they run at 25.
    const AVRational rate = clip ? clip->info().frame_rate : parse_frame_rate(o.fps.value_or("25"), "--fps");
    // Linear values in 8 bits would lose their shadows: a linear working space
    // renders in at least 16.
    if (!decoding.working_space.empty() && is_scene_linear(decoding.working_space))
        source.bits = std::max(source.bits, 16);
    // The raise to 16 changes the source's depth and not the option, so --depth 8 still gives 8
    // bits with a linear working space.
    settings.bits = render_depth(o, source.bits, o.input, settings.kind, path);
    const Host_Time host_time = host_time_for(rate);
    const A_long frame_duration = host_time.step;
    settings.time_scale = host_time.scale;
    settings.local_time_step = settings.time_step = frame_duration;
    // The length runs from frame 0 to the last frame number, not over the count: frames 100 to 110
    // need 111 steps. With a step of 100 and a 32-bit A_long the limit is 21,474,836 steps.
    const long long frames_long = frames.back().frame + 1LL;
    if (frames_long * frame_duration > std::numeric_limits<A_long>::max())
        throw Bad_Input("input " + in_quotes(o.input) + ": frame " + std::to_string(frames.back().frame) +
                        " lies past the host's time range at this frame rate");
    // The total only grows: a render shorter than the preset total time leaves that value alone.
    settings.total_time = std::max<A_long>(settings.total_time, static_cast<A_long>(frames_long * frame_duration));
    // Read before the session starts, so a bad preset or --set is reported without loading the
    // plug-in.
    const std::vector<Control_Setting> wanted = user_settings(o);
    // A mask clip is opened now, so one too short is refused before the render.
    std::unique_ptr<Video_Reader> mask_clip;
    // A mask that is the input itself needs no second reader; Video_Frames_Reader is told about it
    // through its own flag.
    if (!o.mask.empty() && o.mask != o.input && is_video_path(o.mask)) {
        mask_clip = std::make_unique<Video_Reader>(o.mask, "mask", o.max_pixels);
        if (o.fps_mode) mask_clip->keep_nominal_rate();
        // With a clip input the mask is followed by frame number, so frames 20 to 29 need 30 mask
        // frames. With images it is followed by place in the plan, so files 1001 to 1010 need only
        // 10.
        const long needed = clip ? frames.back().frame + 1 : places.back() + 1;
        const long count = mask_clip->info().frame_count;
        // A count that is only an estimate refuses nothing here, since the mask may turn out long
        // enough.
        if (mask_clip->info().frame_count_exact && count < needed) refuse_short_mask_clip(o.mask, count, count);
    }

    Progress progress(progress_style_for_stderr(o.quiet, o.progress == "json"), o.verbose,
                      static_cast<long>(frames.size()), tool_stderr());
    // The progress display is interrupted before the warning is printed, so the two do not mix.
    // The lambda refers to `progress`, which is declared before the session that receives it and
    // so outlives it.
    auto warn = [&progress](const std::string& text) {
        progress.interrupt();
        print_warning(text);
    };
    // Ctrl-C reaches the plug-in as a host's cancel: the progress callback answers it.
    settings.user_cancelled = [] { return interruption_signal() != 0; };
    // The session takes `settings` as filled in so far, so depth, time scale, total time and the
    // cancel callback must all be set above this line.
    Plugin_Session session(plugin_path(options), settings, options.strict, warn);
    // After Effects renders a plug-in the smart way only when its global setup asks for it.
    std::optional<PF_OutData> declared = session.host().global_setup_answer();
    if (path == standalone::Render_Path::Smart &&
        !(declared && (declared->out_flags2 & PF_OutFlag2_SUPPORTS_SMART_RENDER))) {
        // A smart path that was asked for is an error, while the default falls back to classic
        // without a word.
        if (o.path)
            throw Bad_Input(
                "--path smart: the plug-in does not declare smart rendering; allowed: --path classic, or "
                "no --path");
        path = standalone::Render_Path::Classic;
        // Called for its check alone: a 32-bit render that smart would have taken must now be
        // refused, as the classic path cannot hold it.
        render_depth(o, source.bits, o.input, settings.kind, path);
    }
    // The names and slots come from the plug-in, so the user's settings can be matched only once
    // the session is up.
    const std::map<int, Animated_Value> control_values =
        resolve_settings(session.controls(), wanted, Frame_Rate{rate.num, rate.den});
    apply_control_values(session.host(), session.controls(), control_values, frame_duration,
                         {source.width, source.height});
    if (!is_valid_orientation(source.orientation))
        warn("input " + in_quotes(frames.front().input) + ": its EXIF orientation " +
             std::to_string(source.orientation) + " is none of 1 to 8, so it is ignored");
    if (clip && clip->info().audio_streams > 0 && !o.no_audio && !audio)
        print_note("output " + in_quotes(o.output) + " holds no audio, so the audio of input " + in_quotes(o.input) +
                   " is left out");
    // Whether a clip's codec takes alpha: certain when the input or the controls
    // bring it, else seen in the first frame.
    const bool controls_alpha = controls_ask_for_alpha(session.controls(), control_values);
    const bool alpha_certain = source.alpha || controls_alpha;
    // A pixel format the user named is left alone, even if it has no alpha; the warning at the
    // first frame then tells what is lost.
    if (alpha_certain && output_kind == Media::clip && o.pix_fmt.empty())
        encoding = choose_video_encoding(o.output, codec_request, source_pixel_format, true);

    const standalone::World_Format format{settings.kind, settings.bits};
    const std::size_t in_flight = frames_in_flight(o, frames, source, format, warn);
    // Where the frames come from and go: image files, a clip, or both.
    std::vector<Frame_Job> images_without_mask = frames;
    // The image reader must not take the mask clip for a still, so the jobs it gets name no mask
    // and Clip_Mask_Reader adds it. This test has to come before the moves below, which leave
    // `mask_clip` empty.
    if (mask_clip)
        for (Frame_Job& frame : images_without_mask) frame.mask.clear();
    // Clip_Mask_Reader is built on *images. Members of this declaration are destroyed in reverse
    // order, so `reader` goes before the `images` it depends on.
    std::unique_ptr<Frame_Reader> images, reader;
    if (clip) {
        Video_Frames_Reader::Mask mask;
        // The mask comes from one of three sources: the input itself, a still, or a clip of its
        // own. The still's name stays empty when there is no mask.
        mask.input = o.mask == o.input;
        if (!mask.input && !mask_clip) mask.still = o.mask;
        mask.clip = std::move(mask_clip);
        // This local list hides the function of the same name for the rest of the block.
        std::vector<long> clip_frames;
        for (const Frame_Job& frame : frames) clip_frames.push_back(frame.frame);
        reader = std::make_unique<Video_Frames_Reader>(*clip, std::move(clip_frames), std::move(mask), format,
                                                       settings.row_padding, o.max_pixels, decoding);
    } else {
        images = std::make_unique<Image_Files_Reader>(images_without_mask, format, settings.row_padding, o.max_pixels,
                                                      decoding);
        if (mask_clip)
            reader = std::make_unique<Clip_Mask_Reader>(*images, std::move(mask_clip), places, format,
                                                        settings.row_padding, decoding);
    }
    // `reader` is set for a clip input or a mask clip and takes precedence; otherwise the plain
    // image reader serves the frames directly.
    Frame_Reader& frame_reader = reader ? *reader : *images;
    std::unique_ptr<Frame_Writer> writer;
    Video_Frames_Writer* clip_writer = nullptr;
    if (output_kind == Media::clip) {
        // A clip is written in the space an integer file would be; a clip input's tags
        // say it while it is that clip's own.
        const std::string& clip_space = file_encoding.integer_space;
        // An --input-space overrides what the clip's tags say, so copying those tags could
        // contradict the colours written. They are kept only without that option and when the
        // output space is the source's.
        const bool own_space = clip && decoding.input_space.empty() && clip_space == source.colour_space;
        const Video_Stream_Format stream = clip_format(clip.get(), own_space ? "" : clip_space, rate, settings.bits);
        // A clip input without colour tags, written in its own space, stays untagged without this
        // warning.
        if (!own_space && stream.colour.transfer == AVCOL_TRC_UNSPECIFIED)
            warn("output " + in_quotes(o.output) + ": colour space " + in_quotes(clip_space) +
                 " has no video tag, so the clip is written in it untagged");
        auto made = std::make_unique<Video_Frames_Writer>(
            o.output, *encoding, stream, audio ? o.input : std::string(),
            [&frames](std::size_t index) {
                return "frame " + std::to_string(frames[index].frame) + " (input " + in_quotes(frames[index].input) +
                       ")";
            },
            Colour_Conversion(file_encoding.working_space, clip_space));
        // A plain pointer kept beside the owner, for the change of encoding at the first frame.
        // Moving the unique_ptr does not move the writer, so the address stays valid.
        clip_writer = made.get();
        writer = std::move(made);
    } else {
        writer = std::make_unique<Image_Files_Writer>(frames, o.compression, file_encoding);
    }
    // Told once, when the first frame shows what the output cannot keep.
    auto check_alpha_kept = [&](const standalone::World_Pixels& first) {
        // If the controls lower an opacity at some key, the check goes on even when the first
        // frame is opaque, because a later one may not be.
        if (!controls_alpha && is_opaque(first)) return;
        // render calls this before it hands back frame 0, so the encoding can still be changed
        // before that frame reaches the writer. If alpha was certain earlier, the choice has been
        // made and is not repeated.
        if (clip_writer && !alpha_certain && o.pix_fmt.empty()) {
            encoding = choose_video_encoding(o.output, codec_request, source_pixel_format, true);
            clip_writer->set_encoding(*encoding);
        }
        if (clip_writer && !pixel_format_has_alpha(encoding->pixel_format))
            warn("output " + in_quotes(o.output) + ": codec " + encoding->codec->name + " in " +
                 av_get_pix_fmt_name(encoding->pixel_format) +
                 " holds no alpha, so the render's transparency is dropped; to keep it: .mov (ProRes 4444), .webm "
                 "(VP9), or --codec and --pix-fmt with alpha");
        if (!clip_writer && !holds_alpha(o.output))
            warn("output " + in_quotes(o.output) +
                 ": its format holds no alpha, so the render's transparency is dropped; to keep it: .png, .tif, .exr "
                 "or .webp");
    };

    // Renders one job into the buffer the caller provides. `index` counts the jobs of this run,
    // while the job's own frame number sets the time.
    auto render = [&](std::size_t index, const Frame_Layers& layers, standalone::World_Pixels& output) {
        const Frame_Job& frame = frames[index];
        standalone::Render_Job job;
        job.input.pixels = layers.input;
        // The job's mask is created only if the reader delivered one, so a render without a mask
        // differs from one with an empty mask.
        if (layers.mask) {
            job.mask.emplace();
            job.mask->pixels = layers.mask;
        }
        // Frame 10 at 25 fps gives 1000 units of 2500 a second, which is 0.4 s. The earlier range
        // check on the last frame keeps this product within A_long.
        job.time = static_cast<A_long>(frame.frame) * frame_duration;
        // The factor becomes a fraction for both axes: --downsample 3 renders at 1/3.
        job.downsample_x = job.downsample_y = PF_RationalScale{1, static_cast<A_u_long>(o.downsample)};
        job.path = path;
        job.output_into = &output;
        double plugin_seconds = 0;
        try {
            // A cancelled render comes back as Render_Failed. The handler looks for a signal
            // first, and without one the plug-in's own failure goes on unchanged.
            plugin_seconds = session.render(job).plugin_seconds;
        } catch (const Render_Failed&) {
            check_interruption();  // the plug-in answered the host's cancel
            throw;
        }
        // Index 0 is the first job of the run, whatever its frame number, so the alpha check
        // happens once.
        if (index == 0) check_alpha_kept(output);
        progress.frame_done({frame.frame, frame.output.empty() ? o.output : frame.output, plugin_seconds,
                             static_cast<long long>(output.width) * output.height});
    };
    progress.begin();
    try {
        run_frames(frames.size(), in_flight, frame_reader, render, *writer, check_interruption);
        // Stopping the session and finishing the writer are inside the try block, so a failure in
        // either is handled like one in a frame and what can be kept is still worked out.
        session.stop();
        writer->finish();
    } catch (...) {
        // The writer is told whether a signal ended the run and answers with a description of what
        // stays. An empty answer lets the original exception go on as it is; otherwise the text is
        // added to its message.
        const std::string kept = writer->keep_after_failure(interruption_signal() != 0);
        if (kept.empty()) throw;
        rethrow_with(std::current_exception(), kept);
    }
    // Sent before the closing note, so success is not reported for output that could not be
    // delivered.
    streams.send_output();
    // The names differ when the output was redirected by `streams`; the note then gives the name
    // the user knows. The difference between planned and remaining frames is the number skipped, 0
    // without --skip-existing.
    progress.finish(o.output == options.render.output
                        ? written_note(frames, o.output, output_kind == Media::clip, planned - frames.size())
                        : "wrote " + streams.output_name());
    return exit_ok;
}

int run_controls(const Options& options) {
    Plugin_Session session(plugin_path(options), standalone::Settings(), options.strict, print_warning);
    const std::vector<Control_Info>& controls = session.controls();
    // The list is a reference into the session, which stays alive until the function returns, so
    // it can still be read after the stop. Nothing is printed until the plug-in has shut down.
    session.stop();
    if (options.json) std::cout << controls_json(controls).dump(2) << "\n";
    else std::cout << controls_table(controls);
    check_standard_output();
    return exit_ok;
}

// Needs no plug-in, so it works where none can be found.
int run_colorspaces() {
    for (const std::string& name : colour_space_names()) std::cout << name << "\n";
    check_standard_output();
    return exit_ok;
}

int run_about(const Options& options) {
    Plugin_Session session(plugin_path(options), standalone::Settings(), options.strict, print_warning);
    // The text is copied out before the stop, and a failure in either step leaves standard output
    // empty.
    std::string text = session.about();
    session.stop();
    std::cout << text << "\n";
    check_standard_output();
    return exit_ok;
}

int run_preset_save(const Options& options) {
    Plugin_Session session(plugin_path(options), standalone::Settings(), options.strict, print_warning);
    const std::vector<Control_Info>& controls = session.controls();
    // user_settings starts from --preset and adds --set, so an existing preset can be changed and
    // saved under another name. All of it is resolved before the output file is opened, so a bad
    // setting does not touch the file.
    const std::string text = preset_json(controls, resolve_settings(controls, user_settings(options.render))).dump(2);
    session.stop();
    Staged_File file(options.preset_file);
    const std::string written = text + "\n";
    // write may take fewer bytes than offered, so `at` advances by what was taken: if 4096 of 5000
    // bytes go out first, the next call offers the remaining 904.
    for (std::size_t at = 0; at < written.size();) {
        const ssize_t bytes = ::write(file.descriptor(), written.data() + at, written.size() - at);
        // A signal that arrived before a byte was written is no write error. The loop goes on, and
        // the interruption check is handed to the commit below.
        if (bytes < 0 && errno == EINTR) continue;
        if (bytes < 0)
            throw Write_Failed("preset " + in_quotes(options.preset_file) +
                               ": cannot be written: " + std::strerror(errno));
        at += static_cast<std::size_t>(bytes);
    }
    // Closed before the commit, so the file is complete when it takes its final name.
    file.close_written();
    Staged_File::commit_all({&file}, check_interruption);
    std::fprintf(tool_stderr(), "wrote preset %s\n", options.preset_file.c_str());
    return exit_ok;
}

// The tool's version, then the plug-in's (or why it cannot be told), in the form
// help2man reads.
int run_version(const Options& options) {
    // Printed before the plug-in is loaded, so the tool's own version appears even if loading
    // fails.
    std::cout << "morvane " << MORVANE_TOOL_VERSION << "\n";
    try {
        // Warnings are dropped and strict mode is off, so the output holds only the version lines.
        Plugin_Session session(plugin_path(options), standalone::Settings(), false, [](const std::string&) {});
        std::optional<PF_OutData> answer = session.host().global_setup_answer();
        session.stop();
        // A plug-in that gave no answer is shown as version 0.0.0.
        const A_u_long word = answer ? answer->my_version : 0;
        // The major number is stored in two separate fields, and the high one is shifted above the
        // low one to join them. With three low bits, a high field of 1 and a low field of 2 give 8
        // + 2, so major 10.
        const unsigned major = ((word >> PF_Vers_VERS_HIGH_SHIFT) & PF_Vers_VERS_HIGH_BITS) << PF_Vers_VERS_LOW_SHIFT |
                               ((word >> PF_Vers_VERS_SHIFT) & PF_Vers_VERS_BITS);
        std::cout << "plug-in " << major << "." << ((word >> PF_Vers_SUBVERS_SHIFT) & PF_Vers_SUBVERS_BITS) << "."
                  << ((word >> PF_Vers_BUGFIX_SHIFT) & PF_Vers_BUGFIX_BITS) << ": " << plugin_path(options) << "\n";
    } catch (const std::exception& error) {
        // A plug-in that cannot be loaded is reported as part of the answer, and the command still
        // succeeds.
        std::cout << "plug-in: " << error.what() << "\n";
    }
    check_standard_output();
    return exit_ok;
}

// Runs the command and turns each exception into one error line and an exit status. The first
// handler that fits is taken, so the tool's own types and std::bad_alloc must stand before
// std::exception.
int run_tool(int argc, const char* const* argv) {
    catch_interruptions();
    auto fail = [](std::string what, int status, bool interruption = false) {
        // After a signal every failure is the interruption's, whatever it broke first.
        if (const int number = interruption_signal(); number && !interruption) {
            // Both the message and the status are replaced, so a write that failed because of
            // Ctrl-C is reported as the interruption.
            const Interrupted interrupted(number);
            what = interrupted.what();
            status = interrupted.status();
        }
        // Flushed first, so what was already printed comes before the error line when both go to
        // the same terminal.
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
            case Command::colorspaces: return run_colorspaces();
            case Command::version: return run_version(options);
            case Command::preset_save: return run_preset_save(options);
            // No command is left to run, but the status still depends on whether earlier output
            // got through.
            case Command::done: check_standard_output(); return exit_ok;
        }
    } catch (const Bad_Input& error) {
        return fail(error.what(), exit_bad_input);
    } catch (const Render_Failed& error) {
        return fail(error.what(), exit_render_failed);
    } catch (const Write_Failed& error) {
        return fail(error.what(), exit_write_failed);
    } catch (const Interrupted& error) {
        // The flag keeps this exception's own message, which may say what of the render was kept;
        // without it `fail` would put the bare one in its place.
        return fail(error.what(), error.status(), true);
    } catch (const std::bad_alloc&) {
        // A fixed text is used here, since what() of std::bad_alloc would tell the user little.
        return fail("out of memory", exit_render_failed);
    } catch (const std::exception& error) {
        return fail(error.what(), exit_render_failed);
    }
    // Each case of the switch returns, so this line is reached only by a command value that none
    // of them covers.
    return exit_ok;
}

}  // namespace qm::tool
