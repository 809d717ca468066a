# Front door for the CMake build. `make test` and `make demo` are all a
# newcomer needs; see README.md. Plain `make` needs only a C++ compiler,
# CMake and Ninja; the targets that build tests, benchmarks or fuzz targets
# first make sure their tools are there (tools/check-deps.sh).
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
RELEASE    ?= build-release
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc)
CONFIGURE   = cmake -S . -G Ninja

.PHONY: all deps test demo release install uninstall board deb bench-build bench bench-smoke fuzz soak sanitize format format-check clean

all: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@tools/check-deps.sh

$(BUILD)/build.ninja:
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

test: deps
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQFN_TESTS=ON -DQFN_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	$(CONFIGURE) -B build-san -DCMAKE_BUILD_TYPE=Debug -DQFN_TESTS=ON -DQFN_SANITIZE=ON -DQFN_WERROR=ON
	cmake --build build-san -j $(JOBS)
	ctest --test-dir build-san --output-on-failure --no-tests=error -j $(JOBS)

# The three programs alone, built for release, in build-release/.
release:
	$(CONFIGURE) -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j $(JOBS)

# make install [PREFIX=/usr/local] [DESTDIR=]: the programs (stripped) and
# the nightly wrapper in PREFIX/bin, the menu frame and the default settings
# in PREFIX/share/rankshear, README.TXT and the cron entry in
# PREFIX/share/doc/rankshear, the manual pages in PREFIX/share/man, the
# systemd units in PREFIX/lib/systemd/system, the nightly job's settings in
# PREFIX/etc/default/rnkshr (/etc/default/rnkshr for PREFIX=/usr; an
# existing one is kept). Every file put is listed in
# $(RELEASE)/install_manifest.txt.
install: release
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)" --strip

# Removes every file the last make install put, as its manifest lists them
# (give the same DESTDIR).
uninstall:
	DESTDIR="$(DESTDIR)" tools/uninstall.sh $(RELEASE)/install_manifest.txt

# Lays out a ready board directory from the release build, the programs
# stripped: make board DIR=/path/to/board [OWNER=user:group]
board: release
	@test -n "$(DIR)" || { echo "usage: make board DIR=/path/to/board [OWNER=user:group]"; exit 2; }
	tools/install-board.sh $(RELEASE)/bin "$(DIR)" $(OWNER)

# The Debian package rankshear_VERSION_ARCH.deb in this directory, built in
# build-deb/ with Debian's own flags alone (build type None, as debhelper
# builds: -O2 and the hardening flags), checked by lintian when present.
deb: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
deb:
	$(CONFIGURE) -B build-deb -DCMAKE_BUILD_TYPE=None \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build build-deb -j $(JOBS)
	tools/make-deb.sh build-deb . >build-deb/package
	@cat build-deb/package
	@if command -v lintian >/dev/null; then lintian --pedantic --info "$$(cat build-deb/package)"; \
	  else echo "lintian is not installed: the package is not checked"; fi

demo: all
	tools/demo.sh $(BUILD)

# Release build with the benchmark tools in build-bench/, then the benchmarks
# (bench/README.md): the table goes to the screen and to bench/RESULTS.md.
# bench-smoke: tiny sizes.
bench-build: deps
	$(CONFIGURE) -B build-bench -DCMAKE_BUILD_TYPE=Release -DQFN_BENCH=ON
	cmake --build build-bench -j $(JOBS)

bench: bench-build
	BENCH_COMMAND="make bench" bench/run.sh --bin build-bench/bin --tools build-bench/bench-tools --out bench

bench-smoke: bench-build
	BENCH_COMMAND="make bench-smoke" bench/run.sh --smoke --bin build-bench/bin --tools build-bench/bench-tools \
	  --out build-bench/smoke

# The fuzz targets (-DQFN_FUZZ=ON: clang, libFuzzer and the sanitizers) in
# build-fuzz/, each run for FUZZ_SECONDS (default 60) at once; see
# fuzz/README.md.
fuzz: deps
	fuzz/build.sh $(FUZZ_SECONDS)

# Not part of the tests: truncations, saves, menus in tmux and random kills
# against a statistics generator for SOAK_MINUTES (default 10), every step
# checked; see docs/reliability.md.
soak: all
	tools/soak.sh $(BUILD)/bin

# The C, C++ and header files in the project's style (.clang-format):
# format rewrites them, format-check names every one that differs and fails.
CLANG_FORMAT ?= clang-format
FORMATTED    = $(shell git ls-files '*.cc' '*.h' '*.c')

format:
	$(CLANG_FORMAT) -i $(FORMATTED)

format-check:
	$(CLANG_FORMAT) --dry-run -Werror $(FORMATTED)

clean:
	rm -rf $(BUILD) $(RELEASE) build-san build-bench build-fuzz build-deb
