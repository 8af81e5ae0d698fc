#!/usr/bin/env bash
# dornick's bash completion: it offers exactly the options dornick --help lists, completes each
# option's value (files, languages) in both forms bash hands it ("--config FILE" and
# "--config=FILE", split at "=" or not), and offers nothing dornick would refuse.
#
# Usage: tool_completion_test.sh COMPLETION_FILE DORNICK
set -uo pipefail
completion=$(realpath "$1")
dornick=$(realpath "$2")

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# shellcheck source=/dev/null
source "$completion" || { echo "FAIL: $completion cannot be sourced" >&2; exit 1; }

# The replies for a command line given as its words, the last one being the word completed
# (bash's COMP_WORDS), sorted and joined by "|".
replies() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _dornick
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|'
}

# A folder of its own for the file names, removed however the test ends.
fixture=$(mktemp -d)
trap 'rm -rf "$fixture"' EXIT
mkdir "$fixture/sub"
# A name that is a pattern too: it stays the one name, never the names it would match.
touch "$fixture/a.ini" "$fixture/b.ini" "$fixture/with space.ini" "$fixture/[ab].ini"
cd "$fixture" || exit 1

# The options and what each takes, as --help has them: "  --name VALUE   text".
help=$("$dornick" --lang en --help) || fail "dornick --help failed"
declare -A takes=()
while read -r name value; do
    takes[$name]=$value
done < <(sed -nE 's/^  (--[a-z-]+)( (FILE|de\|en))?  .*/\1 \3/p' <<<"$help")
((${#takes[@]} > 0)) || fail "no option found in dornick --help"

listed=$(printf '%s\n' "${!takes[@]}" | LC_ALL=C sort | paste -sd '|')
[ "$(replies dornick '')" = "$listed" ] ||
    fail "dornick <Tab> offers '$(replies dornick '')', --help lists '$listed'"
for name in "${!takes[@]}"; do
    case ${takes[$name]} in
        FILE) expected='[ab].ini|a.ini|b.ini|sub|with space.ini' ;;
        'de|en') expected='de|en' ;;
        *) continue ;;  # a flag: the table below has what follows one
    esac
    got=$(replies dornick "$name" '')
    [ "$got" = "$expected" ] || fail "dornick $name <Tab> gives '$got', expected '$expected'"
done

# words (the last one completed, "=" a word of its own as bash splits it) -> replies
cases=(
    "dornick --c"                          "--check|--config|--connect"
    "dornick --lang e"                     "en"
    "dornick --lang ="                     "de|en"
    "dornick --lang = e"                   "en"
    "dornick --lang=e"                     "--lang=en"
    "dornick --config a"                   "a.ini"
    "dornick --config = w"                 "with space.ini"
    "dornick --config ["                   "[ab].ini"
    "dornick --log=["                      "--log=[ab].ini"
    "dornick --log=w"                      "--log=with space.ini"
    "dornick --log=s"                      "--log=sub"
    "dornick --lang x"                     ""
    "dornick a"                            ""
    # Nothing twice, and no check beside a dry run, a log, a document or metrics.
    "dornick --config a.ini --c"           "--check|--connect"
    "dornick --config = a.ini --c"         "--check|--connect"
    "dornick --config=a.ini --"            "--check|--connect|--dry-run|--help|--json|--lang|--log|--metrics|--verbose|--version"
    "dornick --check --"                   "--config|--connect|--help|--lang|--verbose|--version"
    "dornick --check --connect --"         "--config|--help|--lang|--verbose|--version"
    "dornick --connect --"                 "--check|--config|--help|--lang|--verbose|--version"
    "dornick --dry-run --"                 "--config|--help|--json|--lang|--log|--metrics|--verbose|--version"
    "dornick --log = x.log --"             "--config|--dry-run|--help|--json|--lang|--metrics|--verbose|--version"
    "dornick --json --"                    "--config|--dry-run|--help|--lang|--log|--metrics|--verbose|--version"
    "dornick --metrics=x.prom --"          "--config|--dry-run|--help|--json|--lang|--log|--verbose|--version"
    "dornick --metrics=w"                  "--metrics=with space.ini"
    "dornick --verbose --lang en --v"      "--version"
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
    line=${cases[i]} expected=${cases[i + 1]}
    # Words split at blanks (the cases' names hold none but "with space.ini", completed alone).
    read -ra words <<<"$line"
    got=$(replies "${words[@]}")
    [ "$got" = "$expected" ] || fail "'$line' <Tab> gives '$got', expected '$expected'"
done

((failures == 0)) || exit 1
echo "bash completion: all cases pass"
