// The two bet layouts of five positions as plain numbers, free of the interpreter, so
// that the native kernel reads the same table as the object path.
#pragma once

namespace kordo {

struct Layout {
    int corners[5];             // corner identifiers: the lowest of its numbers
    int winning_corners[5][4];  // n, n + 1, n + 3, n + 4
    int streets[5];             // street ordinals 1 to 12
    int winning_streets[5][3];  // 3s - 2, 3s - 1, 3s
};

// Layout 1 runs up the table from the low numbers, layout 2 down from the high ones.
inline constexpr Layout layout_1{
    {1, 8, 13, 20, 25},
    {{1, 2, 4, 5}, {8, 9, 11, 12}, {13, 14, 16, 17}, {20, 21, 23, 24}, {25, 26, 28, 29}},
    {2, 4, 6, 8, 10},
    {{4, 5, 6}, {10, 11, 12}, {16, 17, 18}, {22, 23, 24}, {28, 29, 30}},
};

inline constexpr Layout layout_2{
    {31, 26, 19, 14, 7},
    {{31, 32, 34, 35}, {26, 27, 29, 30}, {19, 20, 22, 23}, {14, 15, 17, 18}, {7, 8, 10, 11}},
    {12, 10, 8, 6, 4},
    {{34, 35, 36}, {28, 29, 30}, {22, 23, 24}, {16, 17, 18}, {10, 11, 12}},
};

}  // namespace kordo
