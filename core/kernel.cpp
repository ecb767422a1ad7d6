#include "core/kernel.hpp"

#include "core/contract.hpp"

namespace kordo {
namespace {

// Has `value` computed before the code that follows. Where a session ends, the level and `below` a
// spin leaves are not needed, and GCC moved their steps below the test of the end, which made the
// spins 3 to 5% slower.
template <class T>
void computed_here(const T& value) {
#if defined(__GNUC__)
    asm volatile("" ::"r"(value));
#else
    static_cast<void>(value);
#endif
}

}  // namespace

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

namespace {

// Apart for each way of taking the sessions' ends, so that each loop has the registers to itself.
template <bool masks>
[[gnu::noinline]] std::size_t spin_ahead_with(const SpinTable& table, const CentsPlan& plan, DrawnAhead ahead,
                                              CentsRun& run) {
    // a local, whose address nothing sees, rather than `run`, which the table's loads might alias
    CentsRun here = run;
    const std::uint8_t* next = ahead.numbers;
    const std::uint8_t* const end = next + ahead.count;
    while (next != end) {
        const bool goes_on = here.session.spin(table.number(*next++, here.session.offset));
        if constexpr (masks) {
            // a longer step from spin to spin, but no mispredicted end every few spins
            end_session_where(static_cast<std::int64_t>(goes_on) - 1, plan, here);
            if (here.sessions_left == 0) [[unlikely]]
                break;
        } else {
            computed_here(here.session.below);
            computed_here(here.session.offset);
            if (!goes_on) [[unlikely]] {
                end_session_where(-1, plan, here);
                if (here.sessions_left == 0) break;
            }
        }
    }
    const auto taken = static_cast<std::size_t>(next - ahead.numbers);
    // the masks pay where a session ends every nine spins or sooner
    here.short_sessions = static_cast<std::size_t>(run.sessions_left - here.sessions_left) * 9 >= taken;
    run = here;
    return taken;
}

}  // namespace

std::size_t spin_ahead(const SpinTable& table, const CentsPlan& plan, DrawnAhead ahead, CentsRun& run) {
    return run.short_sessions ? spin_ahead_with<true>(table, plan, ahead, run)
                              : spin_ahead_with<false>(table, plan, ahead, run);
}

}  // namespace kordo
