#!/usr/bin/env bash
# Usage: journal_flush_order.sh TALVORW_EXECUTABLE
#
# A killed process can only be finished by the next start when the journal of its move was
# on disk before the first note was renamed. No kill shows a missing flush (the page cache
# survives a killed process), so the order of the system calls of a real swap is read
# under strace: the journal's bytes are flushed before it is renamed into place, its folder
# is flushed after that rename, and only then is the first note renamed.
# Exits 77 (skipped) where strace is missing or may not trace.
set -uo pipefail

program="$(readlink -f "${1:?usage: journal_flush_order.sh TALVORW_EXECUTABLE}")"
command -v strace >/dev/null || { echo "SKIPPED: strace is not installed (Debian package: strace)"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    echo "--- system calls ---" >&2
    cat "$work/trace" >&2
    exit 1
}
strace -qq -o /dev/null true 2>/dev/null || { echo "SKIPPED: strace may not trace here"; exit 77; }

export XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
notebook="$work/notebook"
mkdir -p "$notebook"
printf 'Health\r\n' >"$notebook/2.txt"
printf 'Run\r\n' >"$notebook/13.txt"
printf 'Money\r\n' >"$notebook/3.txt"

# -y names the file behind each descriptor.
strace -f -qq -y -o "$work/trace" -e trace=fsync,fdatasync,rename,renameat,renameat2 \
    "$program" --swap 2 3 "$notebook" || fail "the swap failed"
[ "$(cat "$notebook/3.txt")" = "$(printf 'Health\r')" ] || fail "the swap did not happen"

journals="$XDG_STATE_HOME/talvorw/journals"
# first_line REGEX: the number of the first line of the trace that matches, or 0.
first_line() { grep -n -m 1 -E "$1" "$work/trace" | cut -d: -f1 | grep . || echo 0; }
journal_flushed=$(first_line "f(data)?sync\\([0-9]+<$journals/[0-9a-f]+\\.json\\.new>")
journal_renamed=$(first_line "rename(at2?)?\\(.*\"$journals/[0-9a-f]+\\.json\\.new\", .*\"$journals/[0-9a-f]+\\.json\"")
[ "$journal_renamed" -gt 0 ] || fail "the journal was never renamed into place"
folder_flushed=$(tail -n +"$journal_renamed" "$work/trace" | grep -n -m 1 -E "fsync\\([0-9]+<$journals>\\)" | cut -d: -f1)
first_note_renamed=$(first_line "rename(at2?)?\\(.*\"$notebook/")

[ "$journal_flushed" -gt 0 ] && [ "$journal_flushed" -lt "$journal_renamed" ] \
    || fail "the journal's bytes were not flushed before its rename"
[ -n "$folder_flushed" ] && [ $((journal_renamed + folder_flushed - 1)) -lt "$first_note_renamed" ] \
    || fail "the journal's folder was not flushed between its rename and the first rename of a note"
echo "journal flushed, renamed, its folder flushed, then the notes moved"
