# Two commands do all set-up on a fresh Debian machine:
#   make run    installs missing packages, builds, runs pelgrave
#   make test   installs missing packages, builds, runs every test

BUILD   ?= build
JOBS    ?= $(shell nproc)
# Debian packages the build and the tests need.
PACKAGES = cmake g++ make libgtest-dev libbenchmark-dev giflib-tools python3-pil qt6-base-dev fonts-dejavu-core
# Packages only the benchmarks use: MPFR, which bench/bignum.cpp compares
# with.  Without it that comparison is left out of the build.
BENCH_PACKAGES = libmpfr-dev

.PHONY: all deps bench-deps build test run bench clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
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

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

test: build
	ctest --test-dir $(BUILD) -j"$(JOBS)" --output-on-failure

# With a display the real window opens; without one the built-in default is
# rendered headless and saved.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  ./$(BUILD)/pelgrave; \
	else \
	  echo "No display: rendering the built-in default with batch=yes"; \
	  cd $(BUILD) && ./pelgrave batch=yes savename=default.gif overwrite=yes && \
	  echo "Saved $(BUILD)/default.gif"; \
	fi

bench-deps:
	@missing=""; \
	for p in $(BENCH_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing) || true; \
	  elif sudo -n true 2>/dev/null; then \
	    (sudo -n apt-get update -qq && sudo -n DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing) || true; \
	  else \
	    echo "Benchmarks built without:$$missing (install with: sudo apt-get install -y$$missing)"; \
	  fi; \
	fi

bench: bench-deps build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$(JOBS) --target benchmarks
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD)
