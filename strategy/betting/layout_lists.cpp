#include "betting/layout_lists.hpp"

namespace kordo {
namespace {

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

void bind_corners(LayoutLists& lists, const Layout& layout, Where where) {
    lists.corners = int_list(layout.corners, 5, where);
    lists.winning_corners = nested_list(layout.winning_corners, where);
}

void bind_streets(LayoutLists& lists, const Layout& layout, Where where) {
    lists.streets = int_list(layout.streets, 5, where);
    lists.winning_streets = nested_list(layout.winning_streets, where);
}

}  // namespace

LayoutLists layout_lists(const Layout& layout, Where where) {
    LayoutLists lists;
    bind_corners(lists, layout, where);
    bind_streets(lists, layout, where);
    return lists;
}

std::array<LayoutLists, 2> both_layout_lists(Where where) {
    std::array<LayoutLists, 2> lists;
    bind_corners(lists[0], layout_1, where);
    bind_corners(lists[1], layout_2, where);
    bind_streets(lists[0], layout_1, where);
    bind_streets(lists[1], layout_2, where);
    return lists;
}

}  // namespace kordo
