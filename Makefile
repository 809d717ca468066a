# Front door for the CMake build. `make test` and `make demo` are all a
# newcomer needs; see README.md.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc)

.PHONY: all deps test demo board bench bench-smoke fuzz sanitize clean

all: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@tools/check-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQFN_SANITIZE=ON
	cmake --build build-san -j $(JOBS)
	ctest --test-dir build-san --output-on-failure -j $(JOBS)

# Lays out a ready board directory: make board DIR=/path/to/board
board: all
	@test -n "$(DIR)" || { echo "usage: make board DIR=/path/to/board"; exit 2; }
	tools/install-board.sh $(BUILD)/bin "$(DIR)"

demo: all
	tools/demo.sh $(BUILD)

# Release build in build-bench/, then the benchmarks (bench/README.md): the
# table goes to the screen and to bench/RESULTS.md. bench-smoke: tiny sizes.
bench:
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench -j $(JOBS) --target rnkshr vell qfncmd
	BENCH_COMMAND="make bench" bench/run.sh --bin build-bench/bin --tools build-bench/bench-tools --out bench

bench-smoke:
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench -j $(JOBS) --target rnkshr vell qfncmd
	BENCH_COMMAND="make bench-smoke" bench/run.sh --smoke --bin build-bench/bin --tools build-bench/bench-tools --out build-bench/smoke

# The fuzz targets with libFuzzer and the sanitizers in build-fuzz/, each run
# for FUZZ_SECONDS (default 60) at once; see fuzz/README.md.
fuzz:
	fuzz/build.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) build-san
