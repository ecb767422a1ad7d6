// The bet layouts as the interpreter's lists, built afresh wherever a function binds them.
#pragma once

#include <array>

#include "core/rules.hpp"
#include "frame/object.hpp"

namespace kordo {

// A layout's four lists as new Python lists of ints.
struct LayoutLists {
    Ref corners;
    Ref winning_corners;
    Ref streets;
    Ref winning_streets;
};

// One layout, built in the order corners, winning corners, streets, winning streets.
LayoutLists layout_lists(const Layout& layout, Where where = Where::current());

// Both layouts, built as a live session binds them: the corners of each, then the streets of each.
std::array<LayoutLists, 2> both_layout_lists(Where where = Where::current());

}  // namespace kordo
