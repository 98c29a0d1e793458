# Vantrel: `make demo` plays the demo in a window, `make test` runs every test.
# Both install what is missing (scripts/install-deps) and build first.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: demo fullscreen test build deps fuzz-build sanitize-build fuzz clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	@ninja -C $(BUILD) -j $(JOBS)

demo: build
	@cd $(BUILD) && ./demo_window

fullscreen: build
	@cd $(BUILD) && ./demo_fullscreen

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
