// Frame name patterns, frame ranges and the pairing of a render's files frame by frame.

#include "tool/files/sequence.h"

#include "tool/cli/tool_error.h"
#include "tool/controls/keyframes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <iterator>
#include <string_view>

namespace qm::tool {

namespace {

namespace fs = std::filesystem;

// The error_code overloads turn a path that cannot be examined into false instead of an exception.
// A folder with the frame's name does not count.
bool exists_as_file(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error) && !fs::is_directory(path, error);
}

// The whole text must be one number: "12a", an empty text and a value too large for long give
// nothing. from_chars takes a leading '-', so callers that want no negative frames rule them out
// themselves.
std::optional<long> parse_frame(const std::string& text) {
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Longer numbers than any frame number needs (frames go to 9999999).
constexpr size_t max_pattern_digits = 16;

// One piece of a file name: text as it names the file, or a frame number pattern.
struct Name_Piece {
    std::string text;  // the file's own characters (escapes resolved); a pattern as written
    bool pattern = false;
    size_t digits = 0;  // of a pattern
};

// Splits a file name into text and patterns: "%%" is a literal '%', "%#" a literal
// '#'; "%d", "%0Nd" and runs of '#' are patterns; any other '%' is itself.
std::vector<Name_Piece> name_pieces(const std::string& name, const std::string& path, const std::string& role) {
    std::vector<Name_Piece> pieces;
    // Neighbouring characters gather in one text piece until a pattern comes between. For
    // "a%%b_%04d.exr" the pieces are "a%b_", the pattern "%04d" with 4 digits, and ".exr".
    auto add_text = [&pieces](const std::string& text) {
        if (pieces.empty() || pieces.back().pattern) pieces.push_back({});
        pieces.back().text += text;
    };
    // `digits_text`: the number of digits as written, which may be too large for any type.
    auto add_pattern = [&](const std::string& written, std::string_view digits_text) {
        size_t digits = 0;
        const auto [end, error] = std::from_chars(digits_text.data(), digits_text.data() + digits_text.size(), digits);
        // A count too large for size_t makes from_chars report an error, so it is refused here
        // just as 17 is.
        if (error != std::errc() || end != digits_text.data() + digits_text.size() || digits > max_pattern_digits)
            throw Bad_Input(role + " " + in_quotes(path) + ": the frame number pattern " + in_quotes(written) +
                            " asks for " + excerpt(digits_text, 32) + " digits; allowed: at most " +
                            std::to_string(max_pattern_digits));
        // A width of zero, as in "%00d", counts as one digit.
        pieces.push_back({written, true, std::max<size_t>(digits, 1)});
    };
    for (size_t at = 0; at < name.size();) {
        if (name[at] == '#') {
            const size_t run = std::min(name.find_first_not_of('#', at), name.size()) - at;
            add_pattern(name.substr(at, run), std::to_string(run));
            at += run;
            continue;
        }
        if (name[at] != '%') {
            add_text(name.substr(at, 1));
            ++at;
            continue;
        }
        // A '%' that ends the name gets '\0' here, which matches none of the forms below, so it
        // stays text.
        const char next = at + 1 < name.size() ? name[at + 1] : '\0';
        if (next == '%' || next == '#') {
            add_text(std::string(1, next));
            at += 2;
            continue;
        }
        if (next == 'd') {
            add_pattern("%d", "1");
            at += 2;
            continue;
        }
        // "%0Nd": a zero, then the number of digits.
        const size_t number_end = next == '0' ? name.find_first_not_of("0123456789", at + 2) : std::string::npos;
        // At least one digit must follow the zero, so "%0d" and "%4d" are plain text. The npos
        // test has to come before name[number_end] is read.
        if (number_end != std::string::npos && number_end > at + 2 && name[number_end] == 'd') {
            std::string_view number(name.data() + at + 2, number_end - at - 2);
            while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
            add_pattern(name.substr(at, number_end + 1 - at), number);
            at = number_end + 1;
            continue;
        }
        add_text("%");
        ++at;
    }
    return pieces;
}

// The text of pieces, patterns as written.
std::string joined(std::vector<Name_Piece>::const_iterator begin, std::vector<Name_Piece>::const_iterator end) {
    std::string text;
    for (auto piece = begin; piece != end; ++piece) text += piece->text;
    return text;
}

// Where the last part of the path begins. Patterns and escapes are looked for from here on, so a
// '%' or '#' in a folder name stays as it is.
size_t name_start(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

// Cuts the name around its last pattern into prefix and suffix, which path_of puts back around a
// number. For "v##/shot_#_%04d.exr" the folder is "v##/", the prefix "shot_#_", the suffix ".exr"
// and the digits 4.
std::optional<Frame_Pattern> Frame_Pattern::parse(const std::string& path, const std::string& role) {
    const size_t start = name_start(path);
    const std::vector<Name_Piece> pieces = name_pieces(path.substr(start), path, role);
    // The last pattern in the name counts; the others are taken as written.
    auto last = std::find_if(pieces.rbegin(), pieces.rend(), [](const Name_Piece& piece) { return piece.pattern; });
    if (last == pieces.rend()) return std::nullopt;
    // base() of a reverse iterator points one past the element it stands for, hence the step back.
    const auto found = std::prev(last.base());
    Frame_Pattern pattern;
    pattern.whole = path;
    pattern.folder = path.substr(0, start);
    pattern.prefix = joined(pieces.begin(), found);
    pattern.suffix = joined(std::next(found), pieces.end());
    pattern.digits = static_cast<int>(found->digits);
    return pattern;
}

// Uses the same splitting as Frame_Pattern::parse, so both read escapes alike: "100%%.png" becomes
// "100%.png". A pattern in the name would stay as written; plan_frames calls this for names
// without one.
std::string literal_path(const std::string& path) {
    const size_t start = name_start(path);
    const std::vector<Name_Piece> pieces = name_pieces(path.substr(start), path, "file");
    return path.substr(0, start) + joined(pieces.begin(), pieces.end());
}

// Zeros fill the number up to the width and nothing is cut: at 4 digits, frame 12 gives "0012" and
// frame 12345 gives "12345".
std::string Frame_Pattern::path_of(long frame) const {
    std::string number = std::to_string(frame);
    if (number.size() < static_cast<size_t>(digits)) number.insert(0, digits - number.size(), '0');
    return folder + prefix + number + suffix;
}

// Lists the folder and keeps the names that path_of would produce. A folder that cannot be opened
// gives an empty list, which plan_frames refuses.
std::vector<long> Frame_Pattern::existing_frames() const {
    std::vector<long> frames;
    std::error_code error;
    fs::path place = folder.empty() ? fs::path(".") : fs::path(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(place, error)) {
        std::string name = entry.path().filename().string();
        // The name must be longer than prefix and suffix together, which leaves at least one
        // character for the number and keeps the two from overlapping: with "a." and ".b", the
        // name "a.b" is passed over.
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::string digits_text = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        // Rules out a sign, which parse_frame would accept. The unsigned char matters because
        // isdigit is undefined for most negative values.
        if (!std::all_of(digits_text.begin(), digits_text.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        std::optional<long> frame = parse_frame(digits_text);
        // Only names this pattern would write: "0012" for frame 12 at four digits, not "012".
        if (!frame || *frame > max_frame_number || path_of(*frame) != folder + name || entry.is_directory(error))
            continue;
        frames.push_back(*frame);
    }
    // A folder is listed in no set order. No frame appears twice, since path_of gives one name per
    // number.
    std::sort(frames.begin(), frames.end());
    return frames;
}

Frame_Range parse_frame_range(const std::string& text) {
    auto reject = [&]() -> Frame_Range {
        throw Bad_Input("--frames " + in_quotes(text) + ": allowed: A-B with whole frame numbers 0 <= A <= B <= " +
                        std::to_string(max_frame_number) + ", or one frame N");
    };
    // Splits at the first '-': "10-20" gives 10 and 20, and "7" gives 7 for both ends. "-5" has
    // nothing before the dash and is refused; "5--3" has a last frame of -3, below the first, and
    // is refused too.
    size_t dash = text.find('-');
    std::optional<long> first = parse_frame(text.substr(0, dash));
    std::optional<long> last = dash == std::string::npos ? first : parse_frame(text.substr(dash + 1));
    if (!first || !last || *first < 0 || *last < *first || *last > max_frame_number) return reject();
    return {*first, *last};
}

std::vector<Frame_Job> plan_frames(const std::string& input, const std::string& output, const std::string& mask,
                                   const std::optional<std::string>& range) {
    std::optional<Frame_Pattern> input_pattern = Frame_Pattern::parse(input, "input");
    const bool into_clip = output.empty();
    std::optional<Frame_Pattern> output_pattern = Frame_Pattern::parse(output, "output");
    std::optional<Frame_Pattern> mask_pattern = mask.empty() ? std::nullopt : Frame_Pattern::parse(mask, "mask");
    // A mask without a pattern serves each frame of a sequence; with a pattern this stays empty
    // and the job loop names a mask per frame.
    const std::string still_mask = mask.empty() || mask_pattern ? std::string() : literal_path(mask);

    if (!input_pattern) {
        if (output_pattern)
            throw Bad_Input("output " + in_quotes(output) + " holds a frame number pattern but input " +
                            in_quotes(input) + " does not; allowed: a pattern in both or in neither");
        if (mask_pattern)
            throw Bad_Input("mask " + in_quotes(mask) + " holds a frame number pattern but input " + in_quotes(input) +
                            " does not; allowed: a mask pattern only with an input pattern");
        if (range)
            throw Bad_Input("--frames " + in_quotes(*range) + ": input " + in_quotes(input) +
                            " is a still, not a sequence");
        return {{0, literal_path(input), still_mask, literal_path(output)}};
    }
    if (!output_pattern && !into_clip)
        throw Bad_Input("input " + in_quotes(input) + " holds a frame number pattern but output " + in_quotes(output) +
                        " does not; allowed: a pattern in both or in neither");

    std::vector<long> frames;
    if (range) {
        Frame_Range wanted = parse_frame_range(*range);
        // With a range, a gap is an error, raised before any job is made. Without one, the frames
        // that exist are taken as they are, so files 1, 2 and 5 give three jobs.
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
        Frame_Job job{frame, input_pattern->path_of(frame), still_mask,
                      into_clip ? "" : output_pattern->path_of(frame)};
        if (mask_pattern) {
            job.mask = mask_pattern->path_of(frame);
            // A mask pattern must have a file for each planned frame; a still mask is not looked
            // for here.
            if (!exists_as_file(job.mask))
                throw Bad_Input("mask " + in_quotes(job.mask) + ": no such file (frame " + std::to_string(frame) + ")");
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

}  // namespace qm::tool
