#!/bin/bash
# talvorw --swap on real notebooks: alone, refused, handed to a running program (which
# holds the notebook's lock, so the command cannot do it itself), and a start that
# finishes a move a killed process left behind.
#   swap_cli.sh PROGRAM MOVE_HELPER
set -u
program=$1
helper=$2
work=$(mktemp -d)
trap 'kill "${running:-}" 2>/dev/null; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data QT_QPA_PLATFORM=offscreen
export LC_ALL=C.UTF-8
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

plan() {
    rm -rf "$1" && mkdir -p "$1"
    printf 'Plan\r\n' > "$1/1.txt"
    printf 'Health\r\n' > "$1/2.txt"
    printf 'Run\r\n' > "$1/13.txt"
    printf 'Money\r\n' > "$1/3.txt"
}
holds() { [ "$(cat "$1/$2" 2>/dev/null)" = "$(printf '%s\r' "$3")" ] || fail "$2 in $1 is not $3"; }

# Alone: done here, exit 0.
plan "$work/a"
"$program" --swap 2 3 "$work/a" || fail "swap exit $?"
holds "$work/a" 3.txt Health; holds "$work/a" 24.txt Run; holds "$work/a" 2.txt Money
[ ! -e "$work/a/13.txt" ] || fail "13.txt left behind"
# The version the swap kept travels with its note: Run's is at 24 now, and 13 has none.
"$program" --history 24 "$work/a" | grep -q "move.*Run" || fail "no move version of Run in the history of 24"
[ -z "$("$program" --history 13 "$work/a")" ] || fail "13 lists versions of a note that left it"

# Refused: exit 2, the reason on stderr, nothing touched.
for args in "2 13" "1 3" "2 16106" "x 3"; do
    plan "$work/b"
    # shellcheck disable=SC2086
    "$program" --swap $args "$work/b" 2> "$work/err" && fail "swap $args succeeded"
    [ $? -eq 2 ] || fail "swap $args: exit not 2"
    [ -s "$work/err" ] || fail "swap $args: no reason given"
    holds "$work/b" 2.txt Health
done
grep -q "below the other" <(plan "$work/b"; "$program" --swap 2 13 "$work/b" 2>&1) || fail "reason not named"

# Handed to the running program.
plan "$work/c"
(cd "$work/c" && exec "$program") > "$work/program.log" 2>&1 &
running=$!
for _ in $(seq 100); do
    ls "$XDG_RUNTIME_DIR"/talvorw-*.socket > /dev/null 2>&1 && break
    sleep 0.1
done
"$program" --swap 2 3 "$work/c" 2> "$work/err" || fail "handed swap: $(cat "$work/err")"
holds "$work/c" 3.txt Health; holds "$work/c" 24.txt Run
"$program" --swap 3 24 "$work/c" 2> "$work/err" && fail "handed refusal succeeded"
grep -q "below the other" "$work/err" || fail "handed refusal without its reason: $(cat "$work/err")"
kill "$running"; wait "$running" 2>/dev/null; running=

# A move killed after its journal and first rename is finished by the next start.
plan "$work/d"
"$helper" swap "$work/d" "$("$helper" journal "$work/d")" 2 2 3
"$program" --swap 4 5 "$work/d" 2> "$work/err" || fail "start after a crash: $(cat "$work/err")"
grep -q "interrupted" "$work/err" || fail "the finished move was not mentioned"
holds "$work/d" 3.txt Health; holds "$work/d" 24.txt Run; holds "$work/d" 2.txt Money
echo "swap command: all cases passed"
