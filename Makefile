# The two commands of the README: `make run` and `make test`. Both install what is missing first.
#   make run [ARGS="..."]   optimised build in build/release, seeds the data folder's assets/ from
#                           build/release/assets when it holds no file, then starts quorvane_app
#   make test               sanitized build in build/test (its test programs link the layers as
#                           shared libraries, build/test/lib), then the whole suite through ctest,
#                           then the list of skipped tests (an unaccepted skip fails the run)
#   make build-cost         a clean `make test` in build/cost without the compiler cache, then its
#                           slowest build steps (scripts/build-cost)
#   make bench              optimised build in build/bench, then every benchmark and the table of
#                           their speed targets (met or missed)
#   make tsan               ThreadSanitizer build in build/tsan of the threaded renderer's tests
#                           (the wrapper's and the core glue's), then runs them
#   make fuzz               clang/libFuzzer build in build/fuzz, each target for FUZZ_SECONDS;
#                           findings land in build/fuzz/findings/<target>/

SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30
ARGS ?=
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

CMAKE_COMMON := -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

.PHONY: all deps release run test test-build build-cost bench fuzz tsan clean format

all: release

deps:
	@bash scripts/install-deps

build/release/build.ninja:
	cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF

release: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)

run: release
	@bash scripts/seed-assets build/release/assets
	./build/release/bin/quorvane_app $(ARGS)

# The sanitized build and the suite; TEST_DIR moves them elsewhere (scripts/build-cost does).
TEST_DIR ?= build/test

$(TEST_DIR)/build.ninja:
	cmake -S . -B $(TEST_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
	  -DQV_SANITIZE=ON -DQV_BUILD_TESTS=ON

test-build: deps $(TEST_DIR)/build.ninja
	cmake --build $(TEST_DIR) -j $(JOBS)

# Every test program runs once: a failure fails the run. After the suite, every skipped test is
# listed with its reason, and a skip whose reason is not in tests/skip-reasons.txt (a display, a
# GPU, a sound card or a network the machine lacks) fails the run.
test: test-build
	@rm -rf $(TEST_DIR)/test-skips && mkdir -p $(TEST_DIR)/test-skips
	@cd $(TEST_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS); status=$$?; \
	  cd $(CURDIR) && python3 scripts/test-skips $(TEST_DIR)/test-skips tests/skip-reasons.txt || status=1; \
	  exit $$status

# The cost of a clean `make test` (the build's slowest steps and the whole run's time).
build-cost: deps
	python3 scripts/build-cost --clean

build/bench/build.ninja:
	cmake -S . -B build/bench $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF \
	  -DQV_BUILD_BENCH=ON

# Every benchmark program runs, whatever the others did; the table of their speed targets ends
# the output. Missed targets are reported there; a program that fails makes the rule fail.
bench: deps build/bench/build.ninja
	cmake --build build/bench -j $(JOBS)
	@progs=(); for b in build/bench/bin/bench_*; do [ -f "$$b" ] && [ -x "$$b" ] && progs+=("$$b"); done; \
	if [ $${#progs[@]} -eq 0 ]; then echo "no benchmarks built"; exit 1; fi; \
	targets=(); if [ -f build/cost/bench-targets.txt ]; then targets=(--targets build/cost/bench-targets.txt); fi; \
	python3 scripts/bench-table "$${targets[@]}" "$${progs[@]}"

TSAN_TESTS := kolvinar_gl_threaded_wrapper kolvinar_gl_threaded_frames kolvinar_glue_threaded

build/tsan/build.ninja:
	cmake -S . -B build/tsan $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
	  -DQV_TSAN=ON -DQV_BUILD_TESTS=ON

tsan: deps build/tsan/build.ninja
	cmake --build build/tsan -j $(JOBS) --target $(TSAN_TESTS)
	cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --output-on-failure -R '^kolvinar_(gl_threaded_wrapper|gl_threaded_frames|glue_threaded)$$'

build/fuzz/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B build/fuzz $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQV_BUILD_TESTS=OFF -DQV_BUILD_FUZZ=ON

fuzz: deps build/fuzz/build.ninja
	cmake --build build/fuzz -j $(JOBS) --target fuzz_targets
	bash scripts/fuzz-targets build/fuzz $(FUZZ_SECONDS)

format:
	@git ls-files -z '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' '*.inc' | xargs -0 -P $(JOBS) -n 32 clang-format -i

clean:
	rm -rf build
