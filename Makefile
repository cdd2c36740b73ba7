# The two commands of the README: `make run` and `make test`. Both set the machine up first.
PRESET ?= dev
JOBS ?= $(shell nproc)

.PHONY: setup build run test test-loaded test-win asan release fuzz fuzz-replay clean

setup:
	@bash scripts/setup

build: setup
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

# `make run TLS=1` runs the loopback service and the app over HTTPS and wss (scripts/run). It builds
# only what it starts: the program with the app library and the engines it opens (its targets'
# dependencies), and the loopback service; the tests wait for `make test`.
run: setup
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev -j $(JOBS) --target ravok ravok-devservice
	@RAVOK_RUN_TLS=$(TLS) bash scripts/run build/dev

test:
	@$(MAKE) --no-print-directory build PRESET=$(PRESET)
	@ctest --preset $(PRESET)
	@if [ "$(PRESET)" = dev ]; then $(MAKE) --no-print-directory test-win; fi

# The dev suite beside a CPU load of twice the cores (scripts/test-loaded), ROUNDS times.
ROUNDS ?= 1
test-loaded:
	@$(MAKE) --no-print-directory build PRESET=dev
	@bash scripts/test-loaded $(ROUNDS)

# The Windows host cross-built with mingw-w64, then its tests under Wine on a virtual display (a
# fresh prefix in build/win, a persistent wineserver, ended afterwards). Each step prints its time.
test-win: setup
	@start=$$(date +%s); cmake --preset win >/dev/null && cmake --build --preset win -j $(JOBS) && \
	  echo "win: cross build in $$(($$(date +%s) - start)) s"
	@xvfb-run -a -s "-screen 0 2560x1600x24" bash scripts/wine-run --session build/win -- ctest --preset win

asan:
	@$(MAKE) --no-print-directory test PRESET=asan

release:
	@$(MAKE) --no-print-directory build PRESET=release

# The fuzz targets (clang 14, libFuzzer): every target for FUZZ_SECONDS (60) each, half the cores at a
# time; crash inputs are kept in build/fuzz/fuzz/crashes. fuzz-replay runs each seed once, as CI does.
FUZZ_SECONDS ?= 60
fuzz: setup
	@bash scripts/fuzz run $(FUZZ_SECONDS)

fuzz-replay: setup
	@bash scripts/fuzz replay

clean:
	rm -rf build
