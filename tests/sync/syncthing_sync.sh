#!/usr/bin/env bash
# Usage: syncthing_sync.sh TALVORW_EXECUTABLE [SCREENSHOT_DIR]
#
# One notebook on two machines: two Syncthing instances, each with its own home and
# GUI/API port on 127.0.0.1, share one folder between two notebook directories, and the
# program runs on each side on a private X server. A note typed on one side must show in
# the other side's page; a note edited on both sides while they are apart must lose
# neither text, and both pages must mark the note's conflict copy; a swap of two notes
# with their subtrees on one side must arrive whole on the other, with no note lost or
# doubled and no conflict copy, and the other side's page must show it.
#
# Nothing leaves the machine: before the first start each instance's config.xml turns
# off global and local discovery, relays, NAT traversal, usage and crash reporting and
# upgrades, and listens on 127.0.0.1 only; each device is given the other's loopback
# address. Every wait is bounded, and both instances are stopped however the test ends.
# Exits 77 (skipped) when Syncthing or an X server cannot be had.
set -uo pipefail

program="$(readlink -f "${1:?usage: syncthing_sync.sh TALVORW_EXECUTABLE}")"
shot_dir="${2:-}"
[ -x "$program" ] || { echo "FAILED: $1 is not an executable" >&2; exit 1; }
readonly SYNC_TIMEOUT=60 # seconds for anything that crosses between the instances
# Seconds for anything on one side: an instance answering, a program starting, a page
# following its files. Two instances and two programs share the machine with whatever else
# runs, so this allows for a loaded machine; it costs time only when something is wrong.
readonly SIDE_TIMEOUT=60
readonly FOLDER=notebook
readonly MARK_COLOUR='#FF8000' # the conflict mark in a cell's corner

if ! command -v syncthing >/dev/null; then
    echo "SKIPPED: syncthing is not installed (Debian package: syncthing)"
    exit 77
fi

