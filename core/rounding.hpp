// round(x, 2) on doubles, free of the interpreter.
#pragma once

#include <cmath>

#include "core/contract.hpp"

namespace kordo {

// round(x, 2) as the interpreter rounds a float: the exact binary value to the nearest
// multiple of 0.01, halves to even, then the nearest double to that; the sign of zero
// kept. For |x| < 2**45, so that 100 * x stays below 2**52.
//
//   round2(2.675) == 2.67    2.675 is 2.67499999999999982236431605997495353221893310546875
//                            in binary, below the half
//   round2(0.125) == 0.12    exactly half a cent: to the even cent
//   round2(0.375) == 0.38    likewise
//   round2(-0.001) == -0.0   the sign of zero kept
inline double round2(double x) {
    KORDO_EXPECTS(std::fabs(x) < 0x1p45);
    double p = x * 100.0;  // 100 * x, rounded once
    double shift = std::copysign(0x1p52, p);
    double n = (p + shift) - shift;  // p to the nearest integer, halves to even
    double off = p - n;              // exact
    if (off == 0.5 || off == -0.5) {
        // p fell on a half, so the exact 100 * x lies on the side of its rounding error
        // (a double between two halves cannot round onto one, so nowhere else can p and
        // 100 * x round apart)
        double error = std::fma(x, 100.0, -p);
        if (off == 0.5 && error > 0) n += 1;
        if (off == -0.5 && error < 0) n -= 1;
    }
    // n and 100 are exact, so one division gives the double nearest to n / 100; it is never
    // a tie, since n / 100 is either exact or has no finite binary expansion
    return std::copysign(n / 100.0, x);
}

}  // namespace kordo
