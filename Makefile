# Vaskor: set-up, demo, tests, benchmarks and fuzzing in one place.
#   make demo     install what is missing, build the program, pack the demo content and run it
#   make test     debug, asan and tsan builds with their tests, a shuffled repeated pass, one short run
#                 of each benchmark, a short fuzz run, the layering check
#   make bench    release build, every benchmark
#   make fuzz     fuzz build, every target for FUZZ_TIME seconds
#   make format   clang-format every source file (make test checks that nothing is left to format)
#   make clean    remove build/
SHELL := /bin/bash
.SHELLFLAGS := -eu -o pipefail -c
.DEFAULT_GOAL := demo
# Steps run one after the other, in the order given; each build uses every core by itself.
.NOTPARALLEL:

NPROC := $(shell nproc 2>/dev/null || echo 2)

DEMO_PRESET ?= release
VASKOR := ./build/$(DEMO_PRESET)/vaskor
# The dev servers run beside the client for the demo's network tour (tools/run-demo.sh waits for them).
DEMO_CMD ?= tools/run-demo.sh $(VASKOR) 540

TEST_PRESETS ?= debug asan tsan
FUZZ_SMOKE_TIME ?= 15
FUZZ_SMOKE_RUNS ?= 500000
FUZZ_TIME ?= 300
BENCH_ARGS ?=

# ThreadSanitizer cannot place its shadow memory when the kernel randomises more than 28 bits of
# the address space; run those tests with randomisation off there.
TSAN_WRAP := $(shell [ "$$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)" -gt 28 ] && echo "setarch $$(uname -m) -R")

.PHONY: all deps demo test test-steps $(addprefix test-,$(TEST_PRESETS)) test-shuffle bench-smoke fuzz-build fuzz-smoke fuzz bench layers format format-check clean

all: demo

deps:
	@tools/install-deps.sh

demo: deps
	cmake --preset $(DEMO_PRESET)
	cmake --build --preset $(DEMO_PRESET) --target vaskor
	$(DEMO_CMD)
	@echo "make demo: done"

test:
	@start=$$(date +%s); \
	if $(MAKE) --no-print-directory test-steps; then \
		t=$$(( $$(date +%s) - start )); \
		echo "make test: PASSED (format, $(TEST_PRESETS) tests, shuffled pass, benchmark smoke run, fuzz smoke run, layering) in $$((t / 60))m$$((t % 60))s"; \
	else \
		t=$$(( $$(date +%s) - start )); \
		echo "make test: FAILED after $$((t / 60))m$$((t % 60))s (see the first error above)"; exit 1; \
	fi

test-steps: deps format-check $(addprefix test-,$(TEST_PRESETS)) test-shuffle bench-smoke fuzz-smoke layers

$(addprefix test-,$(TEST_PRESETS)): test-%: deps
	@echo "== $*: configure, build, test"; start=$$(date +%s); \
	cmake --preset $*; \
	cmake --build --preset $*; \
	$(if $(filter tsan,$*),$(TSAN_WRAP)) ctest --preset $* --output-on-failure -j$(NPROC); \
	echo "== $*: passed in $$(( $$(date +%s) - start ))s"

# Order dependence shows up only when tests run in another order, or twice in one process.
test-shuffle: test-debug
	@echo "== debug: every test program shuffled and repeated"; start=$$(date +%s); \
	find build/debug/tests -maxdepth 1 -type f -name 'test_*' -perm -u+x -print0 | \
		VASKOR_BIN=$(CURDIR)/build/debug/vaskor xargs -0 -P$(NPROC) -I{} sh -c \
		'{} --gtest_shuffle --gtest_repeat=2 --gtest_brief=1 > {}.shuffle.log 2>&1 || { cat {}.shuffle.log; exit 255; }'; \
	echo "== debug: shuffled pass in $$(( $$(date +%s) - start ))s"

# Every benchmark runs once, briefly, so none rots between benchmark runs; the figures mean nothing here.
bench-smoke: test-debug
	@echo "== benchmarks: one short run each (debug build)"; \
	for b in $$(find build/debug/bench -maxdepth 1 -type f -name 'bench_*' -perm -u+x | sort); do \
		echo "-- $$b"; $$b --benchmark_min_time=0.001 > $$b.smoke.log 2>&1 || { cat $$b.smoke.log; exit 1; }; \
	done

fuzz-build: deps
	@echo "== fuzz: build"; start=$$(date +%s); \
	cmake --preset fuzz; \
	cmake --build --preset fuzz; \
	echo "== fuzz: built in $$(( $$(date +%s) - start ))s"

fuzz-smoke: fuzz-build
	@echo "== fuzz: $(FUZZ_SMOKE_TIME)s per target"
	tools/run-fuzzers.sh build/fuzz $(FUZZ_SMOKE_TIME) $(FUZZ_SMOKE_RUNS)

fuzz: fuzz-build
	tools/run-fuzzers.sh build/fuzz $(FUZZ_TIME)
	@echo "make fuzz: done"

layers:
	@echo "== layering"
	python3 tools/check-layers.py

bench: deps
	cmake --preset release
	cmake --build --preset release --target all_benchmarks
	@for b in $$(find build/release/bench -maxdepth 1 -type f -name 'bench_*' -perm -u+x | sort); do \
		echo "== $$b"; $$b $(BENCH_ARGS); \
	done
	@echo "make bench: done"

FORMAT_FILES = find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0

format-check: deps
	@echo "== format"
	@$(FORMAT_FILES) | xargs -0 clang-format --dry-run -Werror
	@echo "== format: clean"

format:
	$(FORMAT_FILES) | xargs -0 clang-format -i
	@echo "make format: done"

clean:
	rm -rf build
	@echo "make clean: done"