show_failure_details() {
    local side
    for side in A B; do
        echo "--- notebook $side: $(ls -A "$work/notebook-$side" 2>/dev/null | tr '\n' ' ')"
        grep -H . "$work/notebook-$side"/*.txt 2>/dev/null | tr -d '\r'
        [ -s "$work/syncthing-$side.log" ] && { echo "--- syncthing $side (last lines)"; tail -n 15 "$work/syncthing-$side.log"; }
        [ -s "$work/talvorw-$side.log" ] && { echo "--- talvorw $side"; cat "$work/talvorw-$side.log"; }
    done
}

# A private X server wide enough for both pages side by side, so that a click meant for
# one never lands on the other. Its cleanup stops both instances and both programs.
XSESSION_SCREEN=2048x768x24
# shellcheck source=../smoke/xsession.sh
source "$(dirname "${BASH_SOURCE[0]}")/../smoke/xsession.sh"

for tool in curl jq xclip import convert; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (see TEST_PACKAGES in scripts/common.sh)"
done

declare -A DEVICE GUI_PORT LISTEN_PORT API_KEY APP WINDOW

# api SIDE [curl options...] PATH: one call to the REST API of an instance.
api() {
    local side="$1"
    shift
    local path="${!#}"
    curl -sS --max-time 5 -H "X-API-Key: ${API_KEY[$side]}" "${@:1:$#-1}" \
        "http://127.0.0.1:${GUI_PORT[$side]}/rest/$path"
}

# wait_until SECONDS WHAT COMMAND...: runs COMMAND until it succeeds.
wait_until() {
    local limit="$1" what="$2" deadline
    shift 2
    deadline=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$what: not within ${limit}s"
        sleep 0.2
    done
}

used_ports=" "
free_port() {
    local port attempt
    for attempt in $(seq 100); do
        port=$((20000 + RANDOM % 40000))
        [[ "$used_ports" == *" $port "* ]] && continue
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            used_ports+="$port "
            echo "$port"
            return 0
        fi
    done
    fail "no free port on 127.0.0.1"
}

# --- two instances, configured for loopback only before their first start -------------

set_option() {
    local config="$1" name="$2" value="$3"
    sed -i "s|<$name>[^<]*</$name>|<$name>$value</$name>|" "$config"
    grep -q "<$name>$value</$name>" "$config" || fail "could not set $name in $config"
}

# The notebook starts on A with its level-1 notes and the id its history is kept under,
# which B receives before the programs start: neither program then writes start texts or
# an id of its own that would race the sync. (A program that keeps the first version of a
# note before the other side's id has arrived writes an id of its own, and the sync
# engine then keeps the loser as a conflict copy of the id file.)
mkdir -p "$work/notebook-A" "$work/notebook-B"
for n in $(seq 1 12); do
    printf 'note %s\r\n' "$n" >"$work/notebook-A/$n.txt"
done
printf '6a1f0c3e9b2d4f5a8c7e6d5b4a392817\n' >"$work/notebook-A/.talvorw-id"
printf 'note 13\r\n' >"$work/notebook-A/13.txt" # below note 2, for the swap

for side in A B; do
    home="$work/syncthing-home-$side"
    out="$(STNOUPGRADE=1 syncthing generate --home="$home" --no-default-folder --skip-port-probing 2>&1)" \
        || fail "syncthing generate failed: $out"
    DEVICE[$side]="$(sed -n 's/.*Device ID: *\([A-Z0-9-]*\).*/\1/p' <<<"$out" | head -n 1)"
    [ -n "${DEVICE[$side]}" ] || fail "no device ID in: $out"
    GUI_PORT[$side]="$(free_port)"
    LISTEN_PORT[$side]="$(free_port)"
    API_KEY[$side]="talvorw-test-$side-$RANDOM$RANDOM"
    config="$home/config.xml"
    set_option "$config" globalAnnounceEnabled false
    set_option "$config" localAnnounceEnabled false
    set_option "$config" relaysEnabled false
    set_option "$config" natEnabled false
    set_option "$config" crashReportingEnabled false
    set_option "$config" urAccepted -1
    set_option "$config" autoUpgradeIntervalH 0
    set_option "$config" startBrowser false
    set_option "$config" announceLANAddresses false
    set_option "$config" stunKeepaliveStartS 0
    set_option "$config" stunKeepaliveMinS 0
    set_option "$config" listenAddress "tcp://127.0.0.1:${LISTEN_PORT[$side]}"
    sed -i "s|<address>127.0.0.1:[0-9]*</address>|<address>127.0.0.1:${GUI_PORT[$side]}</address>|" "$config"
    grep -q "<address>127.0.0.1:${GUI_PORT[$side]}</address>" "$config" || fail "could not set the GUI address"
    [ "$(grep -c '<listenAddress>' "$config")" -eq 1 ] || fail "more than one listen address in $config"
done

for side in A B; do
    STNOUPGRADE=1 syncthing serve --home="$work/syncthing-home-$side" \
        --gui-address="127.0.0.1:${GUI_PORT[$side]}" --gui-apikey="${API_KEY[$side]}" \
        --no-browser --no-restart --no-upgrade >"$work/syncthing-$side.log" 2>&1 &
    pids+=("$!")
done
for side in A B; do
    wait_until "$SIDE_TIMEOUT" "syncthing $side answering" \
        eval "api $side system/ping 2>/dev/null | grep -q pong"
done

# Each knows the other by its loopback address, and both share the folder.
for side in A B; do
    other=$([ "$side" = A ] && echo B || echo A)
    api "$side" -X POST -H 'Content-Type: application/json' \
        -d "{\"deviceID\":\"${DEVICE[$other]}\",\"name\":\"$other\",\"addresses\":[\"tcp://127.0.0.1:${LISTEN_PORT[$other]}\"]}" \
        config/devices >/dev/null || fail "could not add device $other on $side"
    api "$side" -X POST -H 'Content-Type: application/json' \
        -d "{\"id\":\"$FOLDER\",\"label\":\"$FOLDER\",\"path\":\"$work/notebook-$side\",\"type\":\"sendreceive\",
             \"fsWatcherEnabled\":true,\"fsWatcherDelayS\":1,\"rescanIntervalS\":10,
             \"devices\":[{\"deviceID\":\"${DEVICE[A]}\"},{\"deviceID\":\"${DEVICE[B]}\"}]}" \
        config/folders >/dev/null || fail "could not add the folder on $side"
done

note_holds() { [ "$(cat "$work/notebook-$1/$2" 2>/dev/null)" = "$(printf '%s\r\n' "$3")" ]; }
connected() { api "$1" system/connections | jq -e --arg id "${DEVICE[$2]}" '.connections[$id].connected' >/dev/null; }
disconnected() { ! connected "$1" "$2"; }
# In sync: the folder scanned and idle, nothing left to fetch.
in_sync() {
    api "$1" "db/status?folder=$FOLDER" | jq -e '.state == "idle" and .needFiles == 0 and .needDeletes == 0' >/dev/null
}
wait_until "$SYNC_TIMEOUT" "the instances connecting" connected A B
for side in A B; do
    wait_until "$SYNC_TIMEOUT" "folder on $side in sync" in_sync "$side"
done
wait_until "$SYNC_TIMEOUT" "the level-1 notes arriving on B" note_holds B 12.txt "note 12"
wait_until "$SYNC_TIMEOUT" "the notebook's id arriving on B" cmp -s "$work/notebook-A/.talvorw-id" "$work/notebook-B/.talvorw-id"

# --- the program on each side ---------------------------------------------------------

for side in A B; do
    mkdir -p "$work/home-$side"
    env HOME="$work/home-$side" XDG_RUNTIME_DIR="$work/runtime" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb \
        "$program" "$work/notebook-$side" >"$work/talvorw-$side.log" 2>&1 &
    APP[$side]="$!"
    pids+=("${APP[$side]}")
done
level1_window() { xdotool search --all --onlyvisible --pid "${APP[$1]}" --name '^note 1$' 2>/dev/null | head -n 1; }
for side in A B; do
    wait_until "$SIDE_TIMEOUT" "level 1 of side $side" eval "[ -n \"\$(level1_window $side)\" ]"
    WINDOW[$side]="$(level1_window "$side")"
done
xdotool windowmove --sync "${WINDOW[B]}" 1024 0 || fail "could not move B's page aside"

# Cells by (row, column) on the page: Text5 (1,0) holds note 5, Text9 (2,2) note 9.
type_into() {
    local side="$1" row="$2" column="$3" text="$4"
    activate "${WINDOW[$side]}"
    click_cell "${WINDOW[$side]}" "$row" "$column"
    keys ctrl+a
    type_text "$text"
    keys Tab
}

# Types into a cell and waits for its note file to hold the text. On a loaded machine the
# keys can reach the window before the window manager has given it the focus, and go
# nowhere; typing again is harmless, since the cell's whole text is replaced.
type_and_save() {
    local side="$1" row="$2" column="$3" text="$4" note="$5" attempt deadline
    for attempt in 1 2 3; do
        type_into "$side" "$row" "$column" "$text"
        deadline=$((SECONDS + SIDE_TIMEOUT / 3))
        while [ "$SECONDS" -lt "$deadline" ]; do
            note_holds "$side" "$note" "$text" && return 0
            sleep 0.2
        done
        echo "$note on $side: the typing did not arrive (try $attempt), typing again"
    done
    fail "$note written on $side: not after three tries of ${SIDE_TIMEOUT}s in all"
}

# What a cell shows, through the clipboard, as the user would copy it.
cell_text() {
    local side="$1" row="$2" column="$3"
    activate "${WINDOW[$side]}"
    click_cell "${WINDOW[$side]}" "$row" "$column"
    keys ctrl+a ctrl+c
    timeout 5 xclip -o -selection clipboard 2>/dev/null
}

cell_shows() { [ "$(cell_text "$1" "$2" "$3")" = "$4" ]; }

# Whether the cell at (row, column) carries the conflict mark in its top right corner.
cell_marked() {
    local id="${WINDOW[$1]}" row="$2" column="$3" geometry width height right top
    geometry="$(xdotool getwindowgeometry --shell "$id")" || return 1
    width="$(sed -n 's/^WIDTH=//p' <<<"$geometry")"
    height=$(($(sed -n 's/^HEIGHT=//p' <<<"$geometry") - MENU_BAR))
    right=$((width * (11 * column + 11) / 35))
    top=$((MENU_BAR + height * (11 * row + 1) / 50))
    import -window "$id" "$work/shot-$1.png" 2>/dev/null || return 1
    convert "$work/shot-$1.png" -crop "32x32+$((right - 24))+$((top - 8))" +repage -unique-colors txt:- 2>/dev/null \
        | grep -qi "$MARK_COLOUR"
}

# --- a note typed on one side shows in the other side's page ----------------------------

type_and_save A 1 0 "typed on A" 5.txt
wait_until "$SYNC_TIMEOUT" "5.txt arriving on B" note_holds B 5.txt "typed on A"
wait_until "$SIDE_TIMEOUT" "B's page showing note 5" cell_shows B 1 0 "typed on A"
echo "synced: a note typed on A shows in B's page"

# --- an edit on both sides while apart: both texts kept, the copy marked ----------------

api A -X POST "system/pause?device=${DEVICE[B]}" >/dev/null || fail "could not pause device B on A"
wait_until "$SYNC_TIMEOUT" "the instances parting" disconnected A B
type_and_save A 2 2 "edited on A" 9.txt
type_and_save B 2 2 "edited on B" 9.txt
api A -X POST "system/resume?device=${DEVICE[B]}" >/dev/null || fail "could not resume device B on A"
wait_until "$SYNC_TIMEOUT" "the instances meeting again" connected A B

# Both versions on both sides: the note and a Syncthing conflict copy of it.
both_versions() {
    local dir="$work/notebook-$1" copy
    copy="$(find "$dir" -maxdepth 1 -name '9.sync-conflict-*.txt' | head -n 1)"
    [ -n "$copy" ] || return 1
    [ "$(cat "$dir/9.txt" "$copy" | sort | tr -d '\r')" = "$(printf 'edited on A\nedited on B')" ]
}
for side in A B; do
    wait_until "$SYNC_TIMEOUT" "both versions of note 9 on $side" both_versions "$side"
done
for side in A B; do
    wait_until "$SYNC_TIMEOUT" "folder on $side in sync after the conflict" in_sync "$side"
done
winner="$(tr -d '\r' <"$work/notebook-A/9.txt")"
for side in A B; do
    wait_until "$SIDE_TIMEOUT" "the conflict mark on note 9 in $side's page" cell_marked "$side" 2 2
    wait_until "$SIDE_TIMEOUT" "$side's page showing the note's version" cell_shows "$side" 2 2 "$winner"
done
echo "synced: an edit on both sides kept both texts; both pages mark the conflict copy"
[ -n "$shot_dir" ] && { import -window root "$shot_dir/sync.png" 2>/dev/null || echo "note: no screenshot taken"; }

# --- a swap of two subtrees on A, made by A's program, arrives whole on B -----------------

# Every conflict copy in a folder, hidden files' too.
conflict_copies() { (cd "$work/notebook-$1" && find . -maxdepth 1 -name '*.sync-conflict-*' | sort); }
copies_before_swap="$(conflict_copies A)"
[[ "$copies_before_swap" == ./9.sync-conflict-*.txt ]] || fail "conflict copies besides note 9's: $copies_before_swap"

env HOME="$work/home-A" XDG_RUNTIME_DIR="$work/runtime" LC_ALL=C.UTF-8 \
    "$program" --swap 2 3 "$work/notebook-A" 2>"$work/swap.err" || fail "--swap on A: $(cat "$work/swap.err")"
note_holds A 2.txt "note 3" && note_holds A 3.txt "note 2" && note_holds A 24.txt "note 13" \
    || fail "the swap did not happen on A"
wait_until "$SYNC_TIMEOUT" "the swap arriving on B" \
    eval 'note_holds B 2.txt "note 3" && note_holds B 3.txt "note 2" && note_holds B 24.txt "note 13" && [ ! -e "$work/notebook-B/13.txt" ]'
for side in A B; do
    wait_until "$SYNC_TIMEOUT" "folder on $side in sync after the swap" in_sync "$side"
done
# The same files with the same bytes on both sides, and no conflict copy made by the swap.
listing() { (cd "$work/notebook-$1" && find . -maxdepth 1 -type f ! -name '.*' -exec md5sum {} + | sort -k 2); }
[ "$(listing A)" = "$(listing B)" ] || fail "the folders differ after the swap: $(diff <(listing A) <(listing B))"
for side in A B; do
    [ "$copies_before_swap" = "$(conflict_copies "$side")" ] \
        || fail "the swap made a conflict copy on $side: $(diff <(echo "$copies_before_swap") <(conflict_copies "$side"))"
done
wait_until "$SIDE_TIMEOUT" "B's page showing note 3's text in note 2's cell" cell_shows B 0 0 "note 3"
wait_until "$SIDE_TIMEOUT" "B's page showing note 2's text in note 3's cell" cell_shows B 0 1 "note 2"
cell_shows A 0 0 "note 3" || fail "A's page does not show the swap"
echo "synced: a swap on A arrived whole on B, and B's page shows it"
[ -n "$shot_dir" ] && { import -window root "$shot_dir/sync-swap.png" 2>/dev/null || echo "note: no screenshot taken"; }

for side in A B; do
    kill -0 "${APP[$side]}" 2>/dev/null || fail "talvorw on side $side ended"
done
echo "PASSED: two Syncthing instances, the program on each side"
