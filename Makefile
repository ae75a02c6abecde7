# Development entry points. `make demo` and `make test-all` work on a fresh machine.
PYTHON ?= python3
BUILD ?= build/dev
ASAN_BUILD ?= build/asan
JOBS ?= $(shell nproc)

.PHONY: deps build test test-all demo asan-test bench clean

deps:
	bash scripts/install-deps.sh

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DPython_EXECUTABLE=$$(command -v $(PYTHON)) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	PYTHONPATH=$(BUILD) $(PYTHON) -m pytest -q tests

test-all: deps test

demo: deps build
	PYTHONPATH=$(BUILD) $(PYTHON) examples/demo.py

asan-test:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBRISK_SANITIZE=ON -DPython_EXECUTABLE=$$(command -v $(PYTHON)) >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	PYTHONPATH=$(ASAN_BUILD) LD_PRELOAD=$$(gcc -print-file-name=libasan.so):$$(gcc -print-file-name=libubsan.so) \
	  ASAN_OPTIONS=detect_leaks=0 $(PYTHON) -m pytest -q -p no:cacheprovider tests

bench: deps build
	PYTHONPATH=$(BUILD) $(PYTHON) bench/run.py $(BENCH_ARGS)

clean:
	rm -rf build
