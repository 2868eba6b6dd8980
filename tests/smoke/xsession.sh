# Shared by the real-window tests: a private X server with a window manager, and the
# means to find, click and type into the program's windows.
# shellcheck shell=bash
#
# The test sets $app to the program's process id once it has started it; skip and fail
# end the test, and the X server and everything in $pids end with it. Before sourcing
# this, a test may set XSESSION_SCREEN (WIDTHxHEIGHTxDEPTH) and define
# show_failure_details, which fail calls to tell more.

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
    if declare -F show_failure_details >/dev/null; then
        show_failure_details >&2
    fi
    exit 1
}

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (Debian package: ${tool,,})"
done

work="$(mktemp -d)"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# --- X server on the first free display, window manager if there is one -------------

Xvfb -displayfd 3 -screen 0 "${XSESSION_SCREEN:-1024x768x24}" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=("$!")
deadline=$((SECONDS + STEP_TIMEOUT))
until [ -s "$work/display" ]; do
    kill -0 "${pids[0]}" 2>/dev/null || skip "Xvfb did not start: $(tr '\n' ' ' <"$work/xvfb.log")"
    [ "$SECONDS" -lt "$deadline" ] || skip "Xvfb gave no display number within ${STEP_TIMEOUT}s"
    sleep 0.1
done
DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export DISPLAY

have_wm=false
if command -v openbox >/dev/null; then
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=("$!")
    # A window mapped while the manager is still taking over the screen can stay
    # unmapped; the current desktop is known once it has.
    deadline=$((SECONDS + STEP_TIMEOUT))
    until xdotool get_desktop >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] \
            || fail "openbox did not take over $DISPLAY within ${STEP_TIMEOUT}s: $(tr '\n' ' ' <"$work/openbox.log")"
        sleep 0.05
    done
    have_wm=true
fi

# --- the program --------------------------------------------------------------------

# A home of its own, so that the documents folder and the settings are the test's.
home="$work/home"
mkdir -p "$home" "$work/runtime"
chmod 700 "$work/runtime"

# start_program DIR COMMAND...: runs COMMAND in DIR as the desktop would start it, on
# this X server, in the home above, without an input method; sets $app.
start_program() {
    local dir="$1"
    shift
    (
        cd "$dir" || exit 1
        unset QT_IM_MODULE XMODIFIERS QT_SCALE_FACTOR
        exec env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
            XDG_RUNTIME_DIR="$work/runtime" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb "$@"
    ) >"$work/talvorw.log" 2>&1 &
    app="$!"
    pids+=("$app")
}

# wait_window PATTERN WHAT [SECONDS]: prints the id of the one visible window whose name
# matches the pattern.
wait_window() {
    local pattern="$1" what="$2" id deadline=$((SECONDS + ${3:-$STEP_TIMEOUT}))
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

# wait_box WHAT: prints the id of the program's visible box (titled TALVORW), passing over
# the toolkit's 1x1 leader window of the same name.
wait_box() {
    local id deadline=$((SECONDS + STEP_TIMEOUT))
    while [ "$SECONDS" -lt "$deadline" ]; do
        kill -0 "$app" 2>/dev/null || fail "talvorw ended while waiting for $1"
        for id in $(timeout 2 xdotool search --onlyvisible --name '^TALVORW$' 2>/dev/null); do
            if [ "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | sed -n 's/^WIDTH=//p')" -gt 1 ] 2>/dev/null; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.1
    done
    fail "no box for $1 within ${STEP_TIMEOUT}s"
}

activate() {
    if $have_wm; then
        timeout "$STEP_TIMEOUT" xdotool windowactivate --sync "$1" || fail "could not activate window $1"
    else
        timeout "$STEP_TIMEOUT" xdotool windowfocus --sync "$1" || fail "could not focus window $1"
    fi
}

# Prints "X Y" of the middle of a cell at ROW, COLUMN (from 0) inside window ID: the
# cells divide the client area in fifths of its height and three and a half of its
# width, with a gap of a tenth of a cell before each row and column.
cell_point() {
    local id="$1" row="$2" column="$3" geometry width height
    geometry="$(xdotool getwindowgeometry --shell "$id")" || fail "no geometry for window $id"
    width="$(sed -n 's/^WIDTH=//p' <<<"$geometry")"
    height=$(($(sed -n 's/^HEIGHT=//p' <<<"$geometry") - MENU_BAR))
    echo "$(((width * (11 * column + 6) + 17) / 35)) $((MENU_BAR + (height * (11 * row + 6) + 25) / 50))"
}

click_cell() {
    local id="$1" row="$2" column="$3" repeat="${4:-1}" x y
    read -r x y < <(cell_point "$id" "$row" "$column")
    xdotool mousemove --window "$id" --sync "$x" "$y" click --repeat "$repeat" --delay 120 1 \
        || fail "could not click window $id at $x,$y"
}

# Prints "LEFT TOP WIDTH HEIGHT" of the client window and "FL FR FT FB" of its frame.
client_rect() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                             /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}'
}
frame_extents() {
    local extents
    extents="$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ',')"
    echo "${extents:-0 0 0 0}"
}

# Prints one "LEFT TOP RIGHT BOTTOM" line per cell of window ID, in screen coordinates,
# 2 pixels inside the cell so that rounding never counts as covering.
cells_of() {
    local x y w h row column cw ch cg rg left top
    read -r x y w h < <(client_rect "$1")
    h=$((h - MENU_BAR))
    y=$((y + MENU_BAR))
    cw=$((w * 2 / 7)); ch=$((h / 5)); cg=$((cw / 10)); rg=$((ch / 10))
    for row in 0 1 2 3; do
        for column in 0 1 2; do
            left=$((x + column * cw + (column + 1) * cg))
            top=$((y + row * ch + (row + 1) * rg))
            echo "$((left + 2)) $((top + 2)) $((left + cw - 3)) $((top + ch - 3))"
        done
    done
}

keys() { xdotool key --delay 60 "$@" || fail "xdotool could not send keys $*"; }
type_text() { xdotool type --delay 40 "$1" || fail "xdotool could not type '$1'"; }


# wait_for_end WHAT: waits for the program to end with status 0 after WHAT.
wait_for_end() {
    local deadline=$((SECONDS + STEP_TIMEOUT)) status
    while kill -0 "$app" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "talvorw still runs ${STEP_TIMEOUT}s after $1"
        sleep 0.1
    done
    wait "$app"
    status=$?
    [ "$status" -eq 0 ] || fail "talvorw ended with status $status after $1"
}

# exit_through_menu LEVEL1_WINDOW [SCREENSHOT]: Alt+F, then X on level 1 (with a picture
# of the open menu when asked), and waits for the program to end with status 0.
exit_through_menu() {
    activate "$1"
    keys alt+f
    if [ -n "${2:-}" ] && command -v import >/dev/null; then
        sleep 0.5 # let the menu paint
        import -window root "$2" 2>/dev/null || echo "note: no screenshot taken"
    fi
    keys x
    wait_for_end "the exit command"
}
