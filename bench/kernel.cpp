// The native kernel alone, without the interpreter: the estimate's sessions on the same
// NativeRules and Mersenne Twister that the module runs, and a check of round2.
//
//   kordo_kernel estimate BASE_UNIT INITIAL_BALANCE GOAL MAX_LOSS ROUNDS < states
//     Each state on stdin is the generator's 624 words and its index (random.getstate()[1]).
//     Runs the estimate's 1000 sessions from each state in turn, ROUNDS times; prints for
//     each state the sessions that reached the goal and the spins played, then the best
//     round's time for all states in nanoseconds.
//   kordo_kernel check COUNT
//     Compares round2 with the C++ library's correctly rounded conversions on the half
//     cents below 5000 and COUNT random doubles and half cents below 2**45, each with its
//     neighbours and negated; prints the mismatches.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <vector>

#include "betting/kernel.hpp"

namespace {

using kordo::MersenneTwister;

// A wheel that never handles signals, and counts the spins.
struct PlainWheel {
    MersenneTwister twister;
    long spins = 0;

    int spin(std::source_location) { return twister.randint_0_36(); }
    bool check_due() {
        ++spins;
        return false;
    }
    template <class Session>
    std::optional<bool> checkpoint(const Session&, std::source_location) {
        return std::nullopt;
    }
    bool handed_over() const { return false; }
};

struct Result {
    long reached = 0;
    long spins = 0;
};

Result estimate(const MersenneTwister& start, const double (&settings)[4]) {
    PlainWheel wheel{start};
    kordo::Played played = kordo::play_sessions(wheel, settings[0], settings[1], settings[2], settings[3], 1000);
    return {played.reached, wheel.spins};
}

int run_estimates(char** argv) {
    double settings[4];
    for (int i = 0; i < 4; ++i) settings[i] = std::strtod(argv[i], nullptr);
    int rounds = std::atoi(argv[4]);
    std::vector<MersenneTwister> states;
    for (MersenneTwister state; std::cin >> state.state[0];) {
        for (int i = 1; i < MersenneTwister::N; ++i) std::cin >> state.state[i];
        std::cin >> state.index;
        states.push_back(state);
    }
    std::vector<Result> results(states.size());
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        auto begin = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < states.size(); ++i) results[i] = estimate(states[i], settings);
        std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - begin;
        if (took.count() < best) best = took.count();
    }
    for (const Result& result : results) std::printf("%ld %ld\n", result.reached, result.spins);
    std::printf("%.0f\n", best);
    return 0;
}

// What the interpreter's round(x, 2) computes: the correctly rounded two-decimal string
// of the exact value (halves to even), read back correctly rounded.
double reference_round2(double x) {
    char text[400];
    auto written = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 2);
    double back = 0;
    std::from_chars(text, written.ptr, back);
    return std::copysign(back, x);
}

int check_round2(char** argv) {
    long count = std::atol(argv[0]);
    long mismatches = 0;
    auto compare = [&](double x) {
        double got = kordo::round2(x);
        double want = reference_round2(x);
        if (std::memcmp(&got, &want, sizeof got) != 0) {
            if (++mismatches <= 20) std::printf("round2(%a) = %a, want %a\n", x, got, want);
        }
    };
    auto around = [&](double x) {
        for (double y : {x, std::nextafter(x, 0.0), std::nextafter(x, 1e300)}) {
            compare(y);
            compare(-y);
        }
    };
    // every half cent below 5000, then random doubles of every magnitude below 2**45 and
    // random half cents up there
    for (long k = 0; k < 1000000; ++k) around(static_cast<double>(2 * k + 1) / 200.0);
    std::mt19937_64 bits(20240611);
    std::uniform_int_distribution<int> exponent(-60, 44);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<long long> cents(0, 100LL << 44);
    for (long i = 0; i < count; ++i) {
        around(std::ldexp(mantissa(bits), exponent(bits)));
        around(static_cast<double>(2 * cents(bits) + 1) / 200.0);
    }
    std::printf("round2: %ld mismatches\n", mismatches);
    return mismatches != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], "estimate") == 0) return run_estimates(argv + 2);
    if (argc == 3 && std::strcmp(argv[1], "check") == 0) return check_round2(argv + 2);
    std::fprintf(stderr, "usage: kordo_kernel estimate BASE_UNIT INITIAL_BALANCE GOAL MAX_LOSS ROUNDS < states\n"
                         "       kordo_kernel check COUNT\n");
    return 2;
}
