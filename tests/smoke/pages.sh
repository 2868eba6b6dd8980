#!/usr/bin/env bash
# Usage: pages.sh TALVORW_EXECUTABLE WIDTHxHEIGHT [SCREENSHOT_DIR]
#
# The four pages on a real screen of the given size: at the first start they use the
# screen and no page covers a cell of another; a long note is marked in its cell's
# corner; every page has the program's icon; a page's place is remembered per notebook and comes back, onto the screen
# when it was remembered off it. Exits 77 (skipped) when no X server can be had.
set -uo pipefail

program="$(readlink -f "${1:?usage: pages.sh TALVORW_EXECUTABLE WIDTHxHEIGHT [SCREENSHOT_DIR]}")"
screen="${2:?usage: pages.sh TALVORW_EXECUTABLE WIDTHxHEIGHT [SCREENSHOT_DIR]}"
shot_dir="${3:-}"
XSESSION_SCREEN="${screen}x24"
source "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
screen_width="${screen%x*}"
screen_height="${screen#*x}"

notebook="$work/notebook"
mkdir -p "$notebook"
printf 'Pages\r\n' >"$notebook/1.txt"
{
    printf 'A long note\r\n'
    for i in $(seq 1 25); do printf 'line %s of a note longer than its cell\r\n' "$i"; done
} >"$notebook/6.txt"
printf 'short\r\n' >"$notebook/2.txt"

check_arrangement() {
    local i j l t r b fl fr ft fb x y w h
    for i in 1 2 3 4; do
        while read -r l t r b; do
            [ "$l" -ge 0 ] && [ "$t" -ge 0 ] && [ "$r" -lt "$screen_width" ] && [ "$b" -lt "$screen_height" ] \
                || fail "a cell of level $i lies off the screen: $l,$t .. $r,$b"
        done < <(cells_of "${page[$i]}")
    done
    for i in 1 2 3 4; do
        read -r x y w h < <(client_rect "${page[$i]}")
        read -r fl fr ft fb < <(frame_extents "${page[$i]}")
        local frame=($((x - fl)) $((y - ft)) $((x + w + fr - 1)) $((y + h + fb - 1)))
        echo "level $i: client ${w}x${h} at $x,$y; frame ${frame[*]}"
        for j in 1 2 3 4; do
            [ "$i" = "$j" ] && continue
            while read -r l t r b; do
                if [ "${frame[0]}" -le "$r" ] && [ "$l" -le "${frame[2]}" ] && [ "${frame[1]}" -le "$b" ] && [ "$t" -le "${frame[3]}" ]; then
                    fail "level $i covers a cell of level $j ($l,$t .. $r,$b)"
                fi
            done < <(cells_of "${page[$j]}")
        done
    done
}

screenshot() {
    [ -n "$shot_dir" ] && command -v import >/dev/null || return 0
    sleep 0.5 # let the pages paint
    import -window root "$shot_dir/$1" 2>/dev/null || echo "note: no screenshot taken"
}

# --- first start: the four pages open ------------------------------------------------

declare -a page
start_program "$notebook" "$program"
page[1]="$(wait_window '^Pages$' 'level 1')" || exit 1
activate "${page[1]}"
click_cell "${page[1]}" 0 0 2
page[2]="$(wait_window '^第２面:Pages$' 'level 2')" || exit 1
activate "${page[2]}"
click_cell "${page[2]}" 0 0 2
page[3]="$(wait_window '^第３面:Pages$' 'level 3')" || exit 1
activate "${page[3]}"
click_cell "${page[3]}" 0 0 2
page[4]="$(wait_window '^第４面:Pages$' 'level 4')" || exit 1
sleep 0.5
check_arrangement
for i in 1 2 3 4; do
    # xprop draws an icon as "Icon (16 x 16):" and its pixels, where the window has one.
    # (Read whole first: grep -q would end the pipe early, and pipefail count that.)
    icon="$(xprop -id "${page[$i]}" _NET_WM_ICON 2>/dev/null)"
    grep -q 'Icon ([0-9]* x [0-9]*)' <<<"$icon" || fail "level $i has no icon of its own"
done
read -r x y w h < <(client_rect "${page[1]}")
[ "$w" -gt 330 ] || fail "level 1 is ${w} pixels wide on a ${screen} screen: not scaled for the screen"
screenshot "pages-$screen.png"

# --- the long note (level 1, Text6: row 1, right) has its mark -----------------------

if [ -n "$shot_dir" ] && [ -f "$shot_dir/pages-$screen.png" ]; then
    read -r l t r b < <(cells_of "${page[1]}" | sed -n 6p)
    colour="$(convert "$shot_dir/pages-$screen.png" -crop "1x1+$((r - 2))+$((b - 2))" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')"
    [ "$colour" = "#285AC8" ] || fail "no overflow mark in the corner of the long note's cell (colour there: $colour)"
    read -r l t r b < <(cells_of "${page[1]}" | sed -n 2p)
    colour="$(convert "$shot_dir/pages-$screen.png" -crop "1x1+$((r - 2))+$((b - 2))" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')"
    [ "$colour" != "#285AC8" ] || fail "the short note's cell is marked"
fi

# --- the place of level 1 is remembered -------------------------------------------------

xdotool windowmove --sync "${page[1]}" 40 60 || fail "could not move level 1"
sleep 0.3
read -r moved_x moved_y w h < <(client_rect "${page[1]}")
exit_through_menu "${page[1]}"
config="$home/.config/talvorw/windows.conf"
[ -f "$config" ] || fail "no window places were remembered in $config"
extra="$(cd "$notebook" && ls -A | grep -v -E '^[0-9]+\.txt$')"
[ -z "$extra" ] || fail "the notebook folder holds more than notes: $extra"

start_program "$notebook" "$program"
page[1]="$(wait_window '^Pages$' 'level 1 again')" || exit 1
sleep 0.3
read -r x y w2 h2 < <(client_rect "${page[1]}")
[ "$((x - moved_x))" -le 3 ] && [ "$((moved_x - x))" -le 3 ] && [ "$((y - moved_y))" -le 3 ] && [ "$((moved_y - y))" -le 3 ] \
    || fail "level 1 came back at $x,$y, not where it was left ($moved_x,$moved_y)"
[ "$w2" = "$w" ] && [ "$h2" = "$h" ] || fail "level 1 came back ${w2}x${h2}, not ${w}x${h}"
exit_through_menu "${page[1]}"

# --- a place off every screen falls back to the screen --------------------------------

sed -i "s/^Form1=.*/Form1=@Rect(5000 4000 $w $h)/" "$config"
start_program "$notebook" "$program"
page[1]="$(wait_window '^Pages$' 'level 1 from off the screen')" || exit 1
sleep 0.3
read -r x y w2 h2 < <(client_rect "${page[1]}")
[ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ "$((x + w2))" -le "$screen_width" ] && [ "$((y + h2))" -le "$screen_height" ] \
    || fail "level 1 remembered off the screen came back at $x,$y (${w2}x${h2}), not on the ${screen} screen"
exit_through_menu "${page[1]}"
echo "PASSED: the pages fit the ${screen} screen apart from each other, the long note is marked, places come back"
