// Bet placement of the current level, and the stake step.
#include "host/host.hpp"
#include "live/session.hpp"

namespace kordo {

// Levels 1 to 5 add chips on the position the level brings in; from level 2 on the
// repeat control first lays the previous spin's bets again, and levels 3, 4 and 6 on
// double the table where the position stake doubles.
void LiveSession::place_bets() {
    int row = level_row();
    if (row == 0) return;
    if (row >= 2 && press_repeat()) return;
    if (row <= 5) place_chips(row, row == 3 || row == 4 ? Pause::settle : Pause::brief);
    if (row == 3 || row == 4 || row == 6) host::click_at_double(ns)(casino, table, initial_balance, version);
}

// The row of the level table: `level == 1` to `level == 5`, then `level >= 6`; 0 for none.
int LiveSession::level_row() {
    for (int row = 1; row <= 5; ++row) {
        if (eq(level, integer(row))) return row;
    }
    return ge(level, integer(6)) ? 6 : 0;
}

// The repeat control; true when it is the whole placement, since the previous spin
// was won below the high-water mark and its bets stand as they were.
bool LiveSession::press_repeat() {
    host::click_at_repeat(ns)(casino, table, initial_balance, version);
    if (repeat) return true;
    pause(Pause::settle);
    return false;
}

// What a level adds on its new corner and on its new street.
Ref LiveSession::row_amount(int row) {
    switch (row) {
        case 1: return ns.round2(truediv(bet_amount, integer(2)));
        case 2: return ns.round2(truediv(bet_amount, integer(4)));
        case 3: return ns.round2(base_unit);
        case 4: return ns.round2(mul(integer(2), base_unit));
        default: return ns.round2(mul(integer(4), base_unit));
    }
}

// Each chip value is selected once, then laid alternately on the corner and the street that the
// row's level brings in.
void LiveSession::place_chips(int row, Pause pair_pause) {
    const Py_ssize_t k = row - 1;
    unit_counts_dict = host::find_best_combination(ns)(casino, table, currency, row_amount(row), version);
    Ref pairs = iterate(call(attr(unit_counts_dict, id<"items">())));
    while (Ref pair = next(pairs)) {
        auto [chip, chips] = unpack<2>(pair);
        base_unit_1 = std::move(chip);
        count = std::move(chips);
        host::click_at_base_unit(ns)(casino, table, currency, base_unit_1, balance, initial_balance, version);
        Ref clicks = iterate(call(Obj(ns.held().range), count));
        while (Ref each = next(clicks)) {
            click = std::move(each);
            host::click_on_square(ns)(casino, table, item(corners, k));
            host::click_on_triple(ns)(casino, table, item(streets, k));
            pause(pair_pause);
        }
    }
}

void LiveSession::take_stake() {
    balance = inplace_sub(balance, ns.round2(bet_amount));
    balance = ns.round2(balance);
}

}  // namespace kordo
