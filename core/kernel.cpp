#include "core/kernel.hpp"

#include "core/contract.hpp"

namespace kordo {

NativeSession in_doubles(const CentsPlan& plan, double base_unit, std::int64_t balance, std::int64_t mark, long level) {
    KORDO_EXPECTS(level >= 1 && level <= plan.levels + 1);
    return {base_unit,
            plan.initial_balance,
            plan.goal,
            plan.max_loss,
            money(mark),
            money(balance),
            round2(base_unit * units_at(level_bet_amounts, level)),
            level,
            std::min(level, 5L)};
}

std::size_t spin_ahead(const SpinTable& table, const CentsPlan& plan, DrawnAhead ahead, CentsRun& run) {
    // a local, whose address nothing sees, rather than `run`, which the table's loads might alias
    CentsRun here = run;
    const std::int64_t start = plan.start, goal_line = plan.goal_line;
    const std::uint8_t* next = ahead.numbers;
    const std::uint8_t* const end = next + ahead.count;
    while (next != end) {
        const bool goes_on = here.session.spin(table.number(*next++, here.session.offset));
        end_session_where(static_cast<std::int64_t>(goes_on) - 1, start, goal_line, here);
        if (here.sessions_left == 0) [[unlikely]]
            break;
    }
    const auto taken = static_cast<std::size_t>(next - ahead.numbers);
    // masks pay where a session ends every nine spins or sooner; a short stretch decides nothing
    here.short_sessions = taken < 64 || static_cast<std::size_t>(run.sessions_left - here.sessions_left) * 9 >= taken;
    run = here;
    return taken;
}

}  // namespace kordo
