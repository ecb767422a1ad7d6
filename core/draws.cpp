// The twister's kernels: the scalar one, which any compiler builds, and on x86-64 one on AVX2, built
// for that target function by function and taken only where the CPU and the system have it, so that
// one build runs on every x86-64.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "core/twister.hpp"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KORDO_AVX2 1
#define KORDO_TARGET_AVX2 __attribute__((target("avx2,popcnt")))
#include <cpuid.h>
#include <immintrin.h>
#elif defined(_M_X64) && defined(_MSC_VER)
#define KORDO_AVX2 1
#define KORDO_TARGET_AVX2
#include <immintrin.h>
#include <intrin.h>
#else
#define KORDO_AVX2 0
#endif

namespace kordo {
namespace {

constexpr std::size_t N = TwisterState::N;

// Tempered apart from the keeping, so that the compiler can do many at once.
std::size_t keep_scalar(const std::uint32_t* words, std::size_t count, std::uint8_t* kept, std::uint16_t* counts) {
    std::array<std::uint8_t, N> tops;
    for (std::size_t i = 0; i < count; ++i) tops[i] = static_cast<std::uint8_t>(temper(words[i]) >> 26);
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 8 == 0 && i + 8 <= count) counts[i / 8] = static_cast<std::uint16_t>(n);
        kept[n] = tops[i];
        n += tops[i] < 37 ? 1u : 0u;
    }
    return n;
}

constexpr DrawKernel scalar_kernel{"scalar", twist, keep_scalar};

#if KORDO_AVX2

// For each mask of the words kept among eight, the places of those kept, in order: the bytes that
// a shuffle moves to the front.
constexpr auto left_packs = [] {
    std::array<std::array<std::uint8_t, 8>, 256> packs{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned n = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if ((mask >> i) & 1u) packs[mask][n++] = static_cast<std::uint8_t>(i);
        }
    }
    return packs;
}();

KORDO_TARGET_AVX2 std::size_t keep_avx2(const std::uint32_t* words, std::size_t count, std::uint8_t* kept,
                                        std::uint16_t* counts) {
    const __m256i b = _mm256_set1_epi32(static_cast<int>(0x9d2c5680u));
    const __m256i c = _mm256_set1_epi32(static_cast<int>(0xefc60000u));
    const __m256i below = _mm256_set1_epi32(37);
    // the low byte of each word to the front of its half, then the two halves' fronts together
    const __m256i fronts = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                            0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i together = _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1);
    std::size_t n = 0, i = 0;
    for (; i + 8 <= count; i += 8) {
        counts[i / 8] = static_cast<std::uint16_t>(n);
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i));
        y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
        y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 7), b));
        y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 15), c));
        // temper's last step, y ^= y >> 18, leaves the top six bits as they are
        const __m256i top = _mm256_srli_epi32(y, 26);
        const auto mask =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(below, top))));
        const __m256i eight = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(top, fronts), together);
        const __m128i pack = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(left_packs[mask].data()));
        const __m128i packed = _mm_shuffle_epi8(_mm256_castsi256_si128(eight), pack);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(kept + n), packed);
        n += static_cast<std::size_t>(std::popcount(mask));
    }
    // the rest here rather than in keep_scalar: a call with the vector registers' upper halves in use
    // would run its SSE code at a penalty
    for (; i < count; ++i) {
        const auto top = static_cast<std::uint8_t>(temper(words[i]) >> 26);
        kept[n] = top;
        n += top < 37 ? 1u : 0u;
    }
    return n;
}

// y = (upper & 0x80000000) | (lower & 0x7fffffff); far ^ (y >> 1) ^ (y odd ? 0x9908b0df : 0)
KORDO_TARGET_AVX2 inline __m256i mix_avx2(const std::uint32_t* words, std::size_t k, std::size_t far) {
    const __m256i upper = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + k));
    const __m256i lower = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + k + 1));
    const __m256i farther = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + far));
    const __m256i y = _mm256_or_si256(_mm256_and_si256(upper, _mm256_set1_epi32(static_cast<int>(0x80000000u))),
                                      _mm256_and_si256(lower, _mm256_set1_epi32(0x7fffffff)));
    const __m256i odd = _mm256_srai_epi32(_mm256_slli_epi32(y, 31), 31);
    const __m256i matrix = _mm256_and_si256(odd, _mm256_set1_epi32(static_cast<int>(0x9908b0dfu)));
    return _mm256_xor_si256(_mm256_xor_si256(farther, _mm256_srli_epi32(y, 1)), matrix);
}

