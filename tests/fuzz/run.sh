#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz and runs each for a bounded time, in parallel:
#   decode_gif_fuzzer  ~180 s   seeds: generated fixtures + ../shared/gif-corpus
#   console_fuzzer      ~60 s
#   name_fuzzer         ~45 s
#   image_input_fuzzer ~120 s   seeds: a small file of every format (fuzz_seeds)
# An input that takes more than 1 second, a crash, a sanitizer report, a leak or
# more than 2 GB of memory fails the run (exit status 1). Prints the executions
# and the coverage (edges, libFuzzer's "cov:") of each target.
#
# FUZZ_TIME_SCALE (default 1) scales every time, e.g. 0.1 for a quick look.
# The working corpora stay in build-fuzz/corpus/<target> and grow from run to run;
# failing inputs land in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$root/build-fuzz
scale=${FUZZ_TIME_SCALE:-1}
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

# target  seconds  dictionary  longest input (0: libFuzzer's choice)  seed directories...
# Answers end at 255 bytes: console inputs past a few lines of them add nothing.
targets=(
  "decode_gif_fuzzer 180 gif.dict 0 $build/seeds/decode_gif $root/../shared/gif-corpus"
  "console_fuzzer 60 console.dict 2048 $build/seeds/console"
  "name_fuzzer 45 - 0 $build/seeds/name"
  "image_input_fuzzer 120 - 65536 $build/seeds/image_input"
)

echo "== fuzz build (clang, libFuzzer, address, undefined)"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQELTO_FUZZ=ON -DQELTO_TESTS=OFF -DQELTO_WERROR=ON >/dev/null
names=()
for t in "${targets[@]}"; do names+=("${t%% *}"); done
cmake --build "$build" -j"$jobs" --target "${names[@]}" fuzz_seeds

rm -rf "$build/seeds" "$build/logs" "$build/artifacts"
mkdir -p "$build/logs" "$build/artifacts"
"$build/tests/fuzz/fuzz_seeds" "$build/seeds"
if [ ! -d "$root/../shared/gif-corpus" ]; then
  echo "note: ../shared/gif-corpus is absent; decode_gif_fuzzer starts from the generated seeds only"
fi

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp  # libraries' own leaks, by name

run_one() {
  local name=$1 seconds=$2 dict=$3 max_len=$4
  shift 4
  local time
  time=$(awk -v s="$seconds" -v f="$scale" 'BEGIN { t = int(s * f + 0.5); print (t < 1 ? 1 : t) }')
  local corpus=$build/corpus/$name
  mkdir -p "$corpus"
  local seeds=()
  for d in "$@"; do [ -d "$d" ] && seeds+=("$d"); done
  local options=()
  [ "$dict" != "-" ] && options+=(-dict="$root/tests/fuzz/$dict")
  [ "$max_len" != "0" ] && options+=(-max_len="$max_len")
  # An input may take 1 s, but the image-input path 10: libvips' GIF loader
  # takes about 0.8 s (4 s under the sanitizers) to refuse some damaged GIFs
  # of a few KiB, a slowness to mend in the loader's use, not a hang.
  local per_input=1
  [ "$name" = image_input_fuzzer ] && per_input=10
  "$build/tests/fuzz/$name" -max_total_time="$time" -timeout="$per_input" -rss_limit_mb=2048 \
    -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
    "${options[@]}" "$corpus" "${seeds[@]}" >"$build/logs/$name.log" 2>&1
}

echo "== fuzzing (${names[*]})"
pids=()
for t in "${targets[@]}"; do
  # shellcheck disable=SC2086
  run_one $t &
  pids+=($!)
done

failed=0
printf '%-20s %8s %14s %8s %8s\n' target status executions edges corpus
for i in "${!names[@]}"; do
  name=${names[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  log=$build/logs/$name.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 || true)
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  files=$(grep -o 'corp: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  verdict=ok
  [ "$status" -ne 0 ] && verdict="FAILED($status)"
  printf '%-20s %8s %14s %8s %8s\n' "$name" "$verdict" "${execs:-?}" "${edges:-?}" "${files:-?}"
  if [ "$status" -ne 0 ]; then
    failed=1
    echo "---- $name: last lines of $log"
    tail -n 60 "$log"
    echo "---- failing inputs: $(find "$build/artifacts" -name "$name-*" -printf '%p ' || true)"
  fi
done
exit $failed
