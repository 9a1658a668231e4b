/*
 * Turns the input, output and mask paths and an optional frame range into the list of jobs a run
 * works through. plan_frames parses the paths into patterns and settles which of them may hold a
 * frame number. The frame numbers then come either from the range text or from a scan of the
 * input's folder, and path_of turns them back into file names. Input that does not fit together
 * raises Bad_Input before a list is returned, so the caller gets a full plan or none.
 */
#include "tool/sequence.h"

#include "tool/keyframes.h"
#include "tool/tool_error.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <regex>

namespace qm::tool {

namespace {

namespace fs = std::filesystem;


// The error_code overloads make a path that cannot be examined count as absent instead of
// throwing. Only folders are ruled out, so a pipe or device passes.
bool exists_as_file(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error) && !fs::is_directory(path, error);
}

// The whole text must be one decimal number: "", "12x", "+5" and a value too large for a long all
// give nullopt. A minus sign is accepted, so callers must rule out negatives themselves.
std::optional<long> parse_frame(const std::string& text) {
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// Searches the file name alone, so a '#' in a folder's name is no pattern. "out/a_%04d.png" gives
// folder "out/", prefix "a_", four digits and suffix ".png".
std::optional<Frame_Pattern> Frame_Pattern::parse(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    std::string name = path.substr(name_start);
    // The last pattern in the name counts; "%%" is a literal percent sign elsewhere.
    static const std::regex printf_form(R"(%(0(\d+))?d)");
    static const std::regex hash_form(R"(#+)");
    std::smatch match, found;
    bool have = false;
    int digits = 1;
    // In "%%%04d" two signs stand before the match, an even run, so the pattern counts.
    auto escaped = [&name](size_t at) {  // an odd run of '%' before: "%%d" is a percent sign and a d
        size_t run = 0;
        while (run < at && name[at - run - 1] == '%') ++run;
        return run % 2 == 1;
    };
    for (auto it = std::sregex_iterator(name.begin(), name.end(), printf_form); it != std::sregex_iterator(); ++it) {
        if (escaped(static_cast<size_t>(it->position()))) continue;
        found = *it;
        have = true;
        // "%d" has no width and gets one digit; the width 0 of "%00d" is raised to 1 as well.
        digits = found[2].matched ? std::max(1, std::stoi(found[2].str())) : 1;
    }
    for (auto it = std::sregex_iterator(name.begin(), name.end(), hash_form); it != std::sregex_iterator(); ++it) {
        // A run of '#' wins only when it starts after the match held so far: "a##_%03d" keeps
        // "%03d", while "%03d_##" takes "##" with two digits.
        if (have && it->position() < found.position()) continue;
        found = *it;
        have = true;
        digits = static_cast<int>(found.length());
    }
    if (!have) return std::nullopt;
    Frame_Pattern pattern;
    pattern.whole = path;
    pattern.folder = path.substr(0, name_start);
    pattern.prefix = name.substr(0, found.position());
    pattern.suffix = name.substr(found.position() + found.length());
    // Wider patterns are padded to 16 digits: twenty '#' act like sixteen.
    pattern.digits = std::min(digits, 16);
    return pattern;
}

// The width is a minimum: at four digits, 12 becomes "0012" and 12345 stays whole.
std::string Frame_Pattern::path_of(long frame) const {
    std::string number = std::to_string(frame);
    if (number.size() < static_cast<size_t>(digits)) number.insert(0, digits - number.size(), '0');
    return folder + prefix + number + suffix;
}

// A folder that cannot be opened yields an empty list, which plan_frames reports as no frames.
std::vector<long> Frame_Pattern::existing_frames() const {
    std::vector<long> frames;
    std::error_code error;
    fs::path place = folder.empty() ? fs::path(".") : fs::path(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(place, error)) {
        std::string name = entry.path().filename().string();
        // The length test comes first: it leaves at least one character for the number, and keeps
        // prefix and suffix from overlapping and the subtractions below from wrapping.
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::string digits_text = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        // Rules out a minus sign, which parse_frame would take. The unsigned char matters because
        // isdigit is undefined for negative values.
        if (!std::all_of(digits_text.begin(), digits_text.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        std::optional<long> frame = parse_frame(digits_text);
        // Only names this pattern would write: "0012" for frame 12 at four digits, not "012".
        if (!frame || *frame > max_frame_number || path_of(*frame) != folder + name || entry.is_directory(error))
            continue;
        frames.push_back(*frame);
    }
    // Folder entries come in no set order. Duplicates cannot arise, as a frame has just one name
    // that passes the test above.
    std::sort(frames.begin(), frames.end());
    return frames;
}

// "12-40" gives 12 to 40 and "7" gives 7 to 7. "7-" and "-7" leave one side empty and are
// rejected.
Frame_Range parse_frame_range(const std::string& text) {
    auto reject = [&]() -> Frame_Range {
        throw Bad_Input("--frames " + in_quotes(text) + ": allowed: A-B with whole frame numbers 0 <= A <= B <= " +
                        std::to_string(max_frame_number) + ", or one frame N");
    };
    size_t dash = text.find('-');
    std::optional<long> first = parse_frame(text.substr(0, dash));
    std::optional<long> last = dash == std::string::npos ? first : parse_frame(text.substr(dash + 1));
    // Both values are known to be present before they are dereferenced, so this order must stay.
    if (!first || !last || *first < 0 || *last < *first || *last > max_frame_number) return reject();
    return {*first, *last};
}

std::vector<Frame_Job> plan_frames(const std::string& input, const std::string& output, const std::string& mask,
                                   const std::optional<std::string>& range) {
    std::optional<Frame_Pattern> input_pattern = Frame_Pattern::parse(input);
    // An empty output is allowed with an input pattern; the jobs then carry an empty output path.
    const bool into_clip = output.empty();
    std::optional<Frame_Pattern> output_pattern = Frame_Pattern::parse(output);
    std::optional<Frame_Pattern> mask_pattern = mask.empty() ? std::nullopt : Frame_Pattern::parse(mask);

    if (!input_pattern) {
        if (output_pattern)
            throw Bad_Input("output " + in_quotes(output) + " holds a frame number pattern but input " + in_quotes(input) +
                            " does not; allowed: a pattern in both or in neither");
        if (mask_pattern)
            throw Bad_Input("mask " + in_quotes(mask) + " holds a frame number pattern but input " + in_quotes(input) +
                            " does not; allowed: a mask pattern only with an input pattern");
        if (range) throw Bad_Input("--frames " + in_quotes(*range) + ": input " + in_quotes(input) + " is a still, not a sequence");
        // A still is one job, numbered 0, with its paths passed on as given.
        return {{0, input, mask, output}};
    }
    if (!output_pattern && !into_clip)
        throw Bad_Input("input " + in_quotes(input) + " holds a frame number pattern but output " + in_quotes(output) +
                        " does not; allowed: a pattern in both or in neither");

    std::vector<long> frames;
    if (range) {
        Frame_Range wanted = parse_frame_range(*range);
        // A range must be complete: with frames 1, 2 and 5 on disk, 1-5 fails at frame 3, while
        // the scan below accepts the gap and plans three jobs.
        for (long frame = wanted.first; frame <= wanted.last; ++frame) {
            if (!exists_as_file(input_pattern->path_of(frame)))
                throw Bad_Input("input " + in_quotes(input_pattern->path_of(frame)) + ": no such file (frame " +
                                std::to_string(frame) + " of --frames " + *range + ")");
            frames.push_back(frame);
        }
    } else {
        frames = input_pattern->existing_frames();
        if (frames.empty()) throw Bad_Input("input " + in_quotes(input) + ": no frames of this pattern exist");
    }

    std::vector<Frame_Job> jobs;
    for (long frame : frames) {
        // Output frames keep the input's numbers. A mask without a pattern is shared by all the
        // jobs.
        Frame_Job job{frame, input_pattern->path_of(frame), mask, into_clip ? "" : output_pattern->path_of(frame)};
        if (mask_pattern) {
            job.mask = mask_pattern->path_of(frame);
            if (!exists_as_file(job.mask))
                throw Bad_Input("mask " + in_quotes(job.mask) + ": no such file (frame " + std::to_string(frame) + ")");
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

}  // namespace qm::tool
