// The native kernel alone, without the interpreter: the estimate's sessions on the kernel that the
// module runs, in whole cents; the same on the kernel as it was before, on doubles drawing one
// tempered output at a time, as the baseline; the generator alone; and round2 for checking.
//
//   kordo_kernel estimate cents|baseline BASE_UNIT INITIAL_BALANCE GOAL MAX_LOSS ROUNDS < states
//     Each state on stdin is the generator's 624 words and its index (random.getstate()[1]).
//     Runs the estimate's 1000 sessions from each state in turn, ROUNDS times; prints for
//     each state the sessions that reached the goal and the spins played, then the best
//     round's time for all states in nanoseconds.
//     The cents kernel draws on the kernel that KORDO_DRAWS chooses, as the module's does.
//   kordo_kernel draws scalar|packed COUNT ROUNDS < states
//     Draws randint(0, 36) COUNT times from each state on the scalar kernel or the best one the CPU
//     has; prints the best round's time and a sum of the numbers (the same on both).
//   kordo_kernel kernels
//     Prints the name of the packed kernel and of the one the module would choose.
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

#include "core/kernel.hpp"

namespace {

using kordo::TwisterState;

// The generator as the kernel had it before: one tempered output at a time, and a branch on every
// draw of 37 and above.
class OneByOne {
public:
    explicit OneByOne(const TwisterState& state) : state_(state) {}

    int randint_0_36() {
        for (;;) {
            std::uint32_t r = next() >> 26;
            if (r < 37) return static_cast<int>(r);
        }
    }

private:
    std::uint32_t next() {
        if (state_.index >= static_cast<int>(TwisterState::N)) {
            kordo::twist(state_.words);
            state_.index = 0;
        }
        return kordo::temper(state_.words[static_cast<std::size_t>(state_.index++)]);
    }

    TwisterState state_;
};

// A wheel that never handles signals, and counts the spins.
template <class Generator>
struct PlainWheel {
    Generator generator;
    long spins = 0;

    int spin(std::source_location) { return generator.randint_0_36(); }
    bool check_due() {
        ++spins;
        return false;
    }
    std::optional<bool> checkpoint(const kordo::NativeSession&, std::source_location) { return std::nullopt; }
    bool handed_over() const { return false; }
};

// The same on the twister, whose numbers drawn ahead a loop may take with no call; it counts them
// as they are passed.
struct PlainAheadWheel : PlainWheel<kordo::Twister> {
    kordo::DrawnAhead drawn_ahead() const { return {generator.ahead(), generator.left_ahead()}; }
    void pass(std::size_t count) {
        generator.pass(count);
        spins += static_cast<long>(count);
    }
};

struct Result {
    long reached = 0;
    long spins = 0;
};

Result estimate(bool cents, const TwisterState& start, const double (&settings)[4]) {
    if (cents) {
        TwisterState state = start;
        kordo::DrawBuffer buffer;
        PlainAheadWheel wheel{{kordo::Twister(state, buffer)}};
        const kordo::CentsPlan plan = kordo::plan_cents(settings[0], settings[1], settings[2], settings[3]);
        if (!kordo::in_cents(plan)) {
            std::fprintf(stderr, "these settings are not played in cents\n");
            std::exit(2);
        }
        kordo::Played played = kordo::play_sessions_in_cents(wheel, plan, settings[0], 1000);
        return {played.reached, wheel.spins};
    }
    PlainWheel<OneByOne> wheel{OneByOne(start)};
    kordo::Played played = kordo::play_sessions(wheel, settings[0], settings[1], settings[2], settings[3], 1000);
    return {played.reached, wheel.spins};
}

std::vector<TwisterState> read_states() {
    std::vector<TwisterState> states;
    for (TwisterState state; std::cin >> state.words[0];) {
        for (std::size_t i = 1; i < TwisterState::N; ++i) std::cin >> state.words[i];
        std::cin >> state.index;
        states.push_back(state);
    }
    return states;
}

// The best of `rounds` runs of `run` over every state, in nanoseconds.
template <class Run>
double best_time(int rounds, const std::vector<TwisterState>& states, Run&& run) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        auto begin = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < states.size(); ++i) run(i);
        std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - begin;
        if (took.count() < best) best = took.count();
    }
    return best;
}

int run_estimates(bool cents, char** argv) {
    double settings[4];
    for (int i = 0; i < 4; ++i) settings[i] = std::strtod(argv[i], nullptr);
    const std::vector<TwisterState> states = read_states();
    std::vector<Result> results(states.size());
    double best = best_time(std::atoi(argv[4]), states,
                            [&](std::size_t i) { results[i] = estimate(cents, states[i], settings); });
    for (const Result& result : results) std::printf("%ld %ld\n", result.reached, result.spins);
    std::printf("%.0f\n", best);
    return 0;
}

int run_draws(const kordo::DrawKernel& kernel, char** argv) {
    const long count = std::atol(argv[0]);
    const std::vector<TwisterState> states = read_states();
    long sum = 0;  // kept, so that the draws are made
    kordo::DrawBuffer buffer;
    double best = best_time(std::atoi(argv[1]), states, [&](std::size_t i) {
        TwisterState state = states[i];
        kordo::Twister twister(state, buffer, kernel);
        for (long n = 0; n < count; ++n) sum += twister.randint_0_36();
    });
    std::printf("%.0f %ld\n", best, sum);
    return 0;
}

int print_round2() {
    for (std::string value; std::cin >> value;) std::printf("%a\n", kordo::round2(std::strtod(value.c_str(), nullptr)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 8 && std::strcmp(argv[1], "estimate") == 0) {
        if (std::strcmp(argv[2], "cents") == 0) return run_estimates(true, argv + 3);
        if (std::strcmp(argv[2], "baseline") == 0) return run_estimates(false, argv + 3);
    }
    if (argc == 5 && std::strcmp(argv[1], "draws") == 0) {
        if (std::strcmp(argv[2], "scalar") == 0) return run_draws(kordo::scalar_draw_kernel(), argv + 3);
        if (std::strcmp(argv[2], "packed") == 0) return run_draws(kordo::packed_draw_kernel(), argv + 3);
    }
    if (argc == 2 && std::strcmp(argv[1], "kernels") == 0) {
        std::printf("%s %s\n", kordo::packed_draw_kernel().name, kordo::draw_kernel().name);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "round") == 0) return print_round2();
    std::fprintf(stderr,
                 "usage: kordo_kernel estimate cents|baseline BASE_UNIT INITIAL_BALANCE GOAL MAX_LOSS ROUNDS < states\n"
                 "       kordo_kernel draws scalar|packed COUNT ROUNDS < states\n"
                 "       kordo_kernel kernels\n"
                 "       kordo_kernel round < values\n");
    return 2;
}
