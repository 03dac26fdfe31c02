#!/usr/bin/env bash
# Fuzzes the readers of the files an import takes (CSV, .xlsx, .xls) and the import's
# plan over what they read, each for a bounded time, with libFuzzer and the address and
# undefined-behaviour sanitizers (clang 14, a build folder of its own: build-fuzz, only
# the fuzz programs). Fails when a target finds a fault: the input that found it is
# written to build-fuzz/artifacts/ (mend the fault, then keep the input in
# tests/fuzz/corpus/<target>/, which every test run replays: fuzz_replay).
# Without clang or libFuzzer it says so and does nothing.
#   scripts/fuzz.sh [seconds per target (60)] [target ...]   targets: csv xlsx xls plan
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(csv xlsx xls plan)

if ! command -v clang++-14 >/dev/null 2>&1; then
  echo "fuzz: skipped, clang++-14 is missing (apt-get install clang-14 libclang-rt-14-dev)."
  exit 0
fi
if [ ! -f "$(clang++-14 -print-file-name=libclang_rt.fuzzer-x86_64.a)" ]; then
  echo "fuzz: skipped, libFuzzer is missing (apt-get install libclang-rt-14-dev)."
  exit 0
fi

sanitize="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DKESTROVA_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_targets

status=0
mkdir -p build-fuzz/artifacts
for target in "${targets[@]}"; do
  # New inputs the fuzzer finds go to build-fuzz/corpus (kept between runs); the kept
  # inputs of the source tree are read, never written.
  mkdir -p "build-fuzz/corpus/$target"
  echo "fuzz: $target for ${seconds} s"
  if ! ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0:quarantine_size_mb=64 UBSAN_OPTIONS=print_stacktrace=1 \
       "build-fuzz/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -dict="tests/fuzz/$target.dict" \
       -artifact_prefix="build-fuzz/artifacts/$target-" \
       "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target" >"build-fuzz/fuzz-$target.log" 2>&1; then
    echo "fuzz: $target found a fault:"
    tail -n 60 "build-fuzz/fuzz-$target.log"
    status=1
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "build-fuzz/fuzz-$target.log" | sed "s/^/fuzz: $target /" || true
  fi
done
exit $status
