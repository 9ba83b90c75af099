# make run: build and start the game in build/run/. make test: build and run every test.
BUILD ?= build
JOBS ?= $(shell nproc)
PROGRAM := $(BUILD)/bin/nuberaki01

.PHONY: all deps configure build run test clean

all: build

deps:
	@bash tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@mkdir -p $(BUILD)/run
	@cp $(PROGRAM) $(BUILD)/run/nuberaki01
	@[ -s $(BUILD)/run/system.saf ] || $(BUILD)/bin/mkrundata $(BUILD)/run
	@[ -e $(BUILD)/run/nuberaki01.ini ] || printf '[NUBERAKI01]\r\nFullScreen=0\r\n' > $(BUILD)/run/nuberaki01.ini
	@cd $(BUILD)/run && ./nuberaki01

test: build
	@ctest --test-dir $(BUILD) -LE x11 -j $(JOBS) --output-on-failure
	@if ctest --test-dir $(BUILD) -N -L x11 | grep -q 'Total Tests: [1-9]'; then \
		xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir $(BUILD) -L x11 --output-on-failure; \
	fi

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz build-clang
