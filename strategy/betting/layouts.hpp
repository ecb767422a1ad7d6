// The two bet layouts as the interpreter's lists.
#pragma once

#include "betting/positions.hpp"
#include "frame/object.hpp"

namespace kordo {

// A layout's four lists as new Python lists of ints.
struct LayoutLists {
    Ref corners;
    Ref winning_corners;
    Ref streets;
    Ref winning_streets;
};

Ref int_list(const int* values, int n, Where where = Where::current());
template <int W>
Ref nested_list(const int (&rows)[5][W], Where where = Where::current());

// Built in the order corners, winning corners, streets, winning streets.
LayoutLists layout_lists(const Layout& layout, Where where = Where::current());

}  // namespace kordo
