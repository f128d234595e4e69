# Two entry points: `make run` and `make test`. Both install missing Debian
# packages first, so they work on a fresh machine.
JOBS ?= $(shell nproc)
BUILD_DIR ?= build
ASAN_DIR ?= build-asan

.PHONY: all deps build build-asan run test test-unit test-asan bench format clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The suite runs only the unit tests under the sanitizers, so the display
# tests are not built there (they would double the build's size on disk);
# ASAN_DISPLAY_TESTS=ON builds them for a run by hand.
ASAN_DISPLAY_TESTS ?= OFF
build-asan: deps
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DVISTREL_SANITIZE=ON \
		-DVISTREL_DISPLAY_TESTS=$(ASAN_DISPLAY_TESTS) >/dev/null
	cmake --build $(ASAN_DIR) -j $(JOBS)

# The build's output goes to a log, shown only when the build fails, so the
# program's own start is what `make run` shows.
run: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) >$(BUILD_DIR)/build.log 2>&1 || \
		{ cat $(BUILD_DIR)/build.log; echo "make run: the build failed (log: $(BUILD_DIR)/build.log)"; exit 1; }
	@$(BUILD_DIR)/app/vistrel

# The whole suite: unit and display tests under a private Xvfb, then the
# unit tests again in the sanitizer build.
test: build build-asan
	scripts/run-tests $(BUILD_DIR)
	scripts/run-tests $(ASAN_DIR) -L unit

test-unit: build
	cd $(BUILD_DIR) && ctest -L unit --output-on-failure -j $(JOBS)

bench: build
	bench/run $(BUILD_DIR)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