inline std::uint32_t mix_one(const std::uint32_t* words, std::size_t k, std::size_t lower, std::size_t far) {
    const std::uint32_t y = (words[k] & 0x80000000u) | (words[lower] & 0x7fffffffu);
    return words[far] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
}

// Eight words at a time: the first N - M from words not yet made anew, the rest from words at least
// N - M behind, made anew already.
KORDO_TARGET_AVX2 void twist_avx2(std::array<std::uint32_t, N>& block) {
    std::uint32_t* words = block.data();
    constexpr std::size_t M = 397;
    std::size_t k = 0;
    for (; k + 8 <= N - M; k += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + k), mix_avx2(words, k, k + M));
    for (; k < N - M; ++k) words[k] = mix_one(words, k, k + 1, k + M);
    for (; k + 8 <= N - 1; k += 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + k), mix_avx2(words, k, k + M - N));
    }
    for (; k < N - 1; ++k) words[k] = mix_one(words, k, k + 1, k + M - N);
    words[N - 1] = mix_one(words, N - 1, 0, M - 1);
}

constexpr DrawKernel avx2_kernel{"avx2", twist_avx2, keep_avx2};

// AVX2 and POPCNT on the CPU, and the system saving the vector registers across switches.
bool cpu_has_avx2() {
#if defined(_MSC_VER) && !defined(__clang__)
    int regs[4];
    __cpuid(regs, 0);
    if (regs[0] < 7) return false;
    __cpuid(regs, 1);
    const auto ecx = static_cast<unsigned>(regs[2]);
    if ((ecx & (1u << 27 | 1u << 28 | 1u << 23)) != (1u << 27 | 1u << 28 | 1u << 23)) return false;
    if ((_xgetbv(0) & 6u) != 6u) return false;
    __cpuidex(regs, 7, 0);
    return (static_cast<unsigned>(regs[1]) >> 5) & 1u;
#else
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid(1, a, b, c, d);
    // OSXSAVE, AVX, POPCNT
    if ((c & (1u << 27 | 1u << 28 | 1u << 23)) != (1u << 27 | 1u << 28 | 1u << 23)) return false;
    unsigned saved = 0, high = 0;
    __asm__("xgetbv" : "=a"(saved), "=d"(high) : "c"(0));
    if ((saved & 6u) != 6u) return false;  // the XMM and YMM state
    __cpuid_count(7, 0, a, b, c, d);
    return (b >> 5) & 1u;
#endif
}

#endif

const DrawKernel& best_kernel() {
#if KORDO_AVX2
    static const bool avx2 = cpu_has_avx2();
    if (avx2) return avx2_kernel;
#endif
    return scalar_kernel;
}

}  // namespace

const DrawKernel& scalar_draw_kernel() { return scalar_kernel; }
const DrawKernel& packed_draw_kernel() { return best_kernel(); }

const DrawKernel& draw_kernel() {
    static const DrawKernel* const chosen = [] {
        const char* draws = std::getenv("KORDO_DRAWS");
        return draws && std::strcmp(draws, "scalar") == 0 ? &scalar_kernel : &best_kernel();
    }();
    return *chosen;
}

DrawnChunk draw_chunk(const DrawKernel& kernel, TwisterState& state, std::size_t from, std::size_t length,
                      DrawBuffer& buffer) {
    for (;;) {
        if (from == N) {
            kernel.twist(state.words);
            from = 0;
        }
        const std::size_t to = std::min(from + length, N);
        const std::size_t count =
            kernel.keep(state.words.data() + from, to - from, buffer.numbers.data(), buffer.counts.data());
        if (count > 0) return {from, to, count};
        from = to;
    }
}

// From the last eight outputs before the number, one at a time, with no branch on a rejection.
std::size_t index_after(const TwisterState& state, const DrawnChunk& chunk, const DrawBuffer& buffer,
                        std::size_t drawn) {
    KORDO_EXPECTS(drawn >= 1 && drawn <= chunk.count);
    const std::size_t groups = (chunk.to - chunk.from) / 8;
    std::size_t group = 0;
    while (group + 1 < groups && buffer.counts[group + 1] < drawn) ++group;
    drawn -= group < groups ? buffer.counts[group] : 0u;
    for (std::size_t i = chunk.from + 8 * group;; ++i) {
        KORDO_EXPECTS(i < chunk.to);
        drawn -= (temper(state.words[i]) >> 26) < 37 ? 1u : 0u;
        if (drawn == 0) return i + 1;
    }
}

}  // namespace kordo
