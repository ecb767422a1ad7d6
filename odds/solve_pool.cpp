/*
 * Solves a list of settings on several threads while the interpreter's lock is released, and
 * returns one outcome per setting in the given order. The threads draw indices from a shared
 * counter and write to separate slots, so the mutex guards only the count of running helpers. A
 * refused setting lets the others go on; a failure, or a signal seen by the calling thread, sets a
 * stop flag that the running solves poll. The calling thread solves too, then waits until the
 * helpers have counted themselves out.
 */
#include "odds/solve_pool.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "odds/unlocked.hpp"

namespace kordo::odds {
namespace {

// An exception leaving a thread's function would end the process, so each becomes a value here.
// bad_alloc must be caught before std::exception, its base.
Outcome outcome_of(const Settings& settings, const Budget& budget, const std::function<bool()>& interrupted) noexcept {
    try {
        return solve(settings, budget, interrupted);
    } catch (const TooLarge& large) {
        Refused refused;
        std::snprintf(refused.why, sizeof refused.why,
                      "these settings make %s %.3g states; the exact solve takes at most %.3g", large.how, large.states,
                      large.budget);
        return refused;
    } catch (const TooWide& wide) {
        Refused refused;
        std::snprintf(
            refused.why, sizeof refused.why,
            "the balances below one high-water mark span %lld steps of %lld cent(s); the exact solve holds at "
            "most %lld",
            static_cast<long long>(wide.span), static_cast<long long>(wide.unit), static_cast<long long>(wide.widest));
        return refused;
    } catch (const InvalidStart& invalid) {  // refused before the solve: never a crash here either
        Failed failed{Failed::error};
        std::snprintf(failed.what, sizeof failed.what, "%s", invalid.why.c_str());
        return failed;
    } catch (const Interrupted&) {
        return Failed{};
    } catch (const std::bad_alloc&) {
        return Failed{Failed::no_memory};
    } catch (const std::exception& error) {
        Failed failed{Failed::error};
        std::snprintf(failed.what, sizeof failed.what, "%s", error.what());
        return failed;
    }
}

// The settings handed out in order to the threads that solve them; the calling one waits for the
// others without the lock once it has no more to take.
class Pool {
public:
    Pool(const std::vector<Settings>& settings, const Budget& budget)
        : settings_(settings), budget_(budget), outcomes_(settings.size()) {}

    // `threads` includes the calling one and must be at least 1, or the subtraction wraps round;
    // solve_all clamps it.
    std::vector<Outcome> run(std::size_t threads) && {
        {
            Unlocked unlocked;
            std::vector<std::jthread> helpers;  // joined before the lock is taken back
            start(helpers, threads - 1);
            // Only this thread looks at signals. stop() returns true, so seeing one both ends its
            // own solve and sets the flag for the helpers.
            work([&] { return stopped() || (unlocked.signal_raised() && stop()); });
            wait_for_helpers(unlocked);
        }
        return std::move(outcomes_);
    }

private:
    bool stopped() const { return stop_.load(std::memory_order_relaxed); }
    bool stop() {
        stop_.store(true, std::memory_order_relaxed);
        return true;
    }

    void work(const std::function<bool()>& interrupted) {
        // With 3 settings and 2 threads, indices 0 to 2 are solved, and 3 and 4 just end the
        // loops. After a stop, slots not yet taken keep their default outcome.
        for (std::size_t i = 0; !stopped() && (i = next_++) < settings_.size();) {
            outcomes_[i] = outcome_of(settings_[i], budget_, interrupted);
            if (std::holds_alternative<Failed>(outcomes_[i])) stop();
        }
    }

    // As many as the process gives, up to `count`: those it refuses leave more to the others.
    void start(std::vector<std::jthread>& helpers, std::size_t count) {
        // A thread that cannot be created throws before running_ is raised, so the count holds
        // only helpers that will lower it.
        try {
            helpers.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                std::lock_guard lock(mutex_);
                helpers.emplace_back([this] { help(); });
                ++running_;  // under the lock, so the helper's own count comes after
            }
        } catch (const std::exception&) {
        }
    }

    void help() {
        work([this] { return stopped(); });
        std::lock_guard lock(mutex_);
        --running_;
        done_.notify_all();
    }

    void wait_for_helpers(Unlocked& unlocked) {
        std::unique_lock lock(mutex_);
        while (running_ > 0) {
            // Once stopped, a further signal has nothing left to stop, so the wait needs no timed
            // looks.
            if (!unlocked.handles_signals() || stopped()) {
                done_.wait(lock);
                continue;
            }
            done_.wait_until(lock, unlocked.next_look());
            if (running_ == 0) break;
            // Released during the look so that a finishing helper can lower running_; the loop's
            // condition then sees it.
            lock.unlock();
            if (unlocked.signal_raised()) stop();
            lock.lock();
        }
    }

    const std::vector<Settings>& settings_;
    const Budget& budget_;
    std::vector<Outcome> outcomes_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable done_;
    std::size_t running_ = 0;
};

}  // namespace

std::vector<Outcome> solve_all(const std::vector<Settings>& settings, const Budget& budget, std::size_t threads) {
    // Must precede the clamp, whose upper bound would be 0, below its lower bound of 1. With 3
    // settings, 8 threads become 3: the caller and two helpers.
    if (settings.empty()) return {};
    return Pool(settings, budget).run(std::clamp<std::size_t>(threads, 1, settings.size()));
}

std::size_t available_cpus() {
#if defined(__linux__)
    // Counts the processors this thread may run on: pinned to 2 of 16, it gets 2. If the call
    // fails, the general count below serves.
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return static_cast<std::size_t>(std::max(1, CPU_COUNT(&cpus)));
#endif
    // hardware_concurrency returns 0 where the count is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace kordo::odds
