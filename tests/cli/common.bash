# Sourced by every command-line test: QUV is the program under test (the
# test's first argument), CLI_TESTS this folder; the test runs in a scratch folder that is removed
# at its end, fail() counts a failure and finish() ends the test.
set -uo pipefail
QUV=$(realpath "$1")
# This folder, for the helpers beside the tests (blocks.py).
CLI_TESTS=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
WORK=$(mktemp -d)
trap 'chmod -R u+rwX "$WORK"; rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
FAILURES=0
CASE=""
fail() {
  echo "FAIL${CASE:+ $CASE}: $*" >&2
  FAILURES=$((FAILURES + 1))
}
finish() {  # name
  [ "$FAILURES" -eq 0 ] || exit 1
  echo "$1: ok"
}
