// The interpreter's random generator, free of the interpreter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kordo {

// MT19937 as the interpreter's random module runs it: 624 words and the index of the next.
struct MersenneTwister {
    static constexpr std::size_t N = 624;
    static constexpr std::size_t M = 397;

    std::array<std::uint32_t, N> state;
    int index;  // an int, as the interpreter keeps it

    std::uint32_t next() {
        if (index >= static_cast<int>(N)) twist();
        std::uint32_t y = state[static_cast<std::size_t>(index++)];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    }

    // random.randint(0, 36): randrange(0, 37) -> _randbelow(37), which draws
    // getrandbits(37 .bit_length() = 6), the top 6 bits of one output, until it is below 37.
    int randint_0_36() {
        for (;;) {
            std::uint32_t r = next() >> 26;
            if (r < 37) return static_cast<int>(r);
        }
    }

private:
    static std::uint32_t mix(std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
        std::uint32_t y = (upper & 0x80000000u) | (lower & 0x7fffffffu);
        return far ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
    }

    void twist() {
        // the words past the end of the block are those already made anew
        std::size_t k = 0;
        for (; k < N - M; ++k) state[k] = mix(state[k], state[k + 1], state[k + M]);
        for (; k < N - 1; ++k) state[k] = mix(state[k], state[k + 1], state[k + M - N]);
        state[N - 1] = mix(state[N - 1], state[0], state[M - 1]);
        index = 0;
    }
};

}  // namespace kordo
