#!/usr/bin/env bash
# Usage: smoke.sh TALVORW_EXECUTABLE [SCREENSHOT_DIR]
#
# Starts the program the way the desktop menu does, on a private X server, and works
# it with real input events: type into a level-1 cell, Tab away, open level 2 with a
# double-click, open level 3 with Ctrl+Return, minimise level 1 and start the program
# again (which brings it back), then leave through the exit menu's access keys.
# Checks the note files byte for byte and that the program ended.
# Exits 77 (skipped) when no X server can be had.
set -uo pipefail

program="$(readlink -f "${1:?usage: smoke.sh TALVORW_EXECUTABLE [SCREENSHOT_DIR]}")"
shot_dir="${2:-}"
[ -x "$program" ] || { echo "FAILED: $1 is not an executable" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"

# --- the program, started as from the desktop menu ----------------------------------

# The notebook folder is there already, empty: it gets no guide notebook, and the
# twelve level-1 cells show their start text.
shell_dir="$work/shell"
notebook="$home/Documents/TALVORW"
mkdir -p "$shell_dir" "$notebook"
start_program "$shell_dir" "$program" --desktop

# Waits until the note file holds exactly the expected bytes (given as a printf format).
expect_note() {
    local file="$notebook/$1" expected actual deadline=$((SECONDS + STEP_TIMEOUT))
    # shellcheck disable=SC2059 # the expected bytes are given as a format on purpose
    expected="$(printf "$2" | od -An -c)"
    while [ "$SECONDS" -lt "$deadline" ]; do
        [ -f "$file" ] && actual="$(od -An -c <"$file")" && [ "$actual" = "$expected" ] && return 0
        sleep 0.1
    done
    fail "$1 should hold:$expected; it holds:$(od -An -c <"$file" 2>/dev/null || echo ' (no file)')"
}

# --- level 1: type into Text2 (top left) and leave it with Tab ------------------------

level1="$(wait_window '^TALVOR$' 'level 1')" || exit 1
activate "$level1"
click_cell "$level1" 0 0
keys ctrl+a
type_text "alpha"
keys Return
type_text "beta"
keys Tab
expect_note 2.txt 'alpha\r\nbeta\r\n'

# --- level 2: double-click Text4 (top right, note 4): its children are notes 35 .. 45 --

click_cell "$level1" 0 2 2
expect_note 4.txt 'TALVORW\r\n'
level2="$(wait_window '^(TALVOR第2面|第２面:.*)$' 'level 2')" || exit 1
activate "$level2"

# --- level 3: Text5 of level 2 (row 2, left) is note 38; Ctrl+Return opens it ----------

click_cell "$level2" 1 0
type_text "gamma"
keys ctrl+Return
expect_note 38.txt 'gamma\r\n'
wait_window '^(TALVOR第3面|第３面:.*)$' 'level 3' >/dev/null || exit 1

# --- a second start brings level 1 back: minimised, and behind level 3 ------------------

if $have_wm; then
    xdotool windowminimize --sync "$level1" || fail "could not minimise level 1"
    first_app="$app"
    start_program "$shell_dir" "$program" --desktop
    deadline=$((SECONDS + STEP_TIMEOUT))
    while kill -0 "$app" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the second start still runs after ${STEP_TIMEOUT}s"
        sleep 0.1
    done
    wait "$app" || fail "the second start ended with status $?"
    app="$first_app"
    deadline=$((SECONDS + STEP_TIMEOUT))
    until [ "$(xdotool getactivewindow 2>/dev/null)" = "$level1" ] \
        && timeout 2 xdotool search --onlyvisible --name '^TALVOR' | grep -qx "$level1"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "level 1 is not back, visible and active, after a second start"
        sleep 0.1
    done
fi

# --- exit through the menu of level 1: Alt+F, then X ----------------------------------

exit_through_menu "$level1" "${shot_dir:+$shot_dir/smoke.png}"

# --- the notebook on disk --------------------------------------------------------------

expect_note 1.txt 'TALVORW\r\n'
expect_note 2.txt 'alpha\r\nbeta\r\n'
for n in 3 4 5 6 7 8 9 10 11 12; do
    expect_note "$n.txt" 'TALVORW\r\n'
done
expect_note 38.txt 'gamma\r\n'
files="$(find "$notebook" -mindepth 1 -printf '%f\n' | sort -n | tr '\n' ' ')"
[ "$files" = "1.txt 2.txt 3.txt 4.txt 5.txt 6.txt 7.txt 8.txt 9.txt 10.txt 11.txt 12.txt 38.txt " ] \
    || fail "unexpected files in the notebook folder: $files"
stray="$(find "$shell_dir" -mindepth 1 -printf '%f ')"
[ -z "$stray" ] || fail "files were written to the shell's directory: $stray"

echo "PASSED: typed, opened levels 2 and 3, exited through the menu; notes are on disk"
