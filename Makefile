# make run: build and play the sample game in build/sample/. make test: build and run every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test clean

all: build

deps:
	@bash tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@cmake --build $(BUILD) --target sample_game
	@cd $(BUILD)/sample && ./nuberaki01

test: build
	@ctest --test-dir $(BUILD) -LE x11 -j $(JOBS) --output-on-failure
	@if ctest --test-dir $(BUILD) -N -L x11 | grep -q 'Total Tests: [1-9]'; then \
		xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir $(BUILD) -L x11 --output-on-failure; \
	fi

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz build-clang
