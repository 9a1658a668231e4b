// The tool's command line, parsed with CLI11.

#include "tool/cli/options.h"

#include "tool/cli/shell_completion.h"
#include "tool/cli/suggestion.h"
#include "tool/cli/tool_error.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <iostream>
#include <limits>

namespace qm::tool {

namespace {

// Builds the CLI11 command tree and turns argv into an Options value. The add_ helpers bind each
// option to a field of the Options that parse_options() owns, so the parse itself writes the
// values and the fields' initial values serve as defaults. Afterwards parse_options() only asks
// which subcommand was parsed and sets the command from it. Help, version and shell completion
// leave the parser as exceptions and return normally; every other parse error becomes a Bad_Input,
// with a spelling suggestion from misspelt_option() where words were left over.
void add_plugin_options(CLI::App& command, Options& options) {
    command.add_option(
        "--plugin", options.plugin,
        "Plug-in library to load (default: $MORVANE_PLUGIN, else the one installed or built with the tool)");
    command.add_flag("--strict", options.strict, "Treat the host's conformance reports as errors");
}

// An empty name would otherwise mean the same as no option at all.
const CLI::Validator non_empty_file_name(
    [](const std::string& name) {
        // CLI11 takes an empty result as "valid" and any other text as the error message.
        return name.empty() ? std::string("an empty file name; allowed: a file") : std::string();
    },
    "FILE");

// --set and --preset, which render and preset save share.
void add_control_options(CLI::App& command, Render_Options& o) {
    // A vector option would normally swallow the words after it: in "--set A=1 in.png out.png" the
    // two files would become control values. One value per occurrence prevents that, and TakeAll
    // then lets the option be repeated and keeps every value. The shell completion also recognises
    // a repeatable option by TakeAll.
    command.add_option("--set", o.sets, "Control value NAME=VALUE or NAME=VALUE@FRAME,... (repeatable)")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command.add_option("--preset", o.preset, "JSON object of control values by name; --set wins")
        ->check(non_empty_file_name);
}

void add_render_options(CLI::App& render, Options& options) {
    Render_Options& o = options.render;
    // CLI11 fills positionals in the order they are added, so INPUT has to stay before OUTPUT.
    render
        .add_option(
            "INPUT", o.input,
            "Input image, sequence pattern with %0Nd or ####, or video clip; - reads an image from standard input")
        ->required();
    render
        .add_option("OUTPUT", o.output,
                    "Output image, sequence pattern or video clip; - writes an image to standard output")
        ->required();
    render.add_option("--format", o.format, "Image format of a - input or output by its extension: png, tif, exr, ...");
    render
        .add_option("--mask", o.mask,
                    "Image, sequence or clip connected to the control \"mask layer\" (may be INPUT itself)")
        ->check(non_empty_file_name);
    add_control_options(render, o);
    // capture_default_str() copies the field's present value into the help text, so the default is
    // written once, in Render_Options. IsMember also puts {ae,premiere} into the option's type
    // name, and the shell completion reads its choices from there.
    render.add_option("--host", o.host, "Host to play: ae or premiere")
        ->check(CLI::IsMember({"ae", "premiere"}))
        ->capture_default_str();
    // The field is an optional: leaving the option out stays distinct from naming the default, and
    // there is no value to capture for the help, so the text names it.
    render.add_option("--path", o.path, "After Effects render path: smart (default) or classic")
        ->check(CLI::IsMember({"smart", "classic"}));
    // The set holds numbers, so the word is compared as an int: 16 passes, 12 is refused.
    render.add_option("--depth", o.depth, "Bits per component of the render: 8, 16 or 32 (default: the input's)")
        ->check(CLI::IsMember({8, 16, 32}));
    render.add_option("--downsample", o.downsample, "Render at 1/N resolution, as a host preview does")
        ->check(CLI::Range(1, 1024))
        ->capture_default_str();
    // Both bounds must have one type for Range to deduce it, hence the explicit int64_t 1. Zero
    // and negative sizes are refused.
    render
        .add_option("--max-pixels", o.max_pixels,
                    "Largest input or mask in pixels, checked before it is read (a header may claim any size)")
        ->check(CLI::Range(std::int64_t{1}, std::numeric_limits<std::int64_t>::max()))
        ->capture_default_str();
    // --frames and --fps carry no check, so a malformed range or rate passes the parser and
    // reaches the field as plain text.
    render.add_option("--frames", o.frames,
                      "Frames A-B of a sequence, or of a clip into a sequence (default: every input frame)");
    render.add_option("--fps", o.fps, "Frame rate of images into a clip: 25, 29.97, 30000/1001 (default: 25)");
    render
        .add_option("--fps-mode", o.fps_mode,
                    "cfr: render a clip with dropped or doubled frames at its nominal rate, repeating or dropping "
                    "frames as ffmpeg's -fps_mode cfr does")
        ->check(CLI::IsMember({"cfr"}));
    render.add_option("--codec", o.codec, "Video encoder by FFmpeg's name (default: the output extension's)");
    // The bounds are doubles, so a fractional quality such as 18.5 is accepted.
    render.add_option("--crf", o.crf, "Constant quality of the video encoder (libx264 default 18)")
        ->check(CLI::Range(0.0, 63.0));
    render.add_option("--pix-fmt", o.pix_fmt, "Pixel format of the output clip by FFmpeg's name, such as yuv420p");
    render.add_option("--bitrate", o.bitrate, "Video bit rate, such as 8M or 2500k");
    render
        .add_option("--jobs,-j", o.jobs,
                    "Frames in flight at once, decoding, rendering or encoding (default: as many as the "
                    "processors and the free memory allow)")
        ->check(CLI::Range(1, 1024));
    render.add_option("--compression", o.compression,
                      "Compression of the output: PNG level 0-9 (default 3); OpenEXR none, rle, zips, zip "
                      "(default), piz, pxr24, b44, b44a, dwaa, dwab; TIFF none, lzw, zip (default)");
    render.add_option("--input-space", o.input_space,
                      "Colour space of the input by OpenColorIO name (default: what the file says, else its "
                      "format's convention); see morvane colorspaces");
    render.add_option("--working-space", o.working_space,
                      "Colour space the plug-in renders in (default: the input's own, its values as stored)");
    render.add_option("--output-space", o.output_space,
                      "Colour space of the output (default: scene-linear for float formats such as OpenEXR, "
                      "else the working space, or sRGB for a linear one)");
    render.add_flag("--no-auto-orient", o.no_auto_orient,
                    "Keep the stored pixel order of inputs with an EXIF orientation (default: turn them upright)");
    render.add_flag("--no-audio", o.no_audio, "Leave the audio of a clip input out of a clip output");
    render.add_option("--quality", o.quality, "Quality of JPEG (default 98) and WebP (default 100) output, 1 to 100")
        ->check(CLI::Range(1, 100));
    render.add_option("--chroma", o.chroma, "Chroma subsampling of JPEG output: 444, 422 or 420 (default)")
        ->check(CLI::IsMember({"444", "422", "420"}));
    render.add_flag("--force", o.force, "Replace outputs that are read-only (where the folder allows it)");
    render.add_flag("--no-clobber,-n", o.no_clobber, "Replace no output that exists: refuse the render instead");
    render.add_flag("--skip-existing", o.skip_existing,
                    "Render only the frames whose output is missing or not a whole image (resumes a sequence)");
    // Kept so that --progress and --verbose can exclude it. CLI11 applies an exclusion in both
    // directions, so the order of the words does not matter, and the default "auto" of --progress
    // does not count as given: -q alone is fine, -q with --progress json is an error.
    auto* quiet = render.add_flag("--quiet,-q", o.quiet, "Print no progress");
    render
        .add_option("--progress", o.progress,
                    "Progress on standard error: auto (a bar on a terminal, else a line every few seconds) or json "
                    "(a JSON object per frame: frame, done, total, fps, seconds_left, output)")
        ->check(CLI::IsMember({"auto", "json"}))
        ->capture_default_str()
        ->excludes(quiet);
    render.add_flag("--verbose,-v", o.verbose, "Print each frame's time in the plug-in and its pixels per second")
        ->excludes(quiet);
    add_plugin_options(render, options);
}

// "; did you mean ..." for the first unknown option of the command line, from the
// options of the command it follows.
std::string misspelt_option(const CLI::App& app, int argc, const char* const* argv) {
    // Starting at the app itself means that an option before any subcommand is compared with the
    // global options.
    const CLI::App* command = &app;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // The filter that accepts everything is needed: without a filter CLI11 returns only the
        // subcommands that were parsed, not those registered.
        for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
            if (sub->get_name() == word) command = sub;
        // Passes over values, short options such as -q and a bare "--".
        if (word.size() < 3 || word.compare(0, 2, "--") != 0) continue;
        // Drops an attached value: "--qualty=90" is looked up as "--qualty". Without an "=" the
        // whole word is kept.
        const std::string name = word.substr(0, word.find('='));
        std::vector<std::string> names;
        bool known = false;
        for (const CLI::Option* option : command->get_options())
            for (const std::string& long_name : option->get_lnames()) {
                // CLI11 stores long names without their dashes; they are put back so that the
                // names compare equal to the typed word.
                names.push_back("--" + long_name);
                known = known || names.back() == name;
            }
        if (!known) return did_you_mean(name, names);
    }
    // Every long option was known, so the leftover was something else, such as a surplus file
    // name, and the message gets no suggestion.
    return {};
}

}  // namespace

