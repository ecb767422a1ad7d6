# Two entry points: `make demo` plays a session on the simulated table, `make test` runs the tests.
# Both create the Python 3.12 virtual environment in .venv and build the modules into it.
# PYTHON=/path/to/python3.12 overrides the search for an interpreter.

VENV := .venv
BIN := $(VENV)/bin

# A Python 3.12: $PYTHON, then python3.12 on PATH, then the newest 3.12 that pyenv knows.
FIND_PYTHON = \
  for c in "$$PYTHON" python3.12; do \
    [ -n "$$c" ] && command -v "$$c" >/dev/null 2>&1 && "$$c" -c 'import sys; assert sys.version_info[:2] == (3, 12)' 2>/dev/null \
      && { command -v "$$c"; exit 0; }; \
  done; \
  if command -v pyenv >/dev/null 2>&1; then \
    v=$$(pyenv versions --bare | grep -E '^3\.12(\.[0-9]+)?$$' | sort -V | tail -n 1); \
    [ -n "$$v" ] && PYENV_VERSION=$$v pyenv which python3.12 && exit 0; \
  fi; \
  echo "no Python 3.12 found: install one or set PYTHON=/path/to/python3.12" >&2; exit 1

.PHONY: demo test test-clang test-sanitize install bench clean

# The tests build with warnings as errors; the demo and a plain install do not, so that a newer
# compiler's new warning does not keep a user from playing. Given every time, as the build folder
# would remember it.
STRICT ?= OFF
test test-clang test-sanitize: STRICT = ON
BUILD_OPTIONS = -Ccmake.define.KORDO_WARNINGS_AS_ERRORS=$(STRICT)

%/bin/python:
	py=$$($(FIND_PYTHON)) && "$$py" -m venv $*
	$*/bin/python -m pip install --quiet --upgrade pip
	$*/bin/python -m pip install --quiet "scikit-build-core>=0.10" cmake ninja

# Rebuilds every time; the cached build folder keeps that quick.
install: $(BIN)/python
	$(BIN)/python -m pip install --quiet --no-build-isolation $(BUILD_OPTIONS) ".[test]"

test: install
	$(BIN)/python -m pytest

# The whole suite against a Clang build (16 or later), in its own environment and build folder.
CLANG ?= clang++-16
CLANG_VENV := .venv-clang
test-clang: $(CLANG_VENV)/bin/python
	CXX=$(CLANG) $(CLANG_VENV)/bin/python -m pip install --quiet --no-build-isolation $(BUILD_OPTIONS) \
	  -Cbuild-dir=build/clang ".[test]"
	$(CLANG_VENV)/bin/python -m pytest

demo: install
	$(BIN)/python -m tabletop play

# The whole suite against a build with AddressSanitizer and UndefinedBehaviorSanitizer, in its
# own environment and build folder. The interpreter is not instrumented, so the runtimes are
# preloaded (and inherited by the interpreters that tests start); PYTHONMALLOC=malloc lets
# ASan see every object allocation; leak detection is off because the interpreter keeps its
# own allocations to the end. Any report ends the process that hit it; ASan's also go to files,
# so one in a subprocess whose output a test swallows still fails the run.
ASAN_VENV := .venv-asan
ASAN_LOGS := build/asan-logs
test-sanitize: $(ASAN_VENV)/bin/python
	CXX=$(CXX) $(ASAN_VENV)/bin/python -m pip install --quiet --no-build-isolation $(BUILD_OPTIONS) \
	  -Cbuild-dir=build/asan -Ccmake.build-type=RelWithDebInfo -Ccmake.define.KORDO_SANITIZE=ON ".[test]"
	rm -rf $(ASAN_LOGS) && mkdir -p $(ASAN_LOGS)
	LD_PRELOAD="$$($(CXX) -print-file-name=libasan.so) $$($(CXX) -print-file-name=libubsan.so)" \
	PYTHONMALLOC=malloc \
	ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=1:log_path=$(CURDIR)/$(ASAN_LOGS)/asan \
	UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1 \
	  $(ASAN_VENV)/bin/python -m pytest; status=$$?; \
	if ls $(ASAN_LOGS)/* >/dev/null 2>&1; then cat $(ASAN_LOGS)/*; echo "sanitizer reports above" >&2; exit 1; fi; \
	exit $$status

bench: install
	$(BIN)/python bench/bench_native.py

clean:
	rm -rf build $(VENV) $(ASAN_VENV) $(CLANG_VENV)
