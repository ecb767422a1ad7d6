/*
 * Builds the Python lists of one layout from its C tables, row by row for the winning numbers.
 * Flat and nested lists share int_list, which takes a pointer and a length, so rows of four and of
 * three go through the same code.
 */
#include "betting/layouts.hpp"

namespace kordo {

Ref int_list(const int* values, int n, Where where) {
    Ref list = check(PyList_New(n), where);
    for (int i = 0; i < n; ++i) PyList_SET_ITEM(list.get(), i, integer(values[i], where).release());
    return list;
}

template <int W>
Ref nested_list(const int (&rows)[5][W], Where where) {
    Ref list = check(PyList_New(5), where);
    for (int i = 0; i < 5; ++i) PyList_SET_ITEM(list.get(), i, int_list(rows[i], W, where).release());
    return list;
}

LayoutLists layout_lists(const Layout& layout, Where where) {
    LayoutLists lists;
    lists.corners = int_list(layout.corners, 5, where);
    lists.winning_corners = nested_list(layout.winning_corners, where);
    lists.streets = int_list(layout.streets, 5, where);
    lists.winning_streets = nested_list(layout.winning_streets, where);
    return lists;
}

// The template's body is in this file only, so the two row widths, four for corners and three for
// streets, are instantiated here for other files to link against.
template Ref nested_list<4>(const int (&)[5][4], Where);
template Ref nested_list<3>(const int (&)[5][3], Where);

}  // namespace kordo
