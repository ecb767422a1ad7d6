"""Leak hunting as the interpreter's own test runner does it: warm up, then several runs, and a
leak only when every run grows. One noisy run proves nothing; growth in all of them does."""

import gc
import sys

import pytest


def _blocks():
    # The method cache keeps the names it was asked for, up to thousands of them.
    sys._clear_type_cache()
    gc.collect()
    return sys.getallocatedblocks()


def require_counting():
    if not _blocks():
        pytest.skip("allocated blocks are counted only with the interpreter's own allocator")


def growth(function, *, loops=10, warmups=3, runs=6, watch=()):
    """Allocated blocks gained by each run of `loops` calls, and per watched object the
    references it gained in each run. The warm-up runs fill the caches that first calls fill."""
    watched = [[] for _ in watch]
    blocks = []
    # What exists already is set aside, so that each collection looks at the new objects only.
    gc.collect()
    gc.freeze()
    try:
        for run in range(warmups + runs):
            refs = [sys.getrefcount(o) for o in watch]
            before = _blocks()
            for _ in range(loops):
                function()
            after = _blocks()
            if run >= warmups:
                blocks.append(after - before)
                for gained, before_refs, after_refs in zip(watched, refs, [sys.getrefcount(o) for o in watch]):
                    gained.append(after_refs - before_refs)
    finally:
        gc.unfreeze()
    return blocks, watched


def assert_no_leak(function, *, expect=None, **options):
    """`function` called over and over keeps nothing. With `expect`, every call must raise
    that exception, which is dropped at once (a kept traceback would keep its frames)."""
    require_counting()

    def call():
        if expect is None:
            function()
            return
        try:
            function()
        except expect:
            return
        raise AssertionError(f"{function} did not raise {expect.__name__}")

    blocks, watched = growth(call, **options)
    assert not all(d > 0 for d in blocks), f"allocated blocks grew in every run: {blocks}"
    for o, gained in zip(options.get("watch", ()), watched):
        assert not all(d > 0 for d in gained), f"{o!r} gained references in every run: {gained}"
