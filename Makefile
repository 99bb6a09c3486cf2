# make demo  - build and replay a recorded session through the binary
# make test  - build and run every test
# make test-asan - every test again, built with AddressSanitizer and UBSan
# make fuzz  - run each fuzz target for FUZZ_TIME seconds (clang, libFuzzer)
# make fuzz-smoke - the same for FUZZ_SMOKE_TIME seconds, as CI does
# make bench - build and run the benchmarks
# make soak  - build and run the long concurrency soak (SOAK_EVENTS processes
#              at once, in two bursts per session, for SOAK_ROUNDS sessions)
# make install - install the tarnwell binary (PREFIX=/usr/local by default)
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SOAK_EVENTS ?= 200
SOAK_ROUNDS ?= 20

FUZZ_TIME ?= 600
FUZZ_SMOKE_TIME ?= 10
# A sanitizer report ends the process and fails the test that started it.
SANITIZER_ENV = ASAN_OPTIONS=abort_on_error=0:detect_stack_use_after_return=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The training profile of the profile-guided builds (see CMakeLists.txt).
PROFILE_DIR = $(abspath $(BUILD))-train/profile
PROFILE_USE = -DTARNWELL_PROFILE=use -DTARNWELL_PROFILE_DIR=$(PROFILE_DIR)

.PHONY: deps train build test test-asan fuzz-build fuzz fuzz-smoke demo bench soak install clean

deps:
	@sh scripts/install-deps.sh
	@sh scripts/fetch-simdjson.sh

# An instrumented program, and its profile from replaying the demo session.
train: deps
	@cmake -S . -B $(BUILD)-train -DCMAKE_BUILD_TYPE=Release -DTARNWELL_TESTS=OFF \
		-DTARNWELL_PROFILE=generate -DTARNWELL_PROFILE_DIR=$(PROFILE_DIR) >/dev/null
	@cmake --build $(BUILD)-train -j $(JOBS) --target tarnwell -- --no-print-directory
	@sh scripts/train.sh $(BUILD)-train/tarnwell $(PROFILE_DIR)

build: train
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(PROFILE_USE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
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

demo: build
	@sh demo/run.sh $(BUILD)/tarnwell

bench: train
	@cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DTARNWELL_TESTS=OFF -DTARNWELL_BENCH=ON \
		$(PROFILE_USE) >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) -- --no-print-directory
	@sh bench/run.sh $(BUILD)-bench

soak: build
	@TARNWELL_SOAK_EVENTS=$(SOAK_EVENTS) TARNWELL_SOAK_ROUNDS=$(SOAK_ROUNDS) \
		$(BUILD)/tests/tarnwell_e2e_tests --gtest_filter='Soak.*'

install: build
	@cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX),$(if $(CMAKE_INSTALL_PREFIX),--prefix $(CMAKE_INSTALL_PREFIX)))

clean:
	rm -rf $(BUILD) $(BUILD)-train $(BUILD)-bench $(BUILD)-asan $(BUILD)-fuzz
