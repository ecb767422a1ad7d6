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

.PHONY: demo test install bench clean

$(BIN)/python:
	py=$$($(FIND_PYTHON)) && "$$py" -m venv $(VENV)
	$(BIN)/python -m pip install --quiet --upgrade pip
	$(BIN)/python -m pip install --quiet "scikit-build-core>=0.10" cmake ninja

# Rebuilds every time; the cached build folder keeps that quick.
install: $(BIN)/python
	$(BIN)/python -m pip install --quiet --no-build-isolation ".[test]"

test: install
	$(BIN)/python -m pytest

demo: install
	$(BIN)/python -m tabletop play

bench: install
	$(BIN)/python bench/bench_native.py

clean:
	rm -rf build $(VENV)
