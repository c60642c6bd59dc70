# Slatewise: `make run` opens the program, `make test` builds with sanitizers and runs every test.
# Both install what is missing first (scripts/setup.sh).

JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja
ARGS ?= --demo

.PHONY: all setup setup-run run build test bench fuzz tsan clean

all: build

# Running needs fewer packages than testing: `make run` installs only the program's.
setup-run:
	@./scripts/setup.sh run

setup:
	@./scripts/setup.sh test

build/run/build.ninja: CMakeLists.txt | setup-run
	@cmake -S . -B build/run $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF >/dev/null

build: setup-run build/run/build.ninja
	@cmake --build build/run --target slatewise -j $(JOBS)

run: build
	./build/run/slatewise $(ARGS)

build/test/build.ninja: CMakeLists.txt | setup
	@cmake -S . -B build/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON >/dev/null

# Ends with the build's and the tests' wall-clock times (CI runs this too), so that a change
# that makes either slower shows; DEVELOPERS.md keeps the figures to compare with.
test: setup build/test/build.ninja
	@start=$$(date +%s); \
	cmake --build build/test -j $(JOBS); status=$$?; built=$$(date +%s); \
	if [ $$status -eq 0 ]; then \
	  (cd build/test && ctest --output-on-failure -j $(JOBS) --timeout 300); status=$$?; \
	fi; \
	tested=$$(date +%s); \
	awk -v b=$$((built - start)) 'BEGIN { printf "Build time: %.1f minutes\n", b / 60 }'; \
	awk -v t=$$((tested - built)) 'BEGIN { printf "Test time: %.1f minutes\n", t / 60 }'; \
	exit $$status

# Every benchmark program adds its figures with targets to build/run/bench-figures.txt
# (benchmarks/against_reference.h), printed as one table at the end.
bench: setup build/run/build.ninja
	@cmake -S . -B build/run -DQM_TESTS=ON >/dev/null
	@cmake --build build/run --target benchmarks -j $(JOBS)
	@rm -f build/run/bench-figures.txt
	@status=0; for b in build/run/benchmarks/bench_*; do echo "== $$b"; \
	  QM_BENCH_FIGURES=$(CURDIR)/build/run/bench-figures.txt $$b || { status=1; break; }; done; \
	echo; echo "== Figures against their targets (name | ours | reference | ratio | target)"; \
	cat build/run/bench-figures.txt 2>/dev/null || echo "(none)"; exit $$status

build/fuzz/build.ninja: CMakeLists.txt | setup
	@cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null

fuzz: setup build/fuzz/build.ninja
	@cmake --build build/fuzz -j $(JOBS)
	@for f in build/fuzz/fuzz/fuzz_*; do n=$${f##*/fuzz_}; echo "== $$n"; \
	  mkdir -p build/fuzz/found/$$n; \
	  $$f -max_total_time=$${FUZZ_SECONDS:-60} build/fuzz/found/$$n fuzz/corpus/$$n || exit 1; done

build/tsan/build.ninja: CMakeLists.txt | setup
	@cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQM_TSAN=ON >/dev/null

tsan: setup build/tsan/build.ninja
	@cmake --build build/tsan -j $(JOBS)
	@cd build/tsan && ctest --output-on-failure -j $(JOBS) --timeout 300

clean:
	rm -rf build
