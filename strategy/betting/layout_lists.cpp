/*
 * Copies a Layout's plain int tables into new Python lists: flat ones for the identifiers, lists
 * of lists for the winning numbers. Both entry points go through the same two binding steps and
 * differ in the order they run them, which decides the order in which the lists are created.
 */
#include "strategy/betting/layout_lists.hpp"

namespace kordo {
namespace {

template <std::size_t N>
Ref int_list(const int (&values)[N], Where where) {
    Ref list = check(PyList_New(static_cast<Py_ssize_t>(N)), where);
    for (std::size_t i = 0; i < N; ++i) {
        // PyList_SET_ITEM steals the reference, so release() has to give it up; otherwise the item
        // would be dropped twice.
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), integer(values[i], where).release());
    }
    return list;
}

template <std::size_t N, std::size_t W>
Ref nested_list(const int (&rows)[N][W], Where where) {
    Ref list = check(PyList_New(static_cast<Py_ssize_t>(N)), where);
    for (std::size_t i = 0; i < N; ++i) {
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), int_list(rows[i], where).release());
    }
    return list;
}

void bind_corners(LayoutLists& lists, const Layout& layout, Where where) {
    lists.corners = int_list(layout.corners, where);
    lists.winning_corners = nested_list(layout.winning_corners, where);
}

void bind_streets(LayoutLists& lists, const Layout& layout, Where where) {
    lists.streets = int_list(layout.streets, where);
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
    // Both corner steps come before either street step, so two calls of layout_lists would not
    // give this order.
    bind_corners(lists[0], layout_1, where);
    bind_corners(lists[1], layout_2, where);
    bind_streets(lists[0], layout_1, where);
    bind_streets(lists[1], layout_2, where);
    return lists;
}

}  // namespace kordo
