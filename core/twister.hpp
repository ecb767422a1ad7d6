// The interpreter's random generator, free of the interpreter: MT19937 as the random module runs
// it, drawing random.randint(0, 36) a chunk of outputs at a time.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/contract.hpp"

namespace kordo {

// The generator as the interpreter holds it: 624 words and the index of the next output.
struct TwisterState {
    static constexpr std::size_t N = 624;

    std::array<std::uint32_t, N> words;
    int index;  // an int, as the interpreter keeps it

    friend bool operator==(const TwisterState&, const TwisterState&) = default;
};

// MT19937's two steps: an output tempered from a word, and the 624 words made anew.
inline std::uint32_t temper(std::uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

inline void twist(std::array<std::uint32_t, TwisterState::N>& words) {
    constexpr std::size_t N = TwisterState::N, M = 397;
    auto mix = [](std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
        std::uint32_t y = (upper & 0x80000000u) | (lower & 0x7fffffffu);
        return far ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
    };
    // the words past the end of the block are those already made anew
    std::size_t k = 0;
    for (; k < N - M; ++k) words[k] = mix(words[k], words[k + 1], words[k + M]);
    for (; k < N - 1; ++k) words[k] = mix(words[k], words[k + 1], words[k + M - N]);
    words[N - 1] = mix(words[N - 1], words[0], words[M - 1]);
}

class Twister {
public:
    // Draws from `state`, which it keeps as the interpreter's generator would be after the same
    // draws: the words made anew where they are, the index brought up to date by `sync`.
    explicit Twister(TwisterState& state) : state_(state) { restart(); }

    // After `state` was set from outside. Its index is 0 to 624, as the interpreter's generator
    // keeps it (624: the words are to be made anew before the next output).
    void restart() {
        KORDO_EXPECTS(state_.index >= 0 && state_.index <= static_cast<int>(N));
        scanned_ = static_cast<std::size_t>(state_.index);
        count_ = next_ = 0;
        length_ = first_chunk;
    }

    // random.randint(0, 36): randrange(0, 37) -> _randbelow(37), which takes the top 6 bits
    // (37 .bit_length()) of one output until they are below 37. The outputs are tempered a chunk
    // at a time and those below 37 kept in order, each with the index it leaves behind, so that
    // a draw is a read and the rejections cost no unpredictable branch.
    int randint_0_36() {
        if (next_ == count_) refill();
        return numbers_[next_++];
    }

    // The state with the index after the last number drawn: the outputs after it are not taken
    // yet, rejected or not.
    const TwisterState& sync() {
        if (next_ > 0) state_.index = after_[next_ - 1];
        return state_;
    }

private:
    static constexpr std::size_t N = TwisterState::N;
    // A short first chunk for a single session of a few draws, then long ones, so that a refill is
    // rare in a long run.
    static constexpr std::size_t first_chunk = 32, chunk = 256;

    void refill() {
        std::size_t from = scanned_;
        count_ = 0;
        while (count_ == 0) {
            if (from == N) {
                twist(state_.words);
                from = 0;
            }
            const std::size_t to = std::min(from + length_, N);
            // tempered apart from the keeping, so that the compiler can do many at once
            std::array<std::uint8_t, chunk> tops;
            for (std::size_t i = from; i < to; ++i) tops[i - from] = static_cast<std::uint8_t>(temper(state_.words[i]) >> 26);
            for (std::size_t i = from; i < to; ++i) {
                numbers_[count_] = tops[i - from];
                after_[count_] = static_cast<std::uint16_t>(i + 1);
                count_ += tops[i - from] < 37 ? 1u : 0u;
            }
            from = to;
        }
        scanned_ = from;
        next_ = 0;
        length_ = chunk;
    }

    TwisterState& state_;
    std::size_t scanned_;  // the outputs before this index are in the chunk or drawn
    std::size_t count_;
    std::size_t next_;
    std::size_t length_;  // of the next chunk
    std::array<std::uint8_t, chunk> numbers_{};
    std::array<std::uint16_t, chunk> after_{};
};

}  // namespace kordo
