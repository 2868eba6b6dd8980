#!/usr/bin/env bash
# Usage: start_after_killed_swap.sh TALVORW_EXECUTABLE MOVE_HELPER [ROUNDS]
#
# A swap that holds the notebook's lock, as talvorw --swap does, killed after each step of
# its renames; then the program starts on the notebook. Every time its level-1 page shows
# (the move finished is told beside it), the notebook is the old or the new arrangement
# in full, and the program ends through its menu. ROUNDS repeats the table (default 1).
# Exits 77 (skipped) when no X server can be had.
set -uo pipefail

program="$(readlink -f "${1:?usage: start_after_killed_swap.sh TALVORW_EXECUTABLE MOVE_HELPER [ROUNDS]}")"
helper="$(readlink -f "${2:?usage: start_after_killed_swap.sh TALVORW_EXECUTABLE MOVE_HELPER [ROUNDS]}")"
rounds="${3:-1}"
source "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
export XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$work/runtime"

notebook="$work/notebook"
plan() {
    rm -rf "$notebook" && mkdir -p "$notebook"
    printf 'Plan\r\n' >"$notebook/1.txt"
    local note
    # Every level-1 cell has its note, so that the exit through the menu writes nothing new.
    for note in 2 3 4 5 6 7 8 9 10 11 12 13 14 134 24 25 255; do
        printf 'note%s\r\n' "$note" >"$notebook/$note.txt"
    done
}
files_of() { (cd "$1" && for f in $(ls | sort -n); do printf '%s=%s;' "$f" "$(cat "$f")"; done); }

plan
old_files=$(files_of "$notebook")
"$helper" swap "$notebook" "$("$helper" journal "$notebook")" 0 2 3 || fail "the swap itself failed"
new_files=$(files_of "$notebook")

for ((round = 1; round <= rounds; round++)); do
    for step in $(seq 1 100); do
        plan
        journal="$("$helper" journal "$notebook")"
        ("$helper" locked-swap "$notebook" "$journal" "$step" 2 3) 2>/dev/null && break
        pending=false
        [ -e "$journal" ] && pending=true
        start_program "$notebook" "$program"
        started=$SECONDS
        level1="$(wait_window '^Plan$' "level 1 after a swap killed at step $step (round $round)")" || exit 1
        echo "round $round, step $step: level 1 shown after $((SECONDS - started))s"
        # The finished move is told in a box over the page; it does not hold the page back.
        if $pending; then
            told="$(wait_box "the finished move (step $step)")" || exit 1
            activate "$told"
            keys Return
        fi
        exit_through_menu "$level1"
        [ ! -e "$journal" ] || fail "the start after step $step left the move unfinished"
        found=$(files_of "$notebook")
        [ "$found" = "$old_files" ] || [ "$found" = "$new_files" ] \
            || fail "after a kill at step $step the notebook is half moved: $found"
    done
done
echo "PASSED: after a swap killed at each step, the program showed its page and the notebook whole"
