// Checks the kernel's sine and cosine against the exact values rounded to float for
// every float of magnitude up to a limit (default 2^10 radians, past the direction
// control's +-32768 degrees), on all cores. The reference is the C library's long
// double sinl and cosl (64 bits on x86-64, within about an ulp): an input whose
// reference lies within 1e-11 of a float's ulp from a midpoint is counted as
// undecided and fails the run like a mismatch. Prints the mismatches, the inputs
// whose exact values lie nearest to a midpoint (the cases a test should hold), and
// how often this machine's sinf and cosf differ. Run by hand: it takes minutes.
//
//   morvane_sine_cosine_exhaustive [limit]

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "effect/morvane_sine_cosine.h"

namespace {

float from_bits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint32_t to_bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// How far `exact` lies from the nearest float midpoint, in ulps of the float it
// rounds to (0.5 means on a float, 0 on a midpoint).
long double midpoint_distance(long double exact) {
    const float nearest = static_cast<float>(exact);
    const long double ulp = static_cast<long double>(std::nextafter(std::fabs(nearest), INFINITY)) -
                            static_cast<long double>(std::fabs(nearest));
    return 0.5L - std::fabs(exact - static_cast<long double>(nearest)) / ulp;
}

struct Hard_Case {
    long double distance;
    std::uint32_t input;
    bool cosine;
};

struct Tally {
    std::uint64_t inputs = 0;
    std::uint64_t wrong = 0;
    std::uint64_t undecided = 0;
    std::uint64_t libm_differs_sine = 0;
    std::uint64_t libm_differs_cosine = 0;
    std::vector<Hard_Case> hardest;
};

constexpr std::size_t kept = 24;

void keep_hard(Tally& tally, Hard_Case hard) {
    tally.hardest.push_back(hard);
    std::sort(tally.hardest.begin(), tally.hardest.end(),
              [](const Hard_Case& a, const Hard_Case& b) { return a.distance < b.distance; });
    if (tally.hardest.size() > kept) tally.hardest.pop_back();
}

// The exact value rounded to float, or counted as undecided.
float correctly_rounded(float x, bool cosine, Tally& tally, long double& distance) {
    const long double wide = cosine ? cosl(static_cast<long double>(x)) : sinl(static_cast<long double>(x));
    distance = midpoint_distance(wide);
    if (distance < 1.0e-11L) {
        ++tally.undecided;
        std::printf("UNDECIDED %s(%a)\n", cosine ? "cos" : "sin", double(x));
    }
    return static_cast<float>(wide);
}

void check(float x, Tally& tally) {
    const qm::Sine_Cosine ours = qm::sine_cosine(x);
    ++tally.inputs;
    for (const bool cosine : {false, true}) {
        long double distance = 0;
        const float expected = correctly_rounded(x, cosine, tally, distance);
        const float got = cosine ? ours.cosine : ours.sine;
        if (to_bits(got) != to_bits(expected)) {
            ++tally.wrong;
            std::printf("WRONG %s(%a): %a, expected %a\n", cosine ? "cos" : "sin", double(x), double(got),
                        double(expected));
        }
        const float libm = cosine ? std::cos(x) : std::sin(x);
        if (to_bits(libm) != to_bits(expected)) ++(cosine ? tally.libm_differs_cosine : tally.libm_differs_sine);
        if (tally.hardest.size() < kept || distance < tally.hardest.back().distance)
            keep_hard(tally, {distance, to_bits(x), cosine});
    }
}

}  // namespace

int main(int argc, char** argv) {
    const float limit = argc > 1 ? std::strtof(argv[1], nullptr) : 1024.0f;
    const std::uint32_t last = to_bits(limit);
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::atomic<std::uint32_t> next{0};
    constexpr std::uint32_t block = 1u << 16;
    std::vector<Tally> tallies(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (;;) {
                const std::uint32_t start = next.fetch_add(block);
                if (start > last) return;
                const std::uint32_t end =
                    std::min<std::uint64_t>(std::uint64_t(start) + block, std::uint64_t(last) + 1);
                for (std::uint32_t bits = start; bits < end; ++bits) {
                    check(from_bits(bits), tallies[t]);
                    check(from_bits(bits | 0x80000000u), tallies[t]);
                }
            }
        });
    for (std::thread& worker : workers) worker.join();

    Tally total;
    for (const Tally& tally : tallies) {
        total.inputs += tally.inputs;
        total.wrong += tally.wrong;
        total.undecided += tally.undecided;
        total.libm_differs_sine += tally.libm_differs_sine;
        total.libm_differs_cosine += tally.libm_differs_cosine;
        for (const Hard_Case& hard : tally.hardest) keep_hard(total, hard);
    }
    std::printf("inputs %" PRIu64 " (|x| <= %g), wrong %" PRIu64 ", undecided %" PRIu64 "\n", total.inputs,
                double(limit), total.wrong, total.undecided);
    std::printf("this C library's sinf differs on %" PRIu64 ", cosf on %" PRIu64 "\n", total.libm_differs_sine,
                total.libm_differs_cosine);
    std::printf("nearest to a float midpoint (distance in ulps):\n");
    for (const Hard_Case& hard : total.hardest) {
        const qm::Sine_Cosine ours = qm::sine_cosine(from_bits(hard.input));
        std::printf("  %s(0x%08" PRIx32 ") = 0x%08" PRIx32 "  %.3Le\n", hard.cosine ? "cos" : "sin", hard.input,
                    to_bits(hard.cosine ? ours.cosine : ours.sine), hard.distance);
    }
    return total.wrong == 0 && total.undecided == 0 ? 0 : 1;
}
