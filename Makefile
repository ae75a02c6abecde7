# Development entry points. `make demo` and `make test-all` work on a fresh machine.
# Everything Python runs in the project's virtual environment, never in the system's Python.
VENV ?= .venv
PYTHON := $(VENV)/bin/python
BUILD ?= build/dev
ASAN_BUILD ?= build/asan
TSAN_BUILD ?= build/tsan
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# CI builds with WERROR=ON: a warning fails the build there.
WERROR ?= OFF

CONFIGURE = cmake -S . -DPython_EXECUTABLE=$(abspath $(PYTHON)) -DBRISK_WERROR=$(WERROR) \
	-DBRISK_CPP_TESTS=ON
ASAN_ENV = LD_PRELOAD=$$(gcc -print-file-name=libasan.so):$$(gcc -print-file-name=libubsan.so) \
	ASAN_OPTIONS=detect_leaks=0

.PHONY: deps build cpp-test test test-all demo asan-test tsan-test bench wheel wheel-check \
	clean format format-check

deps:
	VENV=$(VENV) bash scripts/install-deps.sh

# The environment is made (with the packages) on first use.
$(PYTHON):
	VENV=$(VENV) bash scripts/install-deps.sh

build: $(PYTHON)
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The C++ unit tests of the core; they run before the Python suite.
cpp-test: build
	cmake --build $(BUILD) -j $(JOBS) --target brisk_cpp_tests
	$(BUILD)/brisk_cpp_tests

test: cpp-test
	PYTHONPATH=$(BUILD) $(PYTHON) -m pytest -q tests

test-all: deps test

demo: deps build
	PYTHONPATH=$(BUILD) $(PYTHON) examples/demo.py

# Both test suites on a build with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# random driver over the Arrow importer for FUZZ_SECONDS (from a fixed seed: a failure names
# the batch that draws it again).
asan-test: $(PYTHON)
	$(CONFIGURE) -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBRISK_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target brisk brisk_cpp_tests brisk_arrow_fuzz
	$(ASAN_BUILD)/brisk_cpp_tests
	$(ASAN_BUILD)/brisk_arrow_fuzz --seconds $(FUZZ_SECONDS)
	PYTHONPATH=$(ASAN_BUILD) $(ASAN_ENV) $(PYTHON) -m pytest -q -p no:cacheprovider tests

# The C++ tests on a build with ThreadSanitizer, which watches the threads of a whole write
# (sheet generation, compression, the file writer); the module is not built, since the
# interpreter is not instrumented. Optimized, so that the multi-MiB workbook stays quick.
tsan-test: $(PYTHON)
	$(CONFIGURE) -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISK_TSAN=ON >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target brisk_cpp_tests
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/brisk_cpp_tests

# The wheel, repaired by auditwheel (ISA-L copied in), and the sdist beside it in dist/.
wheel: deps
	rm -rf build/wheelhouse dist
	$(PYTHON) -m build --outdir build/wheelhouse .
	PATH="$(abspath $(VENV))/bin:$$PATH" $(PYTHON) -m auditwheel repair --wheel-dir dist \
		build/wheelhouse/*.whl
	cp build/wheelhouse/*.tar.gz dist/
	$(PYTHON) -m auditwheel show dist/*.whl

# The wheel installed into a fresh environment works with the system's ISA-L hidden.
wheel-check: wheel
	bash scripts/check-wheel.sh dist/brisk_xlsx-*.whl

bench: deps build
	VENV=$(VENV) PYTHONPATH=$(BUILD) $(PYTHON) bench/run.py $(BENCH_ARGS)

# The C++ sources in the house style (.clang-format), by the clang-format pinned in
# scripts/install-deps.sh; CI fails on any difference.
FORMATTED = $(shell git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/cpp/*.cpp' 'tests/cpp/*.hpp')

format: $(PYTHON)
	$(VENV)/bin/clang-format -i $(FORMATTED)

format-check: $(PYTHON)
	$(VENV)/bin/clang-format --dry-run --Werror $(FORMATTED)

clean:
	rm -rf build dist
