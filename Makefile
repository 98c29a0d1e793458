# Vantrel: `make demo` plays the demo in a window, `make test` runs every test.
# Each target installs what it is missing (scripts/install-deps, by purpose) and builds first:
# playing builds only the programs and the data; the tests build everything.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
FUZZ_BUILD = $(BUILD)/fuzz
SANITIZE_BUILD = $(BUILD)/sanitize
WEB_BUILD = $(BUILD)/web
FUZZ_SECONDS ?= 600
WINDOWS_BUILD = $(BUILD)/windows
PREFIX ?= /usr/local

# What playing, installing and the other platforms' releases take from the native tree.
PLAY_TARGETS = demo_window demo_fullscreen demo_render datpack dataset keyframes desktop_files

.PHONY: demo fullscreen test build play-build fuzz-build sanitize-build fuzz soak check-long web serve-web windows deb install clean

# The programs and the data only. A new tree is configured without the tests and benchmarks, so
# that it needs nothing of the test lab; a tree make test configured keeps them.
play-build:
	@scripts/install-deps play
	@if [ -f $(BUILD)/CMakeCache.txt ]; then tests=; else tests="-DVANTREL_TESTS=OFF -DVANTREL_BENCH=OFF"; fi; \
		cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) -DVANTREL_WEB_DIR=$(abspath $(WEB_BUILD)) $$tests >/dev/null
	@ninja -C $(BUILD) -j $(JOBS) $(PLAY_TARGETS)

# Everything: the programs, the tests and the benchmarks.
build:
	@scripts/install-deps test
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) -DVANTREL_WEB_DIR=$(abspath $(WEB_BUILD)) \
		-DVANTREL_TESTS=ON -DVANTREL_BENCH=ON >/dev/null
	@ninja -C $(BUILD) -j $(JOBS)

# The libFuzzer targets need clang; they get a tree of their own.
fuzz-build:
	@scripts/install-deps fuzz
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DVANTREL_FUZZ=ON -DVANTREL_TESTS=OFF -DVANTREL_BENCH=OFF >/dev/null
	@ninja -C $(FUZZ_BUILD) -j $(JOBS) $$(ninja -C $(FUZZ_BUILD) -t targets all | grep -o '^fuzz_[a-z_]*' | sort -u)

# Everything again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize-build:
	@scripts/install-deps test
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DVANTREL_SANITIZE=address,undefined -DVANTREL_BENCH=OFF >/dev/null
	@ninja -C $(SANITIZE_BUILD) -j $(JOBS)

# The web release in $(WEB_BUILD): a static site (index.html, page.js, vantrel.js, vantrel.wasm,
# VANTREL.DAT) and demo_render for node in node/. SDL2 and libopenmpt are built for WebAssembly
# once and cached outside the clone; the data set comes from the native tree.
web: play-build
	@scripts/install-deps web
	@prefix=$$(scripts/build-web-deps) && src=$$(scripts/fetch-sources) && \
		NODE_PATH=$${NODE_PATH:-/usr/share/nodejs} emcmake cmake -S . -B $(WEB_BUILD) -G Ninja \
		-DCMAKE_BUILD_TYPE=Release -DVANTREL_WEB_DEPS=$$prefix -DVANTREL_DEFLATE_SOURCE=$$src/libdeflate-1.14 \
		-DVANTREL_DATA=$(abspath $(BUILD))/VANTREL.DAT >/dev/null
	@NODE_PATH=$${NODE_PATH:-/usr/share/nodejs} ninja -C $(WEB_BUILD) -j $(JOBS)

# Serves the web release on 127.0.0.1 (PORT, 8070 by default) until interrupted.
serve-web: web
	@scripts/serve-web $(WEB_BUILD) $${PORT:-8070}

# The Windows release, cross-built with mingw-w64: $(WINDOWS_BUILD)/vantrel-win64.zip. It takes the
# sine table's generator and the data set from the Linux tree; SDL2, libopenmpt, zlib and libpng are
# built once into the cache outside the clone (scripts/build-windows-deps).
windows: play-build
	@scripts/install-deps windows
	@prefix=$$(JOBS=$(JOBS) scripts/build-windows-deps) && src=$$(scripts/fetch-sources) && \
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake -DVANTREL_WINDOWS_PREFIX="$$prefix" \
		-DVANTREL_DEFLATE_SOURCE="$$src/libdeflate-1.14" \
		-DVANTREL_HOST_BUILD=$(abspath $(BUILD)) -DVANTREL_TESTS=OFF -DVANTREL_BENCH=OFF >/dev/null
	@ninja -C $(WINDOWS_BUILD) -j $(JOBS)
	@scripts/wine-prefix >/dev/null

# The Debian packages $(BUILD)/deb/vantrel_VERSION_amd64.deb and _arm64.deb, built with debhelper
# (debian/). The arm64 one is cross-built against Debian's arm64 libraries, unpacked once into
# the cache outside the clone (scripts/build-arm64-sysroot); it takes the data set and the icons
# from the native tree.
deb: play-build
	@scripts/install-deps deb
	@JOBS=$(JOBS) scripts/build-deb amd64 $(BUILD)
	@JOBS=$(JOBS) scripts/build-deb arm64 $(BUILD)

# Installs the programs, the data set, the manual pages, the menu entry, the icons and the
# AppStream metadata under PREFIX (/usr/local by default), below DESTDIR if given.
install: play-build
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

demo: play-build
	@cd $(BUILD) && ./demo_window

fullscreen: play-build
	@cd $(BUILD) && ./demo_fullscreen

# The fuzz smoke runs are tests of the main tree; the sanitizer tree runs the suite again. The
# Windows programs' tests (test_windows) run them under Wine against this tree's programs; the
# packages' tests (package_*) check what make deb built.
test: build fuzz-build sanitize-build web windows deb
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) -E '^fuzz_smoke$$'

# The long fuzz run: every target for FUZZ_SECONDS (10 minutes by default).
fuzz: fuzz-build
	@scripts/fuzz-smoke $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The long sweeps under the sanitizers: every member of the data set missing in turn, each
# through the whole demo (make test runs each through the stretch that uses it), in two halves
# side by side.
check-long: sanitize-build
	@cd $(SANITIZE_BUILD) && export VANTREL_BUILD_DIR=$(abspath $(SANITIZE_BUILD)) VANTREL_SOURCE_DIR=$(CURDIR) && \
	filter="Half/EveryMemberMissingInTurn.DISABLED_*"; \
	./test_damaged_data --gtest_also_run_disabled_tests --gtest_filter="$$filter/0" & first=$$!; \
	./test_damaged_data --gtest_also_run_disabled_tests --gtest_filter="$$filter/1"; second=$$?; \
	wait $$first && [ $$second = 0 ]

# The windowed player through the whole demo under Xvfb (6 minutes): resident memory at the end
# against after the first scene. make test plays a one-minute form of it.
soak: build
	@cd $(BUILD) && VANTREL_BUILD_DIR=$(abspath $(BUILD)) VANTREL_SOURCE_DIR=$(CURDIR) \
		./test_live --gtest_also_run_disabled_tests --gtest_filter='Soak.DISABLED_*'

clean:
	rm -rf $(BUILD)
