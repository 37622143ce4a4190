# Entry points: `make demo`, `make run ARGS="..."`, `make test`, `make bench`.
# Each installs the Debian packages it needs when they are missing.

PACKAGES := g++ cmake make pkg-config libboost1.81-dev libboost-url1.81-dev \
            libboost-json1.81-dev rapidjson-dev libssl-dev libgtest-dev libgmock-dev \
            libbenchmark-dev openssl libsqlite3-dev sqlite3 chromium
JOBS ?= $(shell nproc)
ARGS ?=
# Extra CMake options for `make test`, e.g. CMAKE_FLAGS=-DVELMORA_WERROR=ON.
CMAKE_FLAGS ?=

.PHONY: deps build run demo test bench clean

deps:
	@./scripts/install-deps.sh $(PACKAGES)

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS) --target velmora-stats

run: build
	./build/velmora-stats $(ARGS)

# Builds the tool and a local demo server, then runs the tool end to end on
# the sample data of data/demo/ in demo/ (no account, no network).
demo: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS) --target velmora-stats velmora-demo-server
	./scripts/demo.sh

test: deps
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	@echo "Benchmarks are in build-bench/bench/"

clean:
	rm -rf build build-test build-bench demo
