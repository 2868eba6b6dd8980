#!/usr/bin/env bash
# Usage: searchwindow_place.sh TALVORW_EXECUTABLE WIDTHxHEIGHT [SCREENSHOT_DIR]
#
# The search window on a real screen of the given size, with the four pages open: it
# opens where its frame covers no cell of a page when the screen has room for that, and
# where the user moved it the next time the notebook is opened. Exits 77 (skipped) when
# no X server can be had.
set -uo pipefail

program="$(readlink -f "${1:?usage: searchwindow_place.sh TALVORW_EXECUTABLE WIDTHxHEIGHT [SCREENSHOT_DIR]}")"
screen="${2:?usage: searchwindow_place.sh TALVORW_EXECUTABLE WIDTHxHEIGHT [SCREENSHOT_DIR]}"
shot_dir="${3:-}"
XSESSION_SCREEN="${screen}x24"
source "$(dirname "${BASH_SOURCE[0]}")/../smoke/xsession.sh"

notebook="$work/notebook"
mkdir -p "$notebook"
printf 'Pages\r\n' >"$notebook/1.txt"

# Prints the frame of window ID as "LEFT TOP RIGHT BOTTOM".
frame_of() {
    local x y w h fl fr ft fb
    read -r x y w h < <(client_rect "$1")
    read -r fl fr ft fb < <(frame_extents "$1")
    echo "$((x - fl)) $((y - ft)) $((x + w + fr - 1)) $((y + h + fb - 1))"
}

# The cells of the open pages the frame of window ID covers, one a line.
covered_cells() {
    local frame l t r b i
    read -r -a frame < <(frame_of "$1")
    for i in 1 2 3 4; do
        while read -r l t r b; do
            if [ "${frame[0]}" -le "$r" ] && [ "$l" -le "${frame[2]}" ] && [ "${frame[1]}" -le "$b" ] && [ "$t" -le "${frame[3]}" ]; then
                echo "level $i: $l,$t .. $r,$b"
            fi
        done < <(cells_of "${page[$i]}")
    done
}

declare -a page
start_program "$notebook" "$program"
page[1]="$(wait_window '^Pages$' 'level 1')" || exit 1
lower_titles=("" "" "第２面" "第３面" "第４面")
for level in 2 3 4; do
    activate "${page[$((level - 1))]}"
    click_cell "${page[$((level - 1))]}" 0 0 2
    page[$level]="$(wait_window "^${lower_titles[$level]}:Pages\$" "level $level")" || exit 1
done
sleep 0.5

activate "${page[1]}"
keys ctrl+f
search="$(wait_window '^検索$' 'the search window')" || exit 1
sleep 0.5
covered="$(covered_cells "$search")"
if [ -n "$shot_dir" ] && command -v import >/dev/null; then
    import -window root "$shot_dir/search-$screen.png" 2>/dev/null || echo "note: no screenshot taken"
fi
echo "search window frame: $(frame_of "$search")"
[ -z "$covered" ] || fail "the search window covers cells of the open pages:
$covered"

# --- where the user puts it, it comes back ---------------------------------------------

xdotool windowmove --sync "$search" 60 80 || fail "could not move the search window"
sleep 0.3
read -r moved_x moved_y w h < <(client_rect "$search")
exit_through_menu "${page[1]}"
start_program "$notebook" "$program"
page[1]="$(wait_window '^Pages$' 'level 1 again')" || exit 1
activate "${page[1]}"
keys ctrl+f
search="$(wait_window '^検索$' 'the search window again')" || exit 1
sleep 0.3
read -r x y w2 h2 < <(client_rect "$search")
[ "$((x - moved_x))" -le 3 ] && [ "$((moved_x - x))" -le 3 ] && [ "$((y - moved_y))" -le 3 ] && [ "$((moved_y - y))" -le 3 ] \
    || fail "the search window came back at $x,$y, not where it was left ($moved_x,$moved_y)"
exit_through_menu "${page[1]}"
echo "PASSED: on the ${screen} screen the search window opens clear of the pages' cells and comes back where it was put"
