#!/usr/bin/env bash
# Builds the fuzz targets (the project configured with -DQFN_FUZZ=ON: clang,
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) and runs each
# of them for a bounded time, all at once. Usage: fuzz/build.sh [seconds per
# target, default 60]. FUZZ_BUILD names the build directory (default
# build-fuzz).
# Exits non-zero when a target found a crash (its input is then in
# <build>/crashes/<target>/ and belongs in fuzz/regressions/<target>/) or
# ended in any other way than its time running out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${FUZZ_BUILD:-$root/build-fuzz}")
seconds=${1:-60}

# The library uses std::source_location, which clang has from version 15.
find_clang() {
  for candidate in clang++-19 clang++-18 clang++-17 clang++-16 clang++-15 clang++; do
    command -v "$candidate" >/dev/null || continue
    if echo '#include <source_location>
      extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) {
        return static_cast<int>(std::source_location::current().line()) * 0; }' |
      "$candidate" -std=c++20 -fsanitize=fuzzer -x c++ - -o /dev/null 2>/dev/null; then
      echo "$candidate"
      return
    fi
  done
}
cxx=$(find_clang)
if [ -z "$cxx" ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  echo "fuzz: installing clang-16 libclang-rt-16-dev"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-16 libclang-rt-16-dev >/dev/null ||
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-16 libclang-rt-16-dev >/dev/null; } || true
  cxx=$(find_clang)
fi
if [ -z "$cxx" ]; then
  echo "fuzz: needs clang 15 or later with libFuzzer; on Debian: apt-get install clang-16 libclang-rt-16-dev" >&2
  exit 2
fi

cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$cxx" -DQFN_FUZZ=ON >/dev/null
cmake --build "$out"
mapfile -t targets <"$out/fuzz_targets.txt"

mkdir -p "$out/logs"
# Crash inputs of earlier runs stay for a look, but only this run's count.
stamp="$out/logs/started"
touch "$stamp"
declare -A pids
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/crashes/$t" "$out/run/$t"
  inputs=("$out/corpus/$t" "$root/fuzz/corpus/$t")
  [ -d "$root/fuzz/regressions/$t" ] && inputs+=("$root/fuzz/regressions/$t")
  # Each target runs in an empty directory of its own: the file-name rules
  # look at the working directory.
  (cd "$out/run/$t" &&
    exec "$out/bin/fuzz_$t" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$out/crashes/$t/" \
      "${inputs[@]}") \
    >"$out/logs/$t.log" 2>&1 &
  pids[$t]=$!
done
# Each target's own exit status: one that died without leaving a crash file
# (killed, out of memory, a failed start) fails the run as well.
declare -A status
for t in "${targets[@]}"; do
  status[$t]=0
  wait "${pids[$t]}" || status[$t]=$?
done

failed=0
passed=0
printf '%-18s %12s %10s %8s %8s %7s\n' target executions exec/s corpus crashes status
for t in "${targets[@]}"; do
  log=$out/logs/$t.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  crashes=$(find "$out/crashes/$t" -type f -newer "$stamp" | wc -l)
  corpus=$(find "$out/corpus/$t" "$root/fuzz/corpus/$t" -type f | wc -l)
  printf '%-18s %12s %10s %8s %8s %7s\n' "$t" "${runs:-?}" "${rate:-?}" "$corpus" "$crashes" "${status[$t]}"
  if [ "$crashes" -ne 0 ] || [ "${status[$t]}" -ne 0 ]; then
    failed=1
    grep -m1 -E 'property broken|ERROR' "$log" || echo "$t: exit status ${status[$t]}, see $log"
  else
    passed=$((passed + 1))
  fi
done
echo "fuzz: $passed passed, $((${#targets[@]} - passed)) failed"
exit $failed
