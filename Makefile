# make demo  - build and replay a recorded session through the binary
# make test  - build and run every test
# make bench - build and run the benchmarks
# make install - install the tarnwell binary (PREFIX=/usr/local by default)
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: deps build test demo bench install clean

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

install: build
	@cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX),$(if $(CMAKE_INSTALL_PREFIX),--prefix $(CMAKE_INSTALL_PREFIX)))

clean:
	rm -rf $(BUILD) $(BUILD)-bench
