# The two set-up commands: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: deps configure build run test bench test-sanitize fuzz fuzz-ci screenshots clean package

deps:
	@bash tools/install_deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/tunelot

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy ctest --output-on-failure -j $(JOBS)

# The Debian package, $(PACKAGE_BUILD)/tunelot_<version>_<arch>.deb, from a Release build of
# the program alone: CPack builds every target of the folder it packages, and here that is
# just the program, not the tests and benchmarks.
PACKAGE_BUILD ?= build-package
package: deps
	@cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DTUNELOT_BUILD_TESTS=OFF \
		-DTUNELOT_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy "$$b"; done; true

# Redraws docs/control_window*.png from the real window under a virtual X display.
screenshots: configure
	@bash tools/screenshot.sh $(BUILD)
	@bash tools/screenshot_guest.sh $(BUILD)

# The folder walk's tests under ThreadSanitizer: its thread and its stop flag are the program's
# own. A core-only build (no widget layer), building just those tests and the library. Qt's
# libraries are not instrumented, so work handed over through Qt's own locks and queues (the
# worker pool, the store writer) would be reported as races that Qt's locks in fact order.
TSAN_BUILD ?= build-tsan
.PHONY: test-tsan
test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUNELOT_SANITIZE=thread \
		-DTUNELOT_BUILD_UI=OFF -DTUNELOT_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_folder_walk
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
		./$(TSAN_BUILD)/tests/library/test_folder_walk --gtest_filter='ImportFolder.*'

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, then the folder walk's
# tests under ThreadSanitizer. Unoptimised with line tables only: it builds in about half the
# time of an optimised build with full debug information, which keeps CI short.
ASAN_BUILD ?= build-asan
ASAN_CMAKE_FLAGS ?=
test-sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O0 \
		-DTUNELOT_SANITIZE=address,undefined -DTUNELOT_BUILD_BENCH=OFF $(ASAN_CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
		ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0" \
		LSAN_OPTIONS="suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0" \
		UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
		ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-tsan

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(PACKAGE_BUILD)

# The libFuzzer targets (clang, with AddressSanitizer and UndefinedBehaviorSanitizer), each run
# for FUZZ_SECONDS from its committed seeds; new inputs go to $(FUZZ_BUILD)/corpus, and a
# finding is written to $(FUZZ_BUILD)/findings and fails the run. FUZZ_BUILD may be a path
# relative to the source folder or an absolute one. FUZZ_JOBS targets run side by side, one a
# processor: each still has its whole FUZZ_SECONDS.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= $(JOBS)
FUZZ_TARGETS = fuzz_library_file fuzz_cards_file fuzz_title_cleaner fuzz_show_journal \
	fuzz_mp4_boxes fuzz_id3v2_chapters fuzz_phone_messages fuzz_patterns_file \
	fuzz_song_analysis_cache fuzz_venue_file fuzz_song_notes
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTUNELOT_BUILD_FUZZ=ON \
		-DTUNELOT_BUILD_UI=OFF -DTUNELOT_BUILD_TESTS=OFF -DTUNELOT_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	@bash tools/run_fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)

# CI's run of the same: every target for FUZZ_CI_SECONDS, so that a finding, or an oracle that
# no longer agrees with the code, shows on the next submission. The build is the fuzz targets'
# own (the code they test and the sanitizers), a few minutes at most.
# Two targets a processor there: each still runs its whole time and replays every committed seed
# first (what CI's short run is for), and the run takes half as long.
FUZZ_CI_SECONDS ?= 20
FUZZ_CI_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
fuzz-ci:
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_CI_SECONDS) FUZZ_JOBS=$(FUZZ_CI_JOBS)
