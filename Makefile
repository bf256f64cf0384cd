# The one entry point: deps, build, test, demo.
.PHONY: all deps build package test fuzz fuzz-corpus demo screenshots bench bench-adversarial clean deps-windows windows test-windows

# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 60
# Tests run at once: one a core and one more, since many wait on the tools
# they start (Ghostscript, mkfs, the program itself).
TEST_JOBS ?= $(shell echo $$(( $$(nproc) + 1 )))

# What the Windows build needs besides `make deps`: the MinGW-w64 cross
# compiler, zlib for it, and Wine to run the build's tools and the tests.
WINDOWS_PACKAGES = g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
# `make test` runs the Windows tests too when Wine and the cross compiler are
# there (auto); yes or no decides it.
WINDOWS_TESTS ?= auto

all: build

deps:
	@sh tools/install-deps.sh

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release

# build/release/quenrift_VERSION_ARCH.deb, for `apt install ./quenrift_*.deb`:
# both programs, their manual pages, the desktop entry and bash completion.
package: build
	cmake --build --preset release --target package

test: deps
	cmake --preset test >/dev/null
	cmake --build --preset test
	ctest --preset test -j $(TEST_JOBS)
	@if [ "$(WINDOWS_TESTS)" = yes ] || { [ "$(WINDOWS_TESTS)" = auto ] && command -v wine >/dev/null && \
	    command -v x86_64-w64-mingw32-g++-posix >/dev/null; }; then $(MAKE) test-windows; \
	  else echo "Windows tests not run (WINDOWS_TESTS=$(WINDOWS_TESTS); make test-windows runs them)"; fi

# Fresh fuzzing, with clang and libFuzzer; `make test` replays the kept corpus
# (fuzz/corpus/) instead.
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	sh fuzz/run_fuzzers.sh build/fuzz/bin build/fuzz $(FUZZ_SECONDS)

# After `make fuzz`: the kept corpus, minimised with what the runs found and
# every input that made a target fail, ready to commit.
fuzz-corpus: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	sh fuzz/keep_corpus.sh build/fuzz/bin build/fuzz

deps-windows: deps
	@sh tools/install-deps.sh $(WINDOWS_PACKAGES)

# build/windows/bin/quenrift-cli.exe, cross-built; it runs alone on Windows.
windows: deps-windows
	cmake --preset windows >/dev/null
	cmake --build --preset windows --target quenrift-cli

# The units that need no Linux tool and a rescue end to end, under Wine.
test-windows: windows
	cmake --build --preset windows
	ctest --preset windows -j $(TEST_JOBS)

demo: build
	sh tools/demo.sh build/release/bin

# The README's pictures of the window (docs/window-*.png).
screenshots: build
	cmake --build --preset release --target window_shots
	sh tools/window_shots.sh build/release docs

bench: build
	sh bench/engine_bench.sh build/release/bin build/bench
	sh bench/peer_bench.sh build/release/bin build/bench/peers

# Rescues of images where every sector starts a file that never ends (bench/ADVERSARIAL.md).
bench-adversarial: build
	python3 bench/adversarial_bench.py build/release/bin/quenrift-cli build/bench/adversarial

clean:
	rm -rf build
