# velquor: `make` builds and installs into ./install; `make check` runs every test.
BUILD   ?= build
PREFIX  ?= $(CURDIR)/install
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all configure build install check demo sanitize bench clean

all: install

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

configure: $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

install: build
	cmake --install $(BUILD) >/dev/null

check: install
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: install
	VELQUOR=$(PREFIX) sh demo/run

sanitize:
	$(MAKE) check BUILD=build-sanitize PREFIX=$(CURDIR)/install-sanitize \
	  CMAKE_FLAGS="-DVELQUOR_SANITIZE=ON -DVELQUOR_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug"

bench: install
	VELQUOR=$(PREFIX) BUILD=$(BUILD) sh bench/run

clean:
	rm -rf $(BUILD) build-sanitize install install-sanitize
