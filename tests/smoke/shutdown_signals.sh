#!/usr/bin/env bash
# Usage: shutdown_signals.sh TALVORW_EXECUTABLE
#
# A shutdown keeps what was typed: text typed into a cell of each level, not left, is in
# its note file after SIGTERM, SIGHUP or SIGINT ends the program. A note whose save
# fails then (its folder read-only) keeps its text in the user's state directory, for the
# user alone, and the next start offers it back: "あとで" keeps it for later, "ノートに戻す"
# puts it into the note, what the note held becoming a version in its history.
# Exits 77 (skipped) when no X server can be had.
set -uo pipefail

program="$(readlink -f "${1:?usage: shutdown_signals.sh TALVORW_EXECUTABLE}")"
source "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"

notebook="$work/notebook"
export XDG_STATE_HOME="$home/.local/state"
state="$XDG_STATE_HOME"
show_failure_details() { ls -lR "$state" 2>/dev/null; }

plan() {
    rm -rf "$notebook" && mkdir -p "$notebook"
    printf 'Plan\r\n' >"$notebook/1.txt"
    local note
    for note in 2 13 134 1465; do
        printf 'old %s\r\n' "$note" >"$notebook/$note.txt"
    done
}

holds() {
    local expected actual
    expected="$(printf "$2" | od -An -c)"
    actual="$(od -An -c <"$notebook/$1" 2>/dev/null)"
    [ "$actual" = "$expected" ] || fail "$3: $1 should hold:$expected; it holds:${actual:- (no file)}"
}

# Opens the pages down to LEVEL through the top-left cell of each (notes 2, 13, 134,
# 1465) and types TEXT into that cell of the last page without leaving it.
type_at_level() {
    local level="$1" text="$2" window at
    local -a wide_digit=([2]=２ [3]=３ [4]=４)
    window="$(wait_window '^Plan$' 'level 1')" || exit 1
    for ((at = 2; at <= level; at++)); do
        activate "$window"
        click_cell "$window" 0 0 2
        window="$(wait_window "^第${wide_digit[$at]}面:Plan\$" "level $at")" || exit 1
    done
    activate "$window"
    click_cell "$window" 0 0
    keys ctrl+a
    type_text "$text"
}

# --- each signal, with typed text on each level --------------------------------------

declare -A note_at=([1]=2 [2]=13 [3]=134 [4]=1465)
for signal in TERM HUP INT; do
    for level in 1 2 3 4; do
        plan
        start_program "$notebook" "$program"
        type_at_level "$level" "typed$signal$level"
        kill -s "$signal" "$app"
        wait_for_end "SIG$signal with text typed on level $level"
        holds "${note_at[$level]}.txt" "typed$signal$level\r\n" "after SIG$signal"
    done
done
[ ! -e "$state/talvorw/rescued" ] || [ -z "$(ls -A "$state/talvorw/rescued"/* 2>/dev/null)" ] \
    || fail "text was rescued although every save worked"

# --- a save that fails at the end: the text waits outside the notebook ---------------

plan
cp -a "$notebook" "$work/notebook.kept"
start_program "$notebook" "$program"
level1="$(wait_window '^Plan$' 'level 1')" || exit 1
activate "$level1"
click_cell "$level1" 0 0
keys ctrl+a
type_text "rescued line"
keys Return
type_text "second line"
# A read-only folder takes no save; root writes into one all the same, so there the folder
# goes away, as the folder of an unplugged drive does.
if [ "$(id -u)" -eq 0 ]; then rm -rf "$notebook"; else chmod a-w "$notebook"; fi
kill -TERM "$app"
wait_for_end "SIGTERM while the notebook folder takes no save"
if [ -d "$notebook" ]; then
    stray="$(find "$notebook" -mindepth 1 -printf '%f\n' | grep -v '^[0-9]*\.txt$' | tr '\n' ' ')"
    [ -z "$stray" ] || fail "the rescue wrote into the notebook folder: $stray"
    chmod u+w "$notebook"
    rm -rf "$notebook"
fi
mv "$work/notebook.kept" "$notebook"
holds 2.txt 'old 2\r\n' "the note whose save failed"
rescued=("$state"/talvorw/rescued/*/2-*.txt)
[ -f "${rescued[0]}" ] || fail "no rescued text of note 2 in $state/talvorw/rescued"
[ "${#rescued[@]}" -eq 1 ] || fail "more than one rescue of note 2: ${rescued[*]}"
[ "$(stat -c %a "${rescued[0]}")" = 600 ] || fail "the rescued text is readable by others: $(stat -c %a "${rescued[0]}")"
for folder in "$state/talvorw/rescued" "$(dirname "${rescued[0]}")"; do
    [ "$(stat -c %a "$folder")" = 700 ] || fail "$folder is open to others: $(stat -c %a "$folder")"
done
grep -q "rescued line" "${rescued[0]}" || fail "the rescued file lacks the typed text"

# --- the next start offers it back; "あとで" keeps it ---------------------------------

start_program "$notebook" "$program"
offer="$(wait_box 'the offer of the rescued text')" || exit 1
xdotool search --onlyvisible --name '^Plan$' >/dev/null 2>&1 && fail "level 1 opened before the offer was answered"
activate "$offer"
keys Escape
level1="$(wait_window '^Plan$' 'level 1 after "later"')" || exit 1
holds 2.txt 'old 2\r\n' "after 'later'"
[ -f "${rescued[0]}" ] || fail "'later' dropped the rescued text"
exit_through_menu "$level1"

# --- ... and "ノートに戻す" puts it into the note ------------------------------------------

start_program "$notebook" "$program"
offer="$(wait_box 'the offer, asked again')" || exit 1
activate "$offer"
keys Return # "ノートに戻す" is the default
level1="$(wait_window '^Plan$' 'level 1 after the text went back')" || exit 1
holds 2.txt 'rescued line\r\nsecond line\r\n' "after 'into the note'"
[ ! -e "${rescued[0]}" ] || fail "the rescued text stays after it went into the note"
exit_through_menu "$level1"
XDG_DATA_HOME="$home/.local/share" "$program" --history 2 "$notebook" | grep -q "old 2" \
    || fail "what note 2 held before is not in its history"

echo "PASSED: typed text is saved on SIGTERM, SIGHUP and SIGINT on every level; a failed save is offered back"
