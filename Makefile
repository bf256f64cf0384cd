# The one entry point: deps, build, test, demo.
.PHONY: all deps build test demo bench clean

all: build

deps:
	@sh tools/install-deps.sh

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release

test: deps
	cmake --preset test >/dev/null
	cmake --build --preset test
	ctest --preset test

demo: build
	sh tools/demo.sh build/release/bin

bench: build
	sh bench/engine_bench.sh build/release/bin build/bench

clean:
	rm -rf build
