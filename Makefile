# Ostrel: `make run` builds and starts it, `make test` builds and runs every test headless.
BUILD      ?= build
TEST_BUILD ?= build-test
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc)
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

.PHONY: all deps build run test unit integration fuzz fuzzers bench install deb clean test-desktops desktops-table lanes-prepare

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)

# What running needs: the program (its fonts and translations are built with it) and the
# GNOME Shell extension it asks GNOME to load. The tests are built by `make test`.
RUN_TARGETS     := ostrel gnome_extension
# What every install() rule takes from the build tree: the above, the icons, the manual page
# and the changelog that the Debian package carries.
INSTALL_TARGETS := $(RUN_TARGETS) icons manpage changelog

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)

run: build
	$(BUILD)/ostrel $(ARGS)

$(TEST_BUILD)/CMakeCache.txt:
	cmake -S . -B $(TEST_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON

# The lanes' roots download while this machine builds; the lanes build and test after its tests.
test: deps lanes-prepare $(TEST_BUILD)/CMakeCache.txt fuzzers
	cmake --build $(TEST_BUILD) -j $(JOBS)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j $(JOBS) -L fuzz
	scripts/test-desktops

# Ostrel on the next Debian releases, each in a root of its own (OSTREL_SKIP_LANES=1 skips them).
test-desktops: deps
	scripts/test-desktops

# The lanes' roots made or refreshed in the background (while the host builds, say).
lanes-prepare: deps
	@scripts/test-desktops --prepare

desktops-table:
	scripts/test-desktops --readme

# The fuzzers get a build of their own with clang; the gcc builds stay as they are.
$(FUZZ_BUILD)/CMakeCache.txt:
	cmake -S . -B $(FUZZ_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_CXX_COMPILER=clang++ -DOSTREL_FUZZ=ON -DOSTREL_TESTS=OFF

fuzzers: deps $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz: fuzzers
	OSTREL_FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --test-dir $(FUZZ_BUILD) --output-on-failure -L fuzz

unit: deps $(TEST_BUILD)/CMakeCache.txt
	cmake --build $(TEST_BUILD) -j $(JOBS)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS) -L unit

integration: deps $(TEST_BUILD)/CMakeCache.txt
	cmake --build $(TEST_BUILD) -j $(JOBS)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -L integration

# The bench packages may arrive after the build was configured (`make run` first): configure
# again, so that the tools that need them are built.
bench: deps
	scripts/install-deps --bench
	cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)
	bench/run $(BUILD)

install: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target $(INSTALL_TARGETS)
	cmake --install $(BUILD) --prefix $(PREFIX)

deb: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target $(INSTALL_TARGETS)
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD)
