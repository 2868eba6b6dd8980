#!/usr/bin/env bash
# Usage: smoke.sh TALVORW_EXECUTABLE [SCREENSHOT_DIR]
#
# Starts the program the way the desktop menu does, on a private X server, and works
# it with real input events: type into a level-1 cell, Tab away, open level 2 with a
# double-click, open level 3 with Ctrl+Return, then leave through the exit menu's
# access keys. Checks the note files byte for byte and that the program ended.
# Exits 77 (skipped) when no X server can be had.
set -uo pipefail

program="$(readlink -f "${1:?usage: smoke.sh TALVORW_EXECUTABLE [SCREENSHOT_DIR]}")"
shot_dir="${2:-}"
[ -x "$program" ] || { echo "FAILED: $1 is not an executable" >&2; exit 1; }
readonly STEP_TIMEOUT=10 # seconds for any one thing to happen
readonly MENU_BAR=22     # pixels above the client area; the grid tolerates a few more or less

skip() { echo "SKIPPED: $*"; exit 77; }
fail() {
    echo "FAILED: $*" >&2
    echo "--- windows on $DISPLAY ---" >&2
    local id
    for id in $(timeout 2 xdotool search --name '^(TALVOR|第)' 2>/dev/null); do
        echo "$id '$(xdotool getwindowname "$id" 2>/dev/null)' $(xdotool getwindowgeometry "$id" | tr '\n' ' ')" >&2
    done
    if [ -s "$work/talvorw.log" ]; then
        echo "--- talvorw output ---" >&2
        cat "$work/talvorw.log" >&2
    fi
    exit 1
}

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (Debian package: ${tool,,})"
done

# shellcheck source=xsession.sh
source "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"

work="$(mktemp -d)"
pids=()
cleanup() {
    stop_processes
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# --- X server on the first free display, window manager if there is one -------------

start_x_session

# --- the program, started as from the desktop menu, in a home of its own -------------

home="$work/home"
shell_dir="$work/shell"
mkdir -p "$home" "$shell_dir" "$work/runtime"
chmod 700 "$work/runtime"
notebook="$home/Documents/TALVORW"

(
    cd "$shell_dir" || exit 1
    unset QT_IM_MODULE XMODIFIERS QT_SCALE_FACTOR
    exec env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_RUNTIME_DIR="$work/runtime" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb \
        "$program" --desktop
) >"$work/talvorw.log" 2>&1 &
app="$!"
pids+=("$app")

# Prints the id of the one visible window whose name matches the pattern.
wait_window() {
    local pattern="$1" what="$2" id deadline=$((SECONDS + STEP_TIMEOUT))
    while [ "$SECONDS" -lt "$deadline" ]; do
        kill -0 "$app" 2>/dev/null || fail "talvorw ended while waiting for $what"
        id="$(timeout 2 xdotool search --sync --onlyvisible --name "$pattern" 2>/dev/null | head -n 1)"
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
    done
    fail "no visible window for $what (name matching '$pattern') within ${STEP_TIMEOUT}s"
}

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
[ -d "$notebook" ] || fail "the notebook folder $notebook was not created"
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

# --- exit through the menu of level 1: Alt+F, then X ----------------------------------

activate "$level1"
keys alt+f
if [ -n "$shot_dir" ] && command -v import >/dev/null; then
    sleep 0.5 # let the menu paint
    import -window root "$shot_dir/smoke.png" 2>/dev/null || echo "note: no screenshot taken"
fi
keys x

deadline=$((SECONDS + STEP_TIMEOUT))
while kill -0 "$app" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "talvorw still runs ${STEP_TIMEOUT}s after the exit command"
    sleep 0.1
done
wait "$app"
status=$?
[ "$status" -eq 0 ] || fail "talvorw ended with status $status"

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
