# Shared by the tests that drive the program's real windows on a private X server.
# shellcheck shell=bash
#
# The sourcing script defines fail and skip, the array pids (processes to stop at its
# end), work (a scratch directory), STEP_TIMEOUT (seconds for any one thing to happen)
# and MENU_BAR (pixels above a page's client area).

# Stops every process in pids and waits for each.
stop_processes() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null
    done
}

# start_x_session [SCREEN]: starts Xvfb (screen WIDTHxHEIGHTxDEPTH, 1024x768x24 unless
# given) on the first free display and openbox if there is one; exports DISPLAY and sets
# have_wm. Skips where no X server can be had.
start_x_session() {
    local screen="${1:-1024x768x24}" deadline xvfb
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb="$!"
    pids+=("$xvfb")
    deadline=$((SECONDS + STEP_TIMEOUT))
    until [ -s "$work/display" ]; do
        kill -0 "$xvfb" 2>/dev/null || skip "Xvfb did not start: $(tr '\n' ' ' <"$work/xvfb.log")"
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

keys() { xdotool key --delay 60 "$@" || fail "xdotool could not send keys $*"; }
type_text() { xdotool type --delay 40 "$1" || fail "xdotool could not type '$1'"; }

