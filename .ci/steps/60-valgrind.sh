#!/usr/bin/env bash
# One end-to-end import of the example under valgrind's memcheck, leaks
# included, one of a problem file, and one import that stops at a rejected
# line, so that the error path is checked as well.
set -euo pipefail
cd "$(dirname "$0")/../.."

PROGRAM=${ORVANE_VALGRIND_PROGRAM:-build/bin/orvane-import}
if [ ! -x "$PROGRAM" ]; then
  echo "$PROGRAM is missing: build the dev preset first" >&2
  exit 1
fi
MEMCHECK=(valgrind --quiet --suppressions=.ci/valgrind.supp --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
  --show-leak-kinds=definite,indirect)

echo "valgrind: the example with its coordinates"
"${MEMCHECK[@]}" "$PROGRAM" -q examples/roads-grid.gr -c examples/roads-grid.co

echo "valgrind: a min-cost flow file through the problem import"
"${MEMCHECK[@]}" "$PROGRAM" -q --plugin "DIMACS problems (.max .min .asn .col)" \
  tests/fixtures/problems/small.min

echo "valgrind: a file rejected at its third line"
status=0
"${MEMCHECK[@]/--error-exitcode=1/--error-exitcode=99}" "$PROGRAM" -q \
  tests/fixtures/bad/id-zero-a-line-3.gr 2>/dev/null || status=$?
if [ "$status" -ne 1 ]; then
  echo "expected the import's own exit status 1, got $status (99: valgrind found errors)" >&2
  "${MEMCHECK[@]}" "$PROGRAM" -q tests/fixtures/bad/id-zero-a-line-3.gr || true
  exit 1
fi
echo "valgrind: clean"
