# Two commands do all set-up on a fresh Debian machine:
#   make run    installs missing packages, builds, runs pelgrave
#   make test   installs missing packages, builds, runs every test
# and, for CI and fuzzing:
#   make test-sanitize   the tests under AddressSanitizer and UBSan
#   make fuzz            libFuzzer on every target (FUZZ_SECONDS=60 each)
#   make docs            docs/keywords.md and docs/types.md made again

BUILD   ?= build
JOBS    ?= $(shell nproc)
# Debian packages the build and the tests need.
PACKAGES = cmake g++ make libgtest-dev libbenchmark-dev giflib-tools python3-pil qt6-base-dev fonts-dejavu-core \
           xvfb openbox xdotool imagemagick x11-utils poppler-utils locales
# Only `make fuzz` needs these: libFuzzer comes with clang.
FUZZ_PACKAGES = clang
# Packages only the benchmarks use: MPFR, which bench/bignum.cpp compares
# with.  Without it that comparison is left out of the build.
BENCH_PACKAGES = libmpfr-dev

# The suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# (with g++ the out-of-range float-to-integer conversions are a check of
# their own).
SANITIZE_BUILD ?= build-sanitize
SANITIZE_ENV = \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan_suppressions.txt

# libFuzzer runs of every fuzz/<target>.cpp, FUZZ_SECONDS each, side by side.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= $(sort $(basename $(notdir $(wildcard fuzz/*.cpp))))
# FUZZ_FORK=N runs each target in N workers that go on past a finding.
FUZZ_FORK    ?=

.PHONY: all deps fuzz-deps bench-deps build programs test test-sanitize fuzz run bench docs clean

all: build

# Installs the missing packages of a list: as root with apt-get, else
# through sudo -n, else it prints the command and stops.
define install_missing
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing missing packages:$$missing"; \
	    (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing) || exit 1; \
	  elif sudo -n true 2>/dev/null; then \
	    echo "Installing missing packages:$$missing"; \
	    (sudo -n apt-get update -qq && sudo -n DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing) || exit 1; \
	  else \
	    echo "Missing packages; install them with:"; \
	    echo "  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

fuzz-deps:
	$(call install_missing,$(FUZZ_PACKAGES))

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

# Only what a run needs: the programs, the window module, the help file and
# the data files (no test, fuzz replay or benchmark).
programs: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$(JOBS) --target programs

test: build
	ctest --test-dir $(BUILD) -j"$(JOBS)" --output-on-failure

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPELGRAVE_SANITIZE=address,undefined,float-cast-overflow >/dev/null
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	$(SANITIZE_ENV) ctest --test-dir $(SANITIZE_BUILD) -j"$(JOBS)" --output-on-failure

# New corpus entries go to $(FUZZ_BUILD)/fuzz-corpus/<target>/, crashing
# inputs to $(FUZZ_BUILD)/fuzz-crashes/<target>/ (minimise one and add it
# to tests/data/fuzz/<target>/, where `make test` replays it).
fuzz: deps fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELGRAVE_FUZZ=ON \
	  -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_targets
	bash tools/run_fuzz $(if $(FUZZ_FORK),--fork $(FUZZ_FORK)) $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS) $(FUZZ_TARGETS)

# With a display the real window opens; without one the built-in default is
# rendered headless and saved.
run: programs
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  ./$(BUILD)/pelgrave; \
	else \
	  echo "No display: rendering the built-in default with batch=yes"; \
	  cd $(BUILD) && ./pelgrave batch=yes savename=default.gif overwrite=yes && \
	  echo "Saved $(BUILD)/default.gif"; \
	fi

bench-deps:
	$(call install_missing,$(BENCH_PACKAGES))

bench: bench-deps build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$(JOBS) --target benchmarks
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done

# docs/keywords.md and docs/types.md made again from the program's tables
# (the test ReferenceDocs.committed fails while they differ).
docs: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$(JOBS) --target docs

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
