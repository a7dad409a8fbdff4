# velquor: `make` builds and installs into ./install; `make demo` runs the demonstration;
# `make check` installs what the tests need (.ci/deps) and runs every test.
BUILD   ?= build
PREFIX  ?= $(CURDIR)/install
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# Ninja where there is one: it compiles a program's objects while the libraries it links still build.
GENERATOR ?= $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)

.PHONY: all configure build install check deps test demo sanitize bench clean

all: install

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

configure: $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

install: build
	cmake --install $(BUILD) >/dev/null

# The test frameworks and peers this machine lacks (the list is .ci/packages).
deps:
	sh .ci/deps build test

# Configured again after deps, so that a framework installed just now is found.
check: deps configure
	cmake -S . -B $(BUILD) -DVELQUOR_REQUIRE_TESTS=ON >/dev/null
	$(MAKE) install
	$(MAKE) test

test:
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
