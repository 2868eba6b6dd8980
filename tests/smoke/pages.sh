#!/usr/bin/env bash
# Usage: pages.sh TALVORW_EXECUTABLE WIDTHxHEIGHT [SCREENSHOT_DIR]
#
# The four pages on a real screen of the given size: at the first start they use the
# screen and no page covers a cell of another; a long note is marked in its cell's
# corner; every cell has a frame, the empty centers too; every page has the program's icon;
# the focused cell has a black frame, and Alt+↑ brings it back to the cell the lower page
# was opened from; without a printer, テキスト印刷 saves a PDF instead; a page's place is
# remembered per notebook and comes back, onto the screen when it was remembered off it;
# the guide notebook and 操作方法 on this screen. Exits 77 (skipped) when no X server can be had.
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

# colour_count SHOT LEFT TOP WIDTH HEIGHT COLOUR: how many pixels of the rectangle have COLOUR (#RRGGBB).
colour_count() {
    convert "$shot_dir/$1" -crop "${4}x${5}+${2}+${3}" -depth 8 txt:- | grep -c -i "$6"
}

# has_focus_frame SHOT WINDOW LINE: whether the cell on line LINE of cells_of WINDOW is framed
# in black: a strip down across its bottom edge, where a short note has no text, holds at
# least two black pixels (an unfocused cell's edge is grey).
has_focus_frame() {
    local l t r b
    read -r l t r b < <(cells_of "$2" | sed -n "${3}p")
    [ "$(colour_count "$1" $(((l + r) / 2)) $((b - 6)) 1 16 '#000000')" -ge 2 ]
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

# --- every cell has a frame, the empty center of level 3 too -----------------------------

if [ -n "$shot_dir" ] && [ -f "$shot_dir/pages-$screen.png" ]; then
    # Level 3 is #80FFFF, its empty center as well: only a frame tells where the center is.
    read -r l t r b < <(cells_of "${page[3]}" | sed -n 5p)
    framed="$(colour_count "pages-$screen.png" $((l - 8)) $(((t + b) / 2)) 14 1 '#80FFFF')"
    [ "$framed" -lt 14 ] || fail "the empty center of level 3 has no frame: its edge is all page colour"
fi

# --- the focused cell is framed; Alt+↑ comes back to the cell the page was opened from ---

if [ -n "$shot_dir" ] && command -v convert >/dev/null; then
    activate "${page[1]}"
    click_cell "${page[1]}" 2 2 # Text9, line 9 of the grid: another cell than the one opened
    screenshot "focus-$screen.png"
    has_focus_frame "focus-$screen.png" "${page[1]}" 9 || fail "the clicked cell of level 1 has no focus frame"
    ! has_focus_frame "focus-$screen.png" "${page[1]}" 1 || fail "a cell of level 1 without the focus is framed"
    activate "${page[2]}"
    click_cell "${page[2]}" 1 0
    keys alt+Up
    deadline=$((SECONDS + STEP_TIMEOUT))
    while xdotool search --onlyvisible --name '^第２面:Pages$' >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || fail "Alt+Up left level 2 open"
        sleep 0.1
    done
    screenshot "alt-up-$screen.png"
    has_focus_frame "alt-up-$screen.png" "${page[1]}" 1 \
        || fail "after Alt+Up the focus is not on Text2, the cell level 2 was opened from"
    ! has_focus_frame "alt-up-$screen.png" "${page[1]}" 9 || fail "after Alt+Up the clicked cell is still framed"
fi

# --- テキスト印刷 without a printer: the message, then the page as a PDF ---------------------

if ! command -v lpstat >/dev/null || ! lpstat -d 2>/dev/null | grep -q 'system default destination:'; then
    wait_box() { # a box of ours, by its title, that was not there before
        local deadline=$((SECONDS + STEP_TIMEOUT)) id
        while [ "$SECONDS" -lt "$deadline" ]; do
            id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -v -x -F "${2:-none}" | head -n 1)"
            [ -n "$id" ] && { echo "$id"; return 0; }
            sleep 0.1
        done
        fail "no window '$1' appeared"
    }
    activate "${page[1]}"
    keys alt+f t
    question="$(wait_box '^TALVORW$')" || exit 1
    keys Return
    sleep 0.5
    offer="$(wait_box '^TALVORW$' "$question")" || exit 1
    screenshot "no-printer-$screen.png"
    keys Return
    wait_box '^PDFに保存$' >/dev/null || exit 1
    mkdir -p "$work/out"
    sleep 0.5
    keys ctrl+a
    type_text "$work/out/page"
    keys Return
    done_box="$(wait_box '^TALVORW$' "$offer")" || exit 1
    screenshot "pdf-saved-$screen.png"
    keys Return
    [ -f "$work/out/page.pdf" ] || fail "no PDF was saved in place of the print"
    if command -v pdftotext >/dev/null; then
        pdftotext "$work/out/page.pdf" - | grep -q 'A long note' || fail "the PDF does not hold the page's texts"
    fi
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
# --- the guide notebook and 操作方法 on this screen ------------------------------------------

start_program "$home" "$program" --desktop
guide="$(wait_window '^TALVORWの使い方$' 'level 1 of the guide notebook')" || exit 1
activate "$guide"
screenshot "guide-1-$screen.png"
keys alt+h h
sleep 0.5
keys Return # the how-to as it always was; then the page of what came after
sleep 0.5
screenshot "help-added-$screen.png"
keys Return
# The topics with notes below: 保存と履歴 (row 0, column 2), 印刷・出力 (2, 0), 検索 (2, 1),
# キー操作 (2, 2), 並べ替え (3, 2).
for topic in "0 2" "2 0" "2 1" "2 2" "3 2"; do
    activate "$guide"
    read -r row column <<<"$topic"
    click_cell "$guide" "$row" "$column" 2
    wait_window '^第２面:TALVORWの使い方$' "the guide's page below $topic" >/dev/null || exit 1
    screenshot "guide-$row$column-$screen.png"
done
exit_through_menu "$guide"

echo "PASSED: the pages fit the ${screen} screen apart from each other, cells are framed, the focus is framed and comes back with Alt+Up, no printer gives a PDF, the long note is marked, places come back, the guide opens"
