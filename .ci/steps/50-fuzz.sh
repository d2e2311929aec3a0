#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time, seeded from
# fuzz/corpus/<target>/, the test fixtures and the real files when present.
# Any crash, leak, sanitizer report, timeout or failed check fails the step;
# the input that caused it is kept under build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."

# Ten targets on the machine's cores: about four minutes for the step in all.
SECONDS_EACH=${ORVANE_FUZZ_SECONDS:-40}
REAL=../shared/data/real
FINDINGS=build-fuzz/findings

cmake --preset fuzz >/dev/null
TARGETS="fuzz_reader_bytes fuzz_reader_gzip fuzz_reader_zstd fuzz_reader_xz fuzz_reader_bzip2 \
  fuzz_import_graph fuzz_import_coordinates fuzz_import_problems fuzz_mutable_container \
  fuzz_string_property_read"
cmake --build --preset fuzz -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target $TARGETS

rm -rf "$FINDINGS"
mkdir -p "$FINDINGS"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The seed folders of a target that exist; libFuzzer stops at a missing one.
seeds() {
  local target=$1 dir
  local dirs="fuzz/corpus/$target"
  case $target in
    fuzz_import_graph | fuzz_reader_bytes) dirs="$dirs tests/fixtures/plugin tests/fixtures/bad $REAL" ;;
    fuzz_import_coordinates) dirs="$dirs $REAL" ;;
    fuzz_import_problems) dirs="$dirs tests/fixtures/problems ../shared/data/family" ;;
  esac
  for dir in $dirs; do
    [ -d "$dir" ] && echo "$dir"
  done
  return 0
}

run_target() {
  local target=$1
  mkdir -p "$WORK/$target" "$FINDINGS/$target"
  # The first folder receives the new inputs; the seed folders are only read.
  if build-fuzz/bin/"$target" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 \
      -max_len=16384 -timeout=25 -print_final_stats=1 \
      -artifact_prefix="$FINDINGS/$target/" "$WORK/$target" $(seeds "$target") \
      >"$WORK/$target.log" 2>&1; then
    echo "$target: no finding ($(grep -aE '^stat::number_of_executed_units' "$WORK/$target.log" |
      awk '{print $2}') runs)"
  else
    echo "$target: FINDING"
    tail -n 60 "$WORK/$target.log"
    return 1
  fi
}

# As many at once as there are cores, so a two-core machine takes two rounds.
PARALLEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
failed=0
running=0
for target in $TARGETS; do
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$PARALLEL" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done

if [ "$failed" -ne 0 ]; then
  echo "fuzzing found inputs that break the code; they are in $FINDINGS/"
  find "$FINDINGS" -type f -print
  exit 1
fi
echo "fuzzing: every target ran ${SECONDS_EACH}s without a finding"
