"""The native path against the object path and against the native kernel alone.

Run with `make bench` (or `.venv/bin/python bench/bench_native.py` after `make install`).
It builds the kernel alone (CMake option KORDO_BENCH, the executable kordo_kernel, in
build/kernel), checks the kernel's round(x, 2) against the built-in on doubles where it is
easy to get wrong, then prints one table for the three workloads:

- one Kordo_Percentage on each path and their ratio (the object path: the mean over the
  first few starting states; the native path: the best of several rounds over all of them);
- ns per spin over the same sessions of the native path, of the kernel before whole cents
  (doubles, one tempered output a draw) as the baseline, and of the cents kernel alone, drawing on
  the scalar kernel (KORDO_DRAWS=scalar) and on the packed one the CPU has;
- the generator alone, randint(0, 36) only, ns per draw on the scalar and on the packed kernel,
  measured in the same rounds;
- one Kordo_Simulator on each path (the mean over a run of consecutive calls);

and then the CPU's features and the packed kernel chosen, and for each workload the native spin
against its target, and the native path per kernel (cents and double), W1's against its target:
met, or missed by how much.
"""

import contextlib
import gc
import io
import math
import os
import random
import subprocess
import sys
import time
from pathlib import Path

from kordo_tabletop.stand_ins import ObjectRandom, import_kordo

from bench_build import built

WORKLOADS = {
    "W1": (1, 100, 10, 50),
    "W2": (0.1, 100.0, 20.0, 50.0),
    "W3": (0.05, 500, 100, 250),
}
SEEDS = range(40)  # the generator's starting states, the same on every path
OBJECT_SEEDS = 4  # the object path is slow: the first few only
ROUNDS = 7  # the native path and the kernel run every state once a round; the best round counts
SIMULATOR_CALLS = 300
# The native spin in ns, at most; and W1's whole estimate per estimate of the cents kernel alone,
# whose sessions end after a few spins, so that the call's own cost shows.
SPIN_NS = {"W1": 5.0, "W2": 3.5, "W3": 3.5}
W1_CALL_PER_KERNEL = 1.10
# The CPU features that the packed kernels are chosen by, as /proc/cpuinfo names them.
FEATURES = ("sse4_2", "popcnt", "avx", "avx2", "bmi2", "avx512f", "avx512bw", "avx512_vbmi2")


def rounding_cases(count):
    """Half cents below 5000, exact binary halves of a cent (0.125), random doubles of every
    magnitude below 2**45 and random half cents up there; each with its neighbours, negated."""
    rng = random.Random(20240611)
    centres = [(2 * rng.randrange(10**6) + 1) / 200 for _ in range(count)]
    centres += [(2 * rng.randrange(4 * 10**6) + 1) / 8 for _ in range(count)]
    centres += [rng.uniform(1, 2) * 2.0 ** rng.randint(-60, 44) for _ in range(count)]
    centres += [(2 * rng.randrange(100 << 44) + 1) / 200 for _ in range(count)]
    cases = []
    for x in centres:
        for y in (x, math.nextafter(x, 0), math.nextafter(x, math.inf)):
            cases += [y, -y]
    return cases


def check_round2(kernel, count=50_000):
    cases = rounding_cases(count)
    words = "\n".join(x.hex() for x in cases)
    done = subprocess.run([kernel, "round"], input=words, text=True, capture_output=True, check=True)
    wrong = [(x, got) for x, got in zip(cases, done.stdout.split()) if float.fromhex(got).hex() != round(x, 2).hex()]
    print(f"round(x, 2) of the kernel against the built-in: {len(cases)} doubles, {len(wrong)} different")
    if wrong:
        sys.exit(f"first: {wrong[0][0]!r} gives {float.fromhex(wrong[0][1])!r}, not {round(wrong[0][0], 2)!r}")


@contextlib.contextmanager
def on_path(Kordo, native):
    Kordo.random = random if native else ObjectRandom()
    gc.disable()
    try:
        with contextlib.redirect_stdout(io.StringIO()):
            yield
    finally:
        gc.enable()
        Kordo.random = random


def timed(call):
    start = time.perf_counter_ns()
    result = call()
    return time.perf_counter_ns() - start, result


def native_round(Kordo, settings, states):
    """The time of one estimate from each state in turn, and the percentages."""
    took = 0
    percentages = []
    with on_path(Kordo, native=True):
        for state in states:
            random.setstate(state)
            ns, percentage = timed(lambda: Kordo.Kordo_Percentage(*settings))
            took += ns
            percentages.append(percentage)
    return took, percentages


def object_estimate(Kordo, settings, state):
    random.setstate(state)
    with on_path(Kordo, native=False):
        return timed(lambda: Kordo.Kordo_Percentage(*settings))


def simulator_time(Kordo, settings, native):
    random.seed(2024)
    with on_path(Kordo, native):
        took, _ = timed(lambda: [Kordo.Kordo_Simulator(*settings) for _ in range(SIMULATOR_CALLS)])
    return took / SIMULATOR_CALLS


def state_words(states):
    return "\n".join(" ".join(map(str, state[1])) for state in states)


def kernel_round(kernel, policy, settings, states, draws=""):
    """The kernel alone from the same states: the percentages, the spins, the best of two
    rounds' time."""
    command = [kernel, "estimate", policy, *map(str, settings), "2"]
    done = subprocess.run(command, input=state_words(states), text=True, capture_output=True, check=True,
                          env={**os.environ, "KORDO_DRAWS": draws})
    lines = done.stdout.splitlines()
    runs = [tuple(map(int, line.split())) for line in lines[:-1]]
    return [round(reached * 100 / 1000, 2) for reached, _ in runs], sum(spins for _, spins in runs), float(lines[-1])


