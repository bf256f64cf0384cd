# The one entry point: deps, build, test, demo.
.PHONY: all deps build test fuzz demo bench bench-adversarial clean

# Seconds each fuzz target runs in `make fuzz`; `make test` gives each 20.
FUZZ_SECONDS ?= 60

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
	$(MAKE) fuzz FUZZ_SECONDS=20

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	sh fuzz/run_fuzzers.sh build/fuzz/bin build/fuzz $(FUZZ_SECONDS)

demo: build
	sh tools/demo.sh build/release/bin

bench: build
	sh bench/engine_bench.sh build/release/bin build/bench
	sh bench/peer_bench.sh build/release/bin build/bench/peers

# Rescues of images where every sector starts a file that never ends (bench/ADVERSARIAL.md).
bench-adversarial: build
	python3 bench/adversarial_bench.py build/release/bin/quenrift-cli build/bench/adversarial

clean:
	rm -rf build
