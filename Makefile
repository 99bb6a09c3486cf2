# make demo  - build and replay a recorded session through the binary
# make test  - build and run every test
# make bench - build and run the benchmarks
# make soak  - build and run the long concurrency soak (SOAK_EVENTS processes
#              at once, in two bursts per session, for SOAK_ROUNDS sessions)
# make install - install the tarnwell binary (PREFIX=/usr/local by default)
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SOAK_EVENTS ?= 200
SOAK_ROUNDS ?= 20

.PHONY: deps build test demo bench soak install clean

deps:
	@sh scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	@sh demo/run.sh $(BUILD)/tarnwell

bench: deps
	@cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DTARNWELL_TESTS=OFF -DTARNWELL_BENCH=ON >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) -- --no-print-directory
	@sh bench/run.sh $(BUILD)-bench

soak: build
	@TARNWELL_SOAK_EVENTS=$(SOAK_EVENTS) TARNWELL_SOAK_ROUNDS=$(SOAK_ROUNDS) \
		$(BUILD)/tests/tarnwell_e2e_tests --gtest_filter='Soak.*'

install: build
	@cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX),$(if $(CMAKE_INSTALL_PREFIX),--prefix $(CMAKE_INSTALL_PREFIX)))

clean:
	rm -rf $(BUILD) $(BUILD)-bench
