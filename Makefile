# dimmelborg: `make run` builds and starts the game, `make test` builds and runs every test.
SHELL := /bin/bash
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake

.PHONY: all deps build run test bench clean

all: build

deps:
	@bash tools/install-deps

build: deps
	@$(CMAKE) -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DDIM_TESTS=OFF >/dev/null
	@$(CMAKE) --build build/release -j $(JOBS)

run: build
	./build/release/dimmelborg $(ARGS)

test: deps
	@$(CMAKE) -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DDIM_SANITIZE=ON -DDIM_WERROR=ON >/dev/null
	@$(CMAKE) --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

bench: deps
	@$(CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DDIM_TESTS=OFF -DDIM_BENCH=ON >/dev/null
	@$(CMAKE) --build build/bench -j $(JOBS)
	@for b in build/bench/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build
