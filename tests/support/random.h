// Seeded random numbers for tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>

namespace qm::test {

// The random numbers of one test case, all drawn from one seeded engine so that the
// seed in a failure message rebuilds the case.
class Random {
public:
    explicit Random(std::uint64_t seed) : engine(seed) {}

    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(engine); }
    float uniform_float(float low, float high) { return static_cast<float>(uniform(low, high)); }
    long integer(long low, long high) { return std::uniform_int_distribution<long>(low, high)(engine); }
    bool chance(double probability) { return uniform(0.0, 1.0) < probability; }

    template <class T>
    T pick(std::initializer_list<T> values) {
        return *(values.begin() + integer(0, static_cast<long>(values.size()) - 1));
    }

private:
    std::mt19937_64 engine;
};

}  // namespace qm::test
