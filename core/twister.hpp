// The interpreter's random generator, free of the interpreter: MT19937 as the random module runs
// it, drawing random.randint(0, 36) a stretch of outputs ahead, on a kernel chosen at run time.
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

// Where the numbers of a block's outputs are drawn ahead: room for every output of a block, and for
// a vector kernel's whole stores past the last number kept.
struct DrawBuffer {
    alignas(64) std::array<std::uint8_t, TwisterState::N + 32> numbers;
    // before each eight outputs, how many numbers the stretch kept: to find the index again
    std::array<std::uint16_t, TwisterState::N / 8> counts;
};

// The kernel that makes the words anew and keeps the numbers below 37, chosen at run time from what
// the CPU has (core/draws.cpp): each gives exactly the numbers of `temper` and `twist` above.
struct DrawKernel {
    const char* name;
    void (*twist)(std::array<std::uint32_t, TwisterState::N>& words);
    // The top six bits of each of the tempered words[0, count) that are below 37, in order, into
    // `kept` (which takes `count` bytes); how many. And for each j < count / 8, how many were kept
    // from the words before words[8 j], into counts[j].
    std::size_t (*keep)(const std::uint32_t* words, std::size_t count, std::uint8_t* kept, std::uint16_t* counts);
};

// The packed kernel where the CPU has one and KORDO_DRAWS (read once) is not "scalar"; else the
// scalar kernel.
const DrawKernel& draw_kernel();
const DrawKernel& scalar_draw_kernel();
// The best kernel the CPU has, whatever the environment says: the scalar one where it has none.
const DrawKernel& packed_draw_kernel();

// A stretch of a block's outputs drawn ahead: from `from` to `to`, `count` numbers kept.
struct DrawnChunk {
    std::size_t from, to, count;
};

// Draws ahead from output `from` of the block (N: the words are to be made anew first) at most
// `length` outputs, and on until one is kept, into `kept`: never past the end of a block, so that
// the words stay as the interpreter holds them until a number of the next block is drawn.
DrawnChunk draw_chunk(const DrawKernel& kernel, TwisterState& state, std::size_t from, std::size_t length,
                      DrawBuffer& buffer);

// The index after the `drawn`-th number (drawn >= 1) of the stretch `chunk` drawn into `buffer`.
std::size_t index_after(const TwisterState& state, const DrawnChunk& chunk, const DrawBuffer& buffer,
                        std::size_t drawn);

class Twister {
public:
    // Draws from `state`, which it keeps as the interpreter's generator would be after the same
    // draws: the words made anew where they are, the index brought up to date by `sync`. The
    // numbers are drawn ahead into `buffer`, which a copy of the twister shares.
    Twister(TwisterState& state, DrawBuffer& buffer, const DrawKernel& kernel = draw_kernel())
        : state_(state), kernel_(&kernel), buffer_(&buffer), numbers_(buffer.numbers.data()) {
        restart();
    }

    // After `state` was set from outside. Its index is 0 to 624, as the interpreter's generator
    // keeps it (624: the words are to be made anew before the next output).
    void restart() {
        KORDO_EXPECTS(state_.index >= 0 && state_.index <= static_cast<int>(N));
        scanned_ = static_cast<std::size_t>(state_.index);
        next_ = end_ = numbers_;
        length_ = first_chunk;
    }

    // random.randint(0, 36): randrange(0, 37) -> _randbelow(37), which takes the top 6 bits
    // (37 .bit_length()) of one output until they are below 37. The numbers are drawn ahead, a
    // stretch of outputs at a time, so that a draw is a read and the rejections cost no
    // unpredictable branch.
    int randint_0_36() {
        if (next_ == end_) [[unlikely]]
            refill();
        return *next_++;
    }

    // The numbers drawn ahead and not taken yet, which a loop may read in place of as many draws,
    // then `pass`: none where the next draw refills.
    const std::uint8_t* ahead() const { return next_; }
    std::size_t left_ahead() const { return static_cast<std::size_t>(end_ - next_); }
    void pass(std::size_t count) {
        KORDO_EXPECTS(count <= left_ahead());
        next_ += count;
    }

    // The state with the index after the last number drawn: the outputs after it are not taken
    // yet, rejected or not. Found again from the words, since it is asked rarely.
    const TwisterState& sync() {
        if (next_ != numbers_) {
            state_.index =
                static_cast<int>(index_after(state_, chunk_, *buffer_, static_cast<std::size_t>(next_ - numbers_)));
        }
        return state_;
    }

private:
    static constexpr std::size_t N = TwisterState::N;
    // A short first stretch for a single session of a few draws, then the rest of each block.
    static constexpr std::size_t first_chunk = 32, chunk = N;

    // Out of line and handed no pointer to the twister, so that a twister held in a loop's local
    // keeps its positions in registers.
    void refill() {
        chunk_ = draw_chunk(*kernel_, state_, scanned_, length_, *buffer_);
        scanned_ = chunk_.to;
        next_ = numbers_;
        end_ = numbers_ + chunk_.count;
        length_ = chunk;
    }

    TwisterState& state_;
    const DrawKernel* kernel_;
    DrawBuffer* buffer_;
    const std::uint8_t* numbers_;
    const std::uint8_t* next_;
    const std::uint8_t* end_;
    DrawnChunk chunk_{};   // the stretch the numbers were drawn from
    std::size_t scanned_;  // the outputs before this index are drawn ahead or taken
    std::size_t length_;   // of the next stretch
};

}  // namespace kordo
