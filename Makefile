# make demo  - build and replay a recorded session through the binary
# make test  - build and run every test
# make test-asan - every test again, built with AddressSanitizer and UBSan
# make fuzz  - run each fuzz target for FUZZ_TIME seconds (clang, libFuzzer)
# make fuzz-smoke - the same for FUZZ_SMOKE_TIME seconds, as CI does
# make bench - run the benchmarks; the small event is timed with both builds
# make soak  - build and run the long concurrency soak (SOAK_EVENTS processes
#              at once, in two bursts per session, for SOAK_ROUNDS sessions)
# make release - the profile-guided build of the program that make install installs
# make install - install the tarnwell binary (PREFIX=/usr/local by default)
# make deps  - install missing build packages and fetch simdjson's source,
#              trying again a fetch that failed before (the builds do not)
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SOAK_EVENTS ?= 200
SOAK_ROUNDS ?= 20

FUZZ_TIME ?= 600
FUZZ_SMOKE_TIME ?= 10
# A sanitizer report ends the process and fails the test that started it.
SANITIZER_ENV = ASAN_OPTIONS=abort_on_error=0:detect_stack_use_after_return=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# A build is one configure and one compile: Release, linked statically when
# simdjson's source is at hand (make deps).
configure = cmake -S . -B $(1) -DCMAKE_BUILD_TYPE=Release $(2) >/dev/null
compile = cmake --build $(1) -j $(JOBS) $(2) -- --no-print-directory
# The default build folder, configured alike for the tests and the demo, so
# that either reuses what the other compiled.
configure_default = $(call configure,$(BUILD),-DTARNWELL_BENCH=OFF)

# The release build: trained on the demo session in $(BUILD)-train, built
# with that profile in $(BUILD)-release (see CMakeLists.txt).
PROFILE_DIR = $(abspath $(BUILD))-train/profile
RELEASE = $(BUILD)-release

.PHONY: deps build-deps build test test-asan fuzz-build fuzz fuzz-smoke demo bench soak release install clean

# `make deps` installs the missing build packages and fetches simdjson's
# source, trying again a fetch that failed before. The builds take the same
# steps through build-deps, which leaves an earlier failed fetch alone: on a
# machine that reaches no source index, apt would wait on its timeouts at
# every build.
deps:
	@sh scripts/install-deps.sh
	@sh scripts/fetch-simdjson.sh

build-deps:
	@sh scripts/install-deps.sh
	@sh scripts/fetch-simdjson.sh --no-retry

build: build-deps
	@$(configure_default)
	@$(call compile,$(BUILD))

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: build-deps
	@cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DTARNWELL_SANITIZE=ON >/dev/null
	@$(SANITIZER_ENV) cmake --build $(BUILD)-asan -j $(JOBS) -- --no-print-directory
	@$(SANITIZER_ENV) ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS)

fuzz-build:
	@sh scripts/install-deps.sh fuzz
	@cmake -S . -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DTARNWELL_TESTS=OFF -DTARNWELL_FUZZ=ON >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_targets -- --no-print-directory

fuzz: fuzz-build
	@$(SANITIZER_ENV) sh scripts/fuzz.sh $(BUILD)-fuzz $(FUZZ_TIME)

fuzz-smoke: fuzz-build
	@$(SANITIZER_ENV) sh scripts/fuzz.sh $(BUILD)-fuzz $(FUZZ_SMOKE_TIME)

# The demo needs the program alone, not the tests.
demo: build-deps
	@$(configure_default)
	@$(call compile,$(BUILD),--target tarnwell)
	@sh demo/run.sh $(BUILD)/tarnwell

# An instrumented program, its profile from replaying the demo session, and
# the program built with it.
release: build-deps
	@$(call configure,$(BUILD)-train,-DTARNWELL_TESTS=OFF -DTARNWELL_PROFILE=generate -DTARNWELL_PROFILE_DIR=$(PROFILE_DIR))
	@$(call compile,$(BUILD)-train,--target tarnwell)
	@sh scripts/train.sh $(BUILD)-train/tarnwell $(PROFILE_DIR)
	@$(call configure,$(RELEASE),-DTARNWELL_TESTS=OFF -DTARNWELL_PROFILE=use -DTARNWELL_PROFILE_DIR=$(PROFILE_DIR))
	@$(call compile,$(RELEASE),--target tarnwell)

# The benchmarks run against the default build; the small event is timed
# with the release build too, run for run beside it.
bench: build-deps release
	@$(call configure,$(BUILD),-DTARNWELL_BENCH=ON)
	@$(call compile,$(BUILD))
	@sh bench/run.sh $(BUILD) $(RELEASE)/tarnwell

soak: build
	@TARNWELL_SOAK_EVENTS=$(SOAK_EVENTS) TARNWELL_SOAK_ROUNDS=$(SOAK_ROUNDS) \
		$(BUILD)/tests/tarnwell_e2e_tests --gtest_filter='Soak.*'

install: release
	@cmake --install $(RELEASE) $(if $(PREFIX),--prefix $(PREFIX),$(if $(CMAKE_INSTALL_PREFIX),--prefix $(CMAKE_INSTALL_PREFIX)))

clean:
	rm -rf $(BUILD) $(BUILD)-train $(BUILD)-release $(BUILD)-asan $(BUILD)-fuzz