Options parse_options(int argc, const char* const* argv) {
    // The command starts as Command::done, so each early return below that leaves it alone tells
    // the caller that nothing is left to run.
    Options options;
    CLI::App app("Renders images and clips through the Morvane plug-in inside a standalone host.", "morvane");
    // Exactly one subcommand: none at all is a parse error, which the last handler below words.
    app.require_subcommand(1, 1);
    app.set_help_all_flag("--help-all", "Print the help of every subcommand");
    // Hidden: the build writes the shell completions with it.
    app.add_option_function<std::string>("--shell-completion",
                                         [&app](const std::string& shell) {
                                             // The callback runs during app.parse(), when the
                                             // subcommands added further down are registered too,
                                             // so the script covers them. Throwing Success ends
                                             // the parse there; otherwise the missing subcommand
                                             // would be reported as an error.
                                             std::cout << shell_completion(app, shell);
                                             throw CLI::Success();
                                         })
        ->check(CLI::IsMember({"bash", "zsh"}))
        ->group("");
    // CLI11 prints no version here: the flag raises CallForVersion, which becomes Command::version
    // below and is left to the caller.
    app.set_version_flag("--version", std::string(), "Print the tool's and the plug-in's versions");

    CLI::App* render = app.add_subcommand("render", "Render a still, an image sequence or a video clip");
    add_render_options(*render, options);
    CLI::App* controls = app.add_subcommand("controls", "List the controls the plug-in registers");
    controls->add_flag("--json", options.json, "Print a JSON array");
    add_plugin_options(*controls, options);
    CLI::App* about = app.add_subcommand("about", "Print the plug-in's about text");
    add_plugin_options(*about, options);
    CLI::App* preset = app.add_subcommand("preset", "Presets of control values");
    // "preset" does nothing by itself; it needs its own subcommand, so "morvane preset" alone is
    // an error.
    preset->require_subcommand(1, 1);
    CLI::App* save =
        preset->add_subcommand("save", "Write the control values in effect (defaults, --preset, --set) as a preset");
    save->add_option("FILE", options.preset_file, "The preset to write, a JSON file")
        ->required()
        ->check(non_empty_file_name);
    // Fills the same sets and preset fields as render does. Only one of the two commands can be
    // parsed in a run, so they do not collide.
    add_control_options(*save, options.render);
    add_plugin_options(*save, options);

    CLI::App* colorspaces =
        app.add_subcommand("colorspaces",
                           "List the colour space names of --input-space, --working-space and --output-space: those "
                           "of the OpenColorIO config $OCIO names, else the tool's own (sRGB, Linear Rec.709 (sRGB), "
                           "Rec.709, Linear Rec.2020, ACEScg)");

    // The handlers go from derived to base class: the three CallFor types derive from Success, and
    // Success and ExtrasError derive from ParseError. Moving the ParseError handler up would turn
    // --help into a failure.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // exit() writes the help to the first stream, standard output. After a subcommand it is
        // that subcommand's help, as in "morvane render --help". Its returned status is not
        // needed, since the command is still done.
        app.exit(e, std::cout, std::cerr);
        return options;
    } catch (const CLI::CallForAllHelp& e) {
        app.exit(e, std::cout, std::cerr);
        return options;
    } catch (const CLI::CallForVersion&) {
        options.command = Command::version;
        return options;
    } catch (const CLI::Success&) {  // the shell completion was printed
        return options;
    } catch (const CLI::ExtrasError& e) {
        // ExtrasError means that words were left over, which is how an unknown option shows up, so
        // this is the one error that gets a suggestion.
        throw Bad_Input(std::string(e.what()) + misspelt_option(app, argc, argv) + " (see morvane --help)");
    } catch (const CLI::ParseError& e) {
        // CLI11 only says that a subcommand is required when the first word names none.
        const std::string first = argc > 1 ? argv[1] : "";
        std::string names;
        bool known = false;
        for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
            // Builds the list for the message in the order of registration: "render, controls,
            // about, preset, colorspaces".
            names += (names.empty() ? "" : ", ") + command->get_name();
            known = known || command->get_name() == first;
        }
        // "morvane rendr a.png b.png" ends here. An empty command line, a leading option or a
        // valid subcommand with some other mistake, such as a missing OUTPUT, falls through to
        // CLI11's own message.
        if (!first.empty() && first[0] != '-' && !known)
            throw Bad_Input("unknown subcommand " + in_quotes(first) + "; allowed: " + names + " (see morvane --help)");
        throw Bad_Input(std::string(e.what()) + " (see morvane --help)");
    }
    // At most one of these holds, because the app accepts a single subcommand. The nested save is
    // tested instead of preset, which cannot parse successfully without it.
    if (render->parsed()) options.command = Command::render;
    if (controls->parsed()) options.command = Command::controls;
    if (about->parsed()) options.command = Command::about;
    if (colorspaces->parsed()) options.command = Command::colorspaces;
    if (save->parsed()) options.command = Command::preset_save;
    return options;
}

}  // namespace qm::tool
