#include "strategy/betting/estimate.hpp"

#include "strategy/betting/object_rules.hpp"
#include "strategy/betting/simulator.hpp"
#include "strategy/host/host.hpp"
#include "strategy/kordo_state.hpp"
#include "strategy/native/sessions.hpp"

namespace kordo {
namespace {

void print_line(const Namespace& ns, const char* line, Where where = Where::current()) {
    ns.function<"print">(where)(text(line, where));
}

// The estimate without its announcement: the share of 1000 sessions that answered "yes".
Ref quiet_estimate(const Namespace& ns, Obj base_unit, Obj initial_balance, Obj goal, Obj max_loss) {
    Ref result = integer(0);
    Ref repetition = integer(1000);
    Ref yes = text("yes");
    const Settings settings{base_unit, initial_balance, goal, max_loss};
    const Where simulator_call = Where::current();  // the statement of every session, native or not
    // for i in range(repetition): only the count of the built-in's range is used
    long left = static_cast<long>(length(call(kordo_state(ns).range, repetition)));
    while (left > 0) {
        // as many sessions at once as the native path may run
        Played native = estimate_natively(ns, settings, left, finish_on_objects, simulator_call);
        if (native.sessions > 0) {
            result = inplace_add(result, integer(native.reached));
            left -= native.sessions;
            continue;
        }
        Ref simulator = ns.global<"Kordo_Simulator">(simulator_call);
        Ref answer = call_with(simulator_call, simulator, base_unit, initial_balance, goal, max_loss);
        Ref reached = check(PyObject_RichCompare(answer.get(), yes.get(), Py_EQ));  // answer == "yes"
        result = inplace_add(result, reached);
        --left;
    }
    return round2(ns, truediv(mul(result, integer(100)), repetition));  // round(result * 100 / repetition, 2)
}

// Not above a limit, and a base unit the simulator plays: one it refuses scores nothing.
bool eligible(Obj base_unit, Obj initial_balance, Obj goal, Obj max_loss) {
    return le(base_unit, goal) && le(base_unit, initial_balance) && le(base_unit, max_loss) && !unplayable(base_unit);
}

}  // namespace

Ref Kordo_Percentage(const Namespace& ns, Obj base_unit, Obj initial_balance, Obj goal, Obj max_loss) {
    print_line(ns, "Please wait while calculating the probability ...");
    return quiet_estimate(ns, base_unit, initial_balance, goal, max_loss);
}

Ref Kordo_Optimal_Base_Unit(const Namespace& ns, Obj casino, Obj table, Obj currency, Obj initial_balance, Obj goal,
                            Obj max_loss) {
    print_line(ns, "Please wait while calculating the optimal base unit ...");
    Ref percentages = new_list();
    Ref base_units = host::get_base_units(ns)(casino, table, currency);
    Ref candidates = iterate(base_units);
    while (Ref base_unit = next(candidates)) {
        if (eligible(base_unit, initial_balance, goal, max_loss)) {
            append(percentages, quiet_estimate(ns, base_unit, initial_balance, goal, max_loss));
        } else {
            append(percentages, floating(0.0));
        }
    }
    Ref max_percentage = call(kordo_state(ns).max, percentages);
    Ref index = call(attr(percentages, id<"index">()), max_percentage);
    return tuple_of({item(base_units, index), max_percentage});
}

}  // namespace kordo
