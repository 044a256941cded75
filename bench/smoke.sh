#!/usr/bin/env bash
# Smoke run of the benchmark: builds qelto_bench and runs every benchmark once
# with a very short minimum time. It fails when the build fails or when a
# contender's output is wrong (every benchmark checks its decoder or encoder
# against the input before timing it); the times are printed, never judged.
#
#   bash bench/smoke.sh [BUILD_DIR]     (default: build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQELTO_TESTS=OFF -DQELTO_WERROR=$werror >/dev/null
cmake --build "$build" -j"$(nproc)" --target qelto_bench
"$build/bench/qelto_bench" --benchmark_repetitions=1 --benchmark_min_time=0.001 \
  --benchmark_enable_random_interleaving=false
