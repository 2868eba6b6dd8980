#!/usr/bin/env bash
# Usage: desktop_folder.sh TALVORW_EXECUTABLE
#
# `talvorw --desktop` refuses to start, before any window opens, when its notebook
# folder in the documents folder cannot be had. (The folder being made and used is
# the smoke test's part, which needs a display.)
set -uo pipefail

program="$(readlink -f "${1:?usage: desktop_folder.sh TALVORW_EXECUTABLE}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# expect NAME EXPECTED_MESSAGE [ARGUMENTS...]: runs the program with $work/NAME as its
# home, which the caller has prepared, and wants exit status 2 and the message on stderr.
expect() {
    local name="$1" message="$2" status
    shift 2
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/$name" XDG_CONFIG_HOME="$work/$name/.config" \
        "$program" "$@" >"$work/$name.out" 2>"$work/$name.err"
    status=$?
    if [ "$status" -ne 2 ] || ! grep -q -- "$message" "$work/$name.err"; then
        echo "FAILED $name: status $status, stderr: $(cat "$work/$name.err")"
        failures=$((failures + 1))
    else
        echo "ok $name: $(cat "$work/$name.err")"
    fi
}

mkdir -p "$work/documents-is-a-file"
touch "$work/documents-is-a-file/Documents"
expect documents-is-a-file "Documents/TALVORW: cannot create the notebook folder" --desktop

mkdir -p "$work/folder-is-a-file/Documents"
touch "$work/folder-is-a-file/Documents/TALVORW"
expect folder-is-a-file "Documents/TALVORW: not a directory" --desktop

mkdir -p "$work/with-directory"
expect with-directory "either --desktop or a notebook directory" --desktop "$work/with-directory"
[ -e "$work/with-directory/Documents" ] && { echo "FAILED: --desktop with a directory made a folder"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ]
