# The two commands of the README: `make run` and `make test`. Both set the machine up first.
PRESET ?= dev
JOBS ?= $(shell nproc)

.PHONY: setup build run test asan release clean

setup:
	@bash scripts/setup

build: setup
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

run:
	@$(MAKE) --no-print-directory build PRESET=dev
	@bash scripts/run build/dev

test:
	@$(MAKE) --no-print-directory build PRESET=$(PRESET)
	@ctest --preset $(PRESET)

asan:
	@$(MAKE) --no-print-directory test PRESET=asan

release:
	@$(MAKE) --no-print-directory build PRESET=release

clean:
	rm -rf build
