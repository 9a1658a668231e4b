// The nearest known name by optimal string alignment distance.

#include "tool/cli/suggestion.h"

#include "tool/cli/tool_error.h"

#include <algorithm>
#include <cctype>

namespace qm::tool {

namespace {

// Drops separators and lowers case, so "Dry-Run" and "dry_run" both compare as "dryrun".
std::string folded(const std::string& name) {
    std::string text;
    for (const char c : name)
        if (c != ' ' && c != '-' && c != '_') text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Cell d[i][j] holds the cost of turning the first i letters of `a` into the first j of `b`, so
// the last cell is the answer.
std::size_t distance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            // A swap of neighbours costs 1, not two replacements: "teh" to "the" is 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> nearest_name(const std::string& given, const std::vector<std::string>& names) {
    const std::string wanted = folded(given);
    // A slip is a letter or two, more in a long name; a short guess matches nothing.
    const std::size_t allowed = std::max<std::size_t>(1, wanted.size() / 4);
    std::optional<std::string> best;
    // One past the limit, so the strict comparison below accepts distances up to `allowed`: 1 for
    // 4 letters, 2 for 8.
    std::size_t best_distance = allowed + 1;
    bool tie = false;
    for (const std::string& name : names) {
        const std::size_t d = distance(wanted, folded(name));
        if (d < best_distance) {
            best = name;
            best_distance = d;
            // A nearer name settles a tie between farther ones.
            tie = false;
        } else if (d == best_distance && best && folded(*best) != folded(name)) {
            // Spellings that fold alike are no tie; the first one stays.
            tie = true;
        }
    }
    if (best && !tie) return best;
    // A name cut short: the one name it starts.
    std::optional<std::string> started;
    // Also reached after a tie, which a unique prefix can still settle. The minimum of three
    // letters keeps an empty `wanted` from matching every name.
    for (const std::string& name : names)
        if (wanted.size() >= 3 && folded(name).compare(0, wanted.size(), wanted) == 0) {
            // Two different names with this start leave the guess ambiguous, so neither is
            // offered.
            if (started && folded(*started) != folded(name)) return std::nullopt;
            started = name;
        }
    return started;
}

std::string did_you_mean(const std::string& given, const std::vector<std::string>& names) {
    const std::optional<std::string> name = nearest_name(given, names);
    return name ? "; did you mean " + in_quotes(*name) + "?" : std::string();
}

}  // namespace qm::tool
