// The native kernel alone, without the interpreter: the estimate's sessions on the same
// NativeRules and Mersenne Twister that the module runs, and its round2 for checking.
//
//   kordo_kernel estimate BASE_UNIT INITIAL_BALANCE GOAL MAX_LOSS ROUNDS < states
//     Each state on stdin is the generator's 624 words and its index (random.getstate()[1]).
//     Runs the estimate's 1000 sessions from each state in turn, ROUNDS times; prints for
//     each state the sessions that reached the goal and the spins played, then the best
//     round's time for all states in nanoseconds.
//   kordo_kernel round < values
//     Prints round2 of each value on stdin (hexadecimal floating point in and out), for
//     comparing with the interpreter's round(x, 2).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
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
    std::optional<bool> checkpoint(const kordo::NativeSession&, std::source_location) { return std::nullopt; }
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
        for (std::size_t i = 1; i < MersenneTwister::N; ++i) std::cin >> state.state[i];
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

int print_round2() {
    for (std::string value; std::cin >> value;) std::printf("%a\n", kordo::round2(std::strtod(value.c_str(), nullptr)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], "estimate") == 0) return run_estimates(argv + 2);
    if (argc == 2 && std::strcmp(argv[1], "round") == 0) return print_round2();
    std::fprintf(stderr, "usage: kordo_kernel estimate BASE_UNIT INITIAL_BALANCE GOAL MAX_LOSS ROUNDS < states\n"
                         "       kordo_kernel round < values\n");
    return 2;
}
