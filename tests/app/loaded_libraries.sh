#!/bin/bash
# The modes that open no window must start without the GUI toolkit: a search or an export
# pays for every library it loads. Each run below is watched by the dynamic loader
# (LD_DEBUG=libs), which names every library the process loads. A program that cannot
# find its window module must say so.
#   loaded_libraries.sh PROGRAM FIND_NOTEBOOK OPML_PLAN
set -u
program=$1
notebook=$2
plan=$3
work=$(mktemp -d)
trap 'kill "${running:-}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config \
       XDG_DATA_HOME=$work/data QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# without_gui EXPECTED_EXIT ARGUMENTS...
without_gui() {
    local expected=$1 status
    shift
    LD_DEBUG=libs timeout 20 "$program" "$@" >"$work/out" 2>"$work/loader"
    status=$?
    [ "$status" -eq "$expected" ] || fail "$* ended with $status, not $expected: $(grep -v '^ *[0-9]*:' "$work/loader")"
    grep -q 'calling init: .*libQt6Core\.so' "$work/loader" || fail "$*: the loader's report names no QtCore"
    local gui
    gui=$(grep -oE 'calling init: [^ ]*(libQt6(Gui|Widgets|PrintSupport|DBus|XcbQpa)|libcups|libX11|talvorw-window)[^ ]*' \
          "$work/loader" | sort -u)
    [ -z "$gui" ] || fail "$* loaded what only windows need: $gui"
}

cp -r "$notebook" "$work/notebook"
without_gui 0 --version
without_gui 0 --help
without_gui 2 --bogus
without_gui 0 --find はしる "$work/notebook"
without_gui 0 --export markdown "$work/notebook"
without_gui 1 --history 2 "$work/notebook"
without_gui 0 --import opml --into 5 --dry-run "$plan" "$work/notebook"
without_gui 0 --swap 3 4 "$work/notebook"

# A second start on a notebook that a running program has open hands over and ends.
"$program" "$work/notebook" >"$work/running.log" 2>&1 &
running=$!
for _ in $(seq 100); do
    compgen -G "$XDG_RUNTIME_DIR/talvorw-*.socket" >/dev/null && break
    sleep 0.1
done
compgen -G "$XDG_RUNTIME_DIR/talvorw-*.socket" >/dev/null || fail "the first program never listened: $(cat "$work/running.log")"
without_gui 0 "$work/notebook"
kill "$running"
wait "$running" 2>/dev/null
running=

# A program without its window module says what is missing instead of opening nothing.
mkdir "$work/alone"
cp "$program" "$work/alone/talvorw"
timeout 20 "$work/alone/talvorw" "$work/notebook" >"$work/out" 2>&1
status=$?
[ "$status" -eq 2 ] || fail "a program without its window module ended with $status, not 2"
grep -q "window part of the program is missing; looked for $work/alone/talvorw-window.so" "$work/out" \
    || fail "a program without its window module says: $(cat "$work/out")"

[ "$failures" -eq 0 ] && echo "PASSED"
exit $((failures > 0))
