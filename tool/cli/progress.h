// A render's progress on standard error: frames done, their rate and the time left.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace qm::tool {

enum class Progress_Style {
    quiet,  // nothing
    bar,    // a bar redrawn in place, for a terminal
    lines,  // a plain line every few seconds and after the last frame, no control characters
    json,   // a JSON object per frame: frame, done, total, fps, seconds_left
};

// The style for standard error: quiet when asked, JSON when asked, a bar on a
// terminal, else lines.
Progress_Style progress_style_for_stderr(bool quiet, bool json = false);

// What one frame took: the wall time of its commands inside the plug-in and the
// pixels it rendered.
struct Frame_Timing {
    long frame = 0;
    std::string output;
    double plugin_seconds = 0;
    long long pixels = 0;
};

// Progress of a render of `total` frames (0: not known): frames done, frames per second and the
// time left; with `verbose`, each frame's time in the plug-in and its pixels per
// second.
class Progress {
public:
    using Clock = std::chrono::steady_clock;

    Progress(Progress_Style style, bool verbose, long total, std::FILE* stream = stderr);
    ~Progress() { interrupt(); }  // a failure's message starts on a line of its own
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    // The first frame starts: the bar shows at once, so a slow first frame is not a
    // silent one, and the rates count from here.
    void begin();
    void frame_done(const Frame_Timing& timing);
    // Ends the bar's line; `note` is a last line ("wrote ...").
    void finish(const std::string& note);
    // Ends the bar's line so a message can follow on a line of its own.
    void interrupt();

    // For tests: the time since the start is given instead of measured.
    void frame_done(const Frame_Timing& timing, double elapsed_seconds);

    // Seconds between two plain lines.
    static constexpr double line_interval_seconds = 5;

    // The pieces, exposed for tests.
    static std::string format_duration(double seconds);
    std::string status_text(double elapsed_seconds) const;

private:
    void draw_bar(double elapsed_seconds);
    std::string json_line(const Frame_Timing& timing, double elapsed_seconds) const;

    Progress_Style style;
    bool verbose;
    long total;
    long done = 0;
    std::FILE* stream;
    Clock::time_point start = Clock::now();
    bool bar_open = false;
    double last_line = 0;  // when the last plain line was printed, in seconds since the start
};

}  // namespace qm::tool
