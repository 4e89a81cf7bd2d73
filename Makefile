# The README's two commands (`make test`, `make run`) and the developer targets.
BUILD      ?= build
TSAN_BUILD ?= build-tsan
ASAN_BUILD ?= build-asan
BENCH_BUILD?= build-bench
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
# Test executables whose tests run under the thread sanitizer.
TSAN_TARGETS ?= VellCoreTests VellTensorTests VellPlatformTests VellCrashDiagnosticsTests VellStorageTests VellAudioTests VellModelStoreTests VellMLXRuntimeTests VellQwenRuntimeTests VellQwenASRTests
TSAN_LABELS  ?= VellCore|VellTensor|VellPlatform|VellCrashDiagnostics|VellStorage|VellAudio|VellModelStore|VellMLXRuntime|VellQwenRuntime|VellQwenASR
# Test executables whose tests run under the address, leak and undefined-behaviour sanitizers.
ASAN_TARGETS ?= VellCoreTests VellStorageTests VellAudioTests VellModelStoreTests VellPipelineTests VellAutomationTests VellMCPServerTests VellMacTests
# Of VellCore's tests the leg keeps the runtime's (the rest are values and text, and compiling
# them again under the sanitizers would cost a third of the leg).
ASAN_AREAS   ?= VellCore/Concurrency;VellCore/Diagnostics;VellCore/Pipeline
# Under the sanitizers each test executable is one test named after it: the leg runs exactly
# those it built (a module's desktop and widget tests stay with the plain build).
empty :=
space := $(empty) $(empty)
ASAN_TESTS    = ^($(subst $(space),|,$(strip $(ASAN_TARGETS))))$$
# The libFuzzer targets `make fuzz` builds (with clang, as CI does).
FUZZ_TARGETS ?= RTFReaderFuzz
# OpenBLAS's own worker threads are not instrumented; their hand-offs read as races.
TSAN_SUPPRESSIONS ?= $(CURDIR)/scripts/tsan.supp

CMAKE_FLAGS ?=
# Let ccache share objects between checkouts of the project side by side (worktrees).
export CCACHE_BASEDIR ?= $(abspath $(CURDIR)/..)
export CCACHE_NOHASHDIR ?= 1

.PHONY: deps configure build test run tsan asan bench fuzz format check-format clean gallery goldens

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Builds Vell One (and the helper program for agent applications), makes it the handler of
# vell:// links through a desktop entry, and starts it; a second `make run` brings the running
# one forward.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target vell-one VellMCP
	@./scripts/install-desktop-entry "$(abspath $(BUILD))/VellMac/vell-one"
	@$(BUILD)/VellMac/vell-one

tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELL_TSAN=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	@cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(TSAN_SUPPRESSIONS)" \
		ctest --output-on-failure -j $(JOBS) -L '$(TSAN_LABELS)' --timeout 900

# Debug with gcc, so that a fault shows at the line it happens on; a leak fails the test that left it.
asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=gcc \
		-DCMAKE_CXX_COMPILER=g++ -DVELL_SANITIZE=ON "-DVELL_TEST_AREAS=$(ASAN_AREAS)" $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target $(ASAN_TARGETS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS="detect_leaks=1 halt_on_error=1 strict_init_order=1 check_initialization_order=1" \
		UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
		ctest --output-on-failure -j $(JOBS) -R '$(ASAN_TESTS)' --timeout 900

bench: deps
	@march=$$(gcc -march=x86-64-v3 -E -x c /dev/null >/dev/null 2>&1 && grep -q avx2 /proc/cpuinfo && echo -march=x86-64-v3); \
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELL_BUILD_TESTS=OFF \
		-DVELL_BUILD_BENCH=ON -DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG $$march" \
		-DCMAKE_C_FLAGS_RELEASE="-O3 -DNDEBUG $$march" $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@mkdir -p $(BENCH_BUILD)/results
	@for exe in $(BENCH_BUILD)/bench/*; do \
		[ -x "$$exe" ] && [ -f "$$exe" ] || continue; \
		name=$$(basename "$$exe"); echo "== $$name"; \
		"$$exe" --benchmark_out="$(BENCH_BUILD)/results/$$name.json" --benchmark_out_format=json || exit 1; \
	done

# Rewrites every tracked C/C++ file to .clang-format; CI fails on a file that differs.
# Every design component in every state as PNGs (1x and 2x, light and dark, both themes), with one
# contact sheet per family, for review.
gallery: configure
	@cmake --build $(BUILD) -j $(JOBS) --target VellDesignGallery
	@$(BUILD)/VellDesign/VellDesignGallery $(BUILD)/gallery

# Rewrites the design components' golden pictures from the current painting (look at them before
# committing: the tests then hold the pictures to them).
goldens: configure
	@cmake --build $(BUILD) -j $(JOBS) --target VellDesignTests
	@VELL_UPDATE_GOLDENS=1 $(BUILD)/VellDesign/VellDesignTests --gtest_filter='Goldens.*'

format: deps
	@git ls-files -z -- '*.cpp' '*.hpp' '*.h' '*.c' '*.cc' | xargs -0 -n 64 -P $(JOBS) clang-format --style=file -i

check-format: deps
	@./scripts/check-format

fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_C_COMPILER=clang -DVELL_BUILD_TESTS=OFF -DVELL_BUILD_FUZZ=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(TSAN_BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
