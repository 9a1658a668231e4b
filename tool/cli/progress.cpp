// A render's progress on standard error: a bar on a terminal, else plain lines.

#include "tool/cli/progress.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace qm::tool {

namespace {

// Counts finished frames and reports the count, the rate and the estimated time left in the chosen
// style. begin() sets the moment the rates are measured from, each frame_done() adds one frame and
// prints, and finish() or the destructor closes the bar's line through interrupt(). The bar and
// the plain lines share status_text(); JSON has json_line(). The counters have no lock, so calls
// from several threads must be serialised by the caller.
constexpr int bar_width = 30;

// The format must hold one or two floating-point conversions; with one, b is ignored. Longer text
// is cut to 63 characters.
std::string printf_text(const char* format, double a, double b = 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

}  // namespace

Progress_Style progress_style_for_stderr(bool quiet, bool json) {
    // Quiet wins over JSON, and both win over the terminal test.
    if (quiet) return Progress_Style::quiet;
    if (json) return Progress_Style::json;
    return isatty(STDERR_FILENO) ? Progress_Style::bar : Progress_Style::lines;
}

Progress::Progress(Progress_Style style, bool verbose, long total, std::FILE* stream)
    : style(style), verbose(verbose), total(total), stream(stream) {}

void Progress::begin() {
    // Replaces the time taken at construction, so setup before the first frame does not lower the
    // rate.
    start = Clock::now();
    if (style != Progress_Style::bar) return;
    draw_bar(0);
    std::fflush(stream);
}

std::string Progress::format_duration(double seconds) {
    // Rounds before splitting, so 59.6 gives "1:00" and not "0:60"; 3725 gives "1:02:05". Negative
    // times count as zero.
    long whole = std::lround(std::max(0.0, seconds));
    char buffer[32];
    if (whole >= 3600)
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else std::snprintf(buffer, sizeof buffer, "%ld:%02ld", whole / 60, whole % 60);
    return buffer;
}

std::string Progress::status_text(double elapsed) const {
    double fps = elapsed > 0 ? done / elapsed : 0;
    // A clip's count from its duration is an estimate, and some clips give none.
    const bool counted = total > 0 && done <= total;
    std::string text = std::to_string(done) + (counted ? "/" + std::to_string(total) : std::string()) + " frames";
    text += printf_text(", %.2f fps", fps);
    // With 25 of 100 frames done after 10 s the text is "25/100 frames, 2.50 fps, 0:30 left". Once
    // done passes total, both the total and the time left are dropped.
    if (counted && done < total)
        text += ", " + (fps > 0 ? format_duration((total - done) / fps) : std::string("?")) + " left";
    return text;
}

void Progress::frame_done(const Frame_Timing& timing) {
    frame_done(timing, std::chrono::duration<double>(Clock::now() - start).count());
}

void Progress::frame_done(const Frame_Timing& timing, double elapsed) {
    ++done;
    if (style == Progress_Style::quiet) return;
    std::string detail;
    if (verbose) {
        double rate = timing.plugin_seconds > 0 ? timing.pixels / timing.plugin_seconds : 0;
        detail = "frame " + std::to_string(timing.frame) + ": " +
                 printf_text("%.3f s in the plug-in, %.3g pixels/s", timing.plugin_seconds, rate) + " (" +
                 timing.output + ")";
    }
    if (style == Progress_Style::json) {
        std::fprintf(stream, "%s\n", json_line(timing, elapsed).c_str());
    } else if (style == Progress_Style::lines) {
        if (!detail.empty()) std::fprintf(stream, "%s\n", detail.c_str());
        // A log or a pipe gets a line now and then, and one for the last frame.
        if (done == 1 || done == total || elapsed - last_line >= line_interval_seconds) {
            std::fprintf(stream, "%s\n", status_text(elapsed).c_str());
            // Later lines count from this one: after a line at 2 s the next comes at 7 s or later,
            // unless the last frame finishes first.
            last_line = elapsed;
        }
    } else {
        // The verbose line goes above the bar: clear the bar's line, write, redraw.
        if (!detail.empty()) std::fprintf(stream, "\r\033[K%s\n", detail.c_str());
        draw_bar(elapsed);
    }
    std::fflush(stream);
}

std::string Progress::json_line(const Frame_Timing& timing, double elapsed) const {
    const double fps = elapsed > 0 ? done / elapsed : 0;
    // Unknown values stay null, so these keys are present in every line.
    nlohmann::json line = {{"frame", timing.frame},   {"done", done},           {"total", nullptr}, {"fps", fps},
                           {"seconds_left", nullptr}, {"output", timing.output}};
    if (total > 0 && done <= total) {
        line["total"] = total;
        if (fps > 0) line["seconds_left"] = (total - done) / fps;
    }
    if (verbose) line["plugin_seconds"] = timing.plugin_seconds;
    return line.dump();
}

void Progress::draw_bar(double elapsed) {
    // Multiplies before dividing: 7 of 20 frames give 210 / 20 = 10 marks. The min() keeps an
    // exceeded estimate from making the padding below negative.
    int filled = total > 0 ? static_cast<int>(bar_width * std::min(done, total) / total) : 0;
    std::string bar(filled, '#');
    bar.append(bar_width - filled, '-');
    std::fprintf(stream, "\r\033[K[%s] %s", bar.c_str(), status_text(elapsed).c_str());
    bar_open = true;
}

void Progress::interrupt() {
    // Clearing bar_open makes a second call harmless, as when the destructor runs after finish().
    if (bar_open) std::fprintf(stream, "\n");
    bar_open = false;
    std::fflush(stream);
}

void Progress::finish(const std::string& note) {
    interrupt();
    if (style != Progress_Style::quiet && !note.empty()) std::fprintf(stream, "%s\n", note.c_str());
    std::fflush(stream);
}

}  // namespace qm::tool
