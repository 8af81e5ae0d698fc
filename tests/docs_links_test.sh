#!/usr/bin/env bash
# The link check of the README and docs/: the tree's own pages resolve, and on a small fixture
# it reports exactly the broken links (a missing file, a missing heading, a copy of a heading
# too many) and none of those that resolve or only stand in code.
#
# Usage: docs_links_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(realpath "$1")
check="$source_dir/scripts/check-links.py"
fixture="$source_dir/tests/fixtures/links"
failures=0

if ! out=$(python3 "$check" "$source_dir"); then
    echo "FAIL: the tree's pages hold broken links:" >&2
    echo "$out" >&2
    failures=$((failures + 1))
fi

out=$(python3 "$check" "$fixture")
status=$?
if [ "$status" -ne 1 ]; then
    echo "FAIL: on the fixture the check exits $status, not 1" >&2
    failures=$((failures + 1))
fi
if ! diff -u "$fixture/expected.txt" <(printf '%s\n' "$out") >&2; then
    echo "FAIL: the fixture's report differs from the expected one (above)" >&2
    failures=$((failures + 1))
fi

exit $((failures > 0))
