#!/usr/bin/env bash
# ./run fuzz [SECONDS] [READER...]: builds the libFuzzer targets (clang, ASan + UBSan) in their own
# folder and runs each reader's target in turn, one core, SECONDS each (default 60). New inputs go to
# <build>/corpus/<Reader>; the seeds in tests/fuzz/corpus stay as they are. ZAV_FUZZ_RUNS caps the
# executions per target. A finding is left in <build>/findings/<Reader>/ and ends the run with
# status 1. The readers are those with a tests/fuzz/<Reader>Fuzz.cpp; one without seeds in
# tests/fuzz/corpus/<Reader>/ stops the run before anything is built.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${ZAV_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
SECONDS_EACH=${1:-60}
shift || true
READERS=("$@")
if [ ${#READERS[@]} -eq 0 ]; then
  for target in "$ROOT"/tests/fuzz/*Fuzz.cpp; do
    name=$(basename "$target")
    READERS+=("${name%Fuzz.cpp}")
  done
fi
for reader in "${READERS[@]}"; do
  if [ ! -f "$ROOT/tests/fuzz/${reader}Fuzz.cpp" ]; then
    echo "No fuzz target for $reader (tests/fuzz/${reader}Fuzz.cpp)" >&2
    exit 2
  fi
  if [ -z "$(find "$ROOT/tests/fuzz/corpus/$reader" -type f -print -quit 2>/dev/null)" ]; then
    echo "Fuzz target $reader has no seeds in tests/fuzz/corpus/$reader/" >&2
    exit 2
  fi
done

cmake -S "$ROOT/tests/fuzz" -B "$BUILD" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  ${ZAV_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD" -j"$(nproc)"

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$ROOT/tests/fuzz/ubsan.supp"
status=0
printf '%-12s %12s %8s %8s %8s  %s\n' reader executions cov ft seconds result
for reader in "${READERS[@]}"; do
  corpus=$BUILD/corpus/$reader
  findings=$BUILD/findings/$reader
  mkdir -p "$corpus" "$findings"
  max_len=4096
  case $reader in
    # The JSON readers: deep texts need room far beyond libFuzzer's default.
    JsonText|PageBridge|UpdateCheck) max_len=1048576 ;;
  esac
  log=$BUILD/$reader.log
  start=$(date +%s)
  result=ok
  "$BUILD/${reader}Fuzz" -max_total_time="$SECONDS_EACH" ${ZAV_FUZZ_RUNS:+-runs=$ZAV_FUZZ_RUNS} \
    -max_len="$max_len" -rss_limit_mb=4096 -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "$ROOT/tests/fuzz/corpus/$reader" >"$log" 2>&1 || { result="FINDING (see $log)"; status=1; }
  elapsed=$(( $(date +%s) - start ))
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' <<<"$last" | awk '{print $2}')
  ft=$(grep -o 'ft: [0-9]*' <<<"$last" | awk '{print $2}')
  printf '%-12s %12s %8s %8s %8s  %s\n' "$reader" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$elapsed" "$result"
done
exit $status
