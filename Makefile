# Entry points: `make demo`, `make run ARGS="..."`, `make test`, `make bench`,
# `make fuzz`. Each installs the Debian packages it needs when they are missing.

# What building and running the tool needs (make run, make demo).
PACKAGES := g++ cmake make pkg-config libboost1.81-dev libboost-url1.81-dev \
            libboost-json1.81-dev rapidjson-dev libssl-dev openssl libsqlite3-dev sqlite3 libpq-dev
# What the tests and benchmarks add: GoogleTest, Google Benchmark, Chromium
# for the report's browser test, and PostgreSQL's server for the tests of the
# shared archive (each starts a throwaway cluster).
TEST_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev chromium postgresql
# Only `make fuzz` needs these: clang with libFuzzer and its sanitizer runtimes.
FUZZ_PACKAGES := clang-19 libclang-rt-19-dev
# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
ARGS ?=
# Extra CMake options for `make test` and `make fuzz`, e.g. CMAKE_FLAGS=-DVELMORA_WERROR=ON.
CMAKE_FLAGS ?=

.PHONY: deps test-deps fuzz-deps build run demo demo-group test bench fuzz clean

deps:
	@./scripts/install-deps.sh $(PACKAGES)

test-deps:
	@./scripts/install-deps.sh $(PACKAGES) $(TEST_PACKAGES)

fuzz-deps:
	@./scripts/install-deps.sh $(PACKAGES) $(FUZZ_PACKAGES)

# The tool and the demo need none of the tests' libraries.
build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build build -j $(JOBS) --target velmora-stats

run: build
	./build/velmora-stats $(ARGS)

# Builds the tool and a local demo server, then runs the tool end to end on
# the sample data of data/demo/ in demo/ (no account, no network).
demo: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build build -j $(JOBS) --target velmora-stats velmora-demo-server
	./scripts/demo.sh

# The demo of a group: a throwaway PostgreSQL cluster holds the archive of both
# demo players, fetched, backfilled and reported with --players and --archive.
demo-group:
	@./scripts/install-deps.sh $(PACKAGES) postgresql
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build build -j $(JOBS) --target velmora-stats velmora-demo-server
	./scripts/demo-group.sh

test: test-deps
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

bench: test-deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	@echo "Benchmarks are in build-bench/bench/"

# Builds the libFuzzer targets of fuzz/ with clang-19 into build-fuzz/ and runs
# each for FUZZ_SECONDS seconds (make fuzz FUZZ_SECONDS=20).
fuzz: fuzz-deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-19 \
	      -DVELMORA_FUZZ=ON -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS) --target velmora_fuzzers
	./scripts/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-test build-bench build-fuzz demo demo-group
