#!/usr/bin/env bash
# Builds the libFuzzer targets of the import readers with clang (address and
# undefined-behaviour sanitizers, leak detection on) and runs each one in
# turn, niced, for SECONDS_PER_TARGET seconds (default 600), starting from
# seed files written by fuzz_seeds and keeping the corpus it grows under
# build-fuzz/corpus/<format>. Crashes are saved under build-fuzz/crashes.
#
#   scripts/fuzz.sh [format ...]      formats: xlsx ods xls csv dbf xml (default: all)
#   SECONDS_PER_TARGET=60 scripts/fuzz.sh csv
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(clang-14 libclang-rt-14-dev)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
./scripts/setup.sh

BUILD=build-fuzz
formats=("$@")
[ ${#formats[@]} -eq 0 ] && formats=(xlsx ods xls csv dbf xml)
targets=(fuzz_seeds)
for f in "${formats[@]}"; do targets+=("fuzz_$f"); done

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DOSTERVAL_FUZZ=ON -DOSTERVAL_BUILD_TESTS=OFF -DOSTERVAL_BUILD_BENCH=OFF >/dev/null
nice cmake --build "$BUILD" -j2 --target "${targets[@]}"

seeds="$BUILD/seeds"
"$BUILD/tests/fuzz/fuzz_seeds" "$seeds"
mkdir -p "$BUILD/crashes"
for f in "${formats[@]}"; do
  corpus="$BUILD/corpus/$f"
  mkdir -p "$corpus"
  echo "== fuzz_$f: ${SECONDS_PER_TARGET:-600} s" >&2
  start=$(date +%s)
  # .xls workbooks are parsed in a child process; the library's faults end
  # the child (reported unsymbolised, to keep the pace) and the file is refused.
  asan=""
  [ "$f" = xls ] && asan="symbolize=0"
  ASAN_OPTIONS="$asan" nice -n 19 "$BUILD/tests/fuzz/fuzz_$f" "$corpus" "$seeds/$f" \
    -max_total_time="${SECONDS_PER_TARGET:-600}" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$BUILD/crashes/$f-" 2>"$BUILD/fuzz_$f.log" || {
      echo "fuzz_$f: FAULT, see $BUILD/fuzz_$f.log and $BUILD/crashes" >&2; tail -40 "$BUILD/fuzz_$f.log" >&2; exit 1; }
  end=$(date +%s)
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD/fuzz_$f.log" | grep -o '[0-9]*$' || echo 0)
  files=$(find "$corpus" -type f | wc -l)
  kb=$(du -sk "$corpus" | cut -f1)
  echo "fuzz_$f: $((end - start)) s, $runs runs ($((runs / (end - start > 0 ? end - start : 1))) exec/s), corpus $files files ($kb KiB), no crash, no leak" >&2
done
