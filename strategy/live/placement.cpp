// Bet placement of the current level.
#include "strategy/host/host.hpp"
#include "strategy/kordo_state.hpp"
#include "strategy/live/live_session.hpp"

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
        case 1: return round2(ns, truediv(bet_amount, integer(2)));
        case 2: return round2(ns, truediv(bet_amount, integer(4)));
        case 3: return round2(ns, base_unit);
        case 4: return round2(ns, mul(integer(2), base_unit));
        default: return round2(ns, mul(integer(4), base_unit));
    }
}

// Each chip value is selected once, then laid alternately on the corner and the street that the
// row's level brings in.
void LiveSession::place_chips(int row, Pause pair_pause) {
    const Py_ssize_t k = row - 1;
    Ref unit_counts_dict = host::find_best_combination(ns)(casino, table, currency, row_amount(row), version);
    Ref pairs = iterate(call(attr(unit_counts_dict, id<"items">())));
    while (Ref pair = next(pairs)) {
        auto [base_unit_1, count] = unpack<2>(pair);
        host::click_at_base_unit(ns)(casino, table, currency, base_unit_1, balance, initial_balance, version);
        // for click in range(count): corners[k] and streets[k] read afresh at every click
        Ref clicks = iterate(call(Obj(kordo_state(ns).range), count));
        while (next(clicks)) {
            host::click_on_square(ns)(casino, table, item(working->corners, k));
            host::click_on_triple(ns)(casino, table, item(working->streets, k));
            pause(pair_pause);
        }
    }
}

}  // namespace kordo