def generator_ns(kernel, states, which, draws=100_000):
    """The generator alone: randint(0, 36) from each state on the scalar or the packed kernel, ns per
    draw, the best of three rounds; and a sum of the numbers, the same on both."""
    done = subprocess.run([kernel, "draws", which, str(draws), "3"], input=state_words(states), text=True,
                          capture_output=True, check=True)
    took, total = done.stdout.split()
    return float(took) / (draws * len(states)), int(total)


def features(kernel):
    """The CPU's model and the features of FEATURES it has (where /proc/cpuinfo tells), and the
    packed kernel chosen."""
    model, flags = "a CPU", set()
    with contextlib.suppress(OSError):
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            key, _, value = line.partition(":")
            if key.strip() == "model name":
                model = value.strip()
            elif key.strip() == "flags":
                flags = set(value.split())
                break
    packed, chosen = subprocess.run([kernel, "kernels"], text=True, capture_output=True, check=True).stdout.split()
    has = ", ".join(f"{name} {'yes' if name in flags else 'no'}" for name in FEATURES) if flags else "features unknown"
    return f"{model}: {has}; packed draws on {packed}, the module draws on {chosen}"


def measure(Kordo, kernel, settings):
    states = []
    for seed in SEEDS:
        random.seed(seed)
        states.append(random.getstate())
    # interleaved, since the machine's own speed drifts
    native_ns = cents_ns = scalar_cents_ns = baseline_ns = draw_ns = scalar_draw_ns = math.inf
    for _ in range(ROUNDS):
        took, total = generator_ns(kernel, states, "packed")
        draw_ns = min(draw_ns, took)
        took, scalar_total = generator_ns(kernel, states, "scalar")
        scalar_draw_ns = min(scalar_draw_ns, took)
        assert total == scalar_total
        percentages, spins, took = kernel_round(kernel, "cents", settings, states)
        cents_ns = min(cents_ns, took)
        scalar, scalar_spins, took = kernel_round(kernel, "cents", settings, states, draws="scalar")
        scalar_cents_ns = min(scalar_cents_ns, took)
        assert (scalar, scalar_spins) == (percentages, spins)
        baseline, baseline_spins, took = kernel_round(kernel, "baseline", settings, states)
        baseline_ns = min(baseline_ns, took)
        assert (baseline, baseline_spins) == (percentages, spins)
        took, got = native_round(Kordo, settings, states)
        native_ns = min(native_ns, took)
        assert got == percentages
    objects = [object_estimate(Kordo, settings, state) for state in states[:OBJECT_SEEDS]]
    assert [percentage for _, percentage in objects] == percentages[:OBJECT_SEEDS]
    return {
        "object estimate": sum(took for took, _ in objects) / len(objects),
        "native estimate": native_ns / len(states),
        "native ns/spin": native_ns / spins,
        "baseline ns/spin": baseline_ns / spins,
        "cents ns/spin": cents_ns / spins,
        "scalar cents ns/spin": scalar_cents_ns / spins,
        "generator ns/draw": draw_ns,
        "scalar generator ns/draw": scalar_draw_ns,
        "object simulator": simulator_time(Kordo, settings, native=False),
        "native simulator": simulator_time(Kordo, settings, native=True),
    }


def duration(ns):
    return f"{ns / 1e6:.2f} ms" if ns >= 1e6 else f"{ns / 1e3:.1f} µs"


def verdict(value, target):
    if value <= target:
        return f"{value:.2f} (target {target:.2f}: met)"
    return f"{value:.2f} (target {target:.2f}: missed by {value - target:.2f}, {value / target - 1:.0%})"


def main():
    if hasattr(os, "sched_setaffinity"):  # one CPU for both, the kernel's process inherits it
        os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    kernel = built("kordo_kernel")
    check_round2(kernel)
    Kordo = import_kordo()
    print(features(kernel))
    print(
        "| workload | Kordo_Percentage, object | native | object / native | native ns/spin "
        "| double kernel (before) ns/spin | cents kernel, scalar draws | cents kernel, packed draws "
        "| native / double | native / cents | scalar draw ns | packed draw ns | scalar / packed "
        "| native spin / packed draw | Kordo_Simulator, object | native | object / native |"
    )
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    targets = []
    for name, settings in WORKLOADS.items():
        m = measure(Kordo, kernel, settings)
        native = m["native ns/spin"]
        print(
            f"| {name} {settings} | {duration(m['object estimate'])} | {duration(m['native estimate'])} "
            f"| {m['object estimate'] / m['native estimate']:.0f}x | {native:.1f} "
            f"| {m['baseline ns/spin']:.1f} | {m['scalar cents ns/spin']:.1f} | {m['cents ns/spin']:.1f} "
            f"| {native / m['baseline ns/spin']:.2f} | {native / m['cents ns/spin']:.2f} "
            f"| {m['scalar generator ns/draw']:.2f} | {m['generator ns/draw']:.2f} "
            f"| {m['scalar generator ns/draw'] / m['generator ns/draw']:.2f} "
            f"| {native / m['generator ns/draw']:.2f} "
            f"| {duration(m['object simulator'])} | {duration(m['native simulator'])} "
            f"| {m['object simulator'] / m['native simulator']:.0f}x |",
            flush=True,
        )
        per_cents = native / m["cents ns/spin"]  # over the same sessions: a whole call per kernel estimate
        targets.append(
            f"{name}: native spin {verdict(native, SPIN_NS[name])} ns; "
            f"native per cents kernel "
            f"{verdict(per_cents, W1_CALL_PER_KERNEL) if name == 'W1' else f'{per_cents:.2f}'}, "
            f"per double kernel {native / m['baseline ns/spin']:.2f}"
        )
    print()
    print("\n".join(targets))


if __name__ == "__main__":
    main()
