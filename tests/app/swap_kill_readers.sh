#!/bin/bash
# Every mode that reads a notebook after a swap killed at each step of its renames: the
# output is that of the old arrangement or of the new one, never a mix, and the notebook
# is whole again afterwards (the journal finished by the reader).
#   swap_kill_readers.sh PROGRAM MOVE_HELPER
set -u
program=$(readlink -f "$1")
helper=$(readlink -f "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data QT_QPA_PLATFORM=offscreen
export LC_ALL=C.UTF-8
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Two subtrees of three levels; each note holds the word looked for, and its own name.
plan() {
    rm -rf "$1" && mkdir -p "$1"
    printf 'Plan\r\nword\r\n' > "$1/1.txt"
    local note
    for note in 2 13 14 134 3 24 25 255 4; do
        printf 'note%s\r\nword\r\n' "$note" > "$1/$note.txt"
    done
}

# What a mode prints, in a form that does not depend on the order of a parallel search.
read_mode() {
    local dir=$1 mode=$2
    case $mode in
        find) "$program" --find word "$dir" | sort ;;
        export) (cd "$dir" && "$program" --export text) ;;
        chart) (cd "$dir" && "$program" --chart 1 --output "$work/chart.png" > /dev/null && od -An -tx1 "$work/chart.png" | md5sum) ;;
        history) "$program" --history 2 "$dir"; echo "status $?" ;;
        restore) "$program" --restore 2 1 "$dir" 2> "$work/restore.err"; echo "status $?"
                 grep -v "interrupted earlier" "$work/restore.err" ;;
    esac
}

files_of() { (cd "$1" && for f in $(ls | sort -n); do printf '%s=%s;' "$f" "$(cat "$f")"; done); }

plan "$work/old"
plan "$work/new"
"$helper" swap "$work/new" "$("$helper" journal "$work/new")" 0 2 3 || fail "the swap itself failed"
old_files=$(files_of "$work/old")
new_files=$(files_of "$work/new")
[ "$old_files" != "$new_files" ] || fail "the swap changed nothing"

for mode in ${MODES:-find export chart history restore}; do
    old_out=$(read_mode "$work/old" "$mode")
    new_out=$(read_mode "$work/new" "$mode")
    [ "$mode" = history ] || [ "$mode" = restore ] || [ "$old_out" != "$new_out" ] \
        || fail "--$mode prints the same for both arrangements: the table would prove nothing"
    killed=0
    for step in $(seq 1 100); do
        dir=$work/killed
        plan "$dir"
        journal=$("$helper" journal "$dir")
        ("$helper" swap "$dir" "$journal" "$step" 2 3) 2> /dev/null && break
        killed=$step
        out=$(read_mode "$dir" "$mode" 2> "$work/err")
        if [ "$out" != "$old_out" ] && [ "$out" != "$new_out" ]; then
            fail "--$mode after a kill at step $step printed neither arrangement:
$out
--- old:
$old_out
--- new:
$new_out
--- stderr: $(cat "$work/err")"
        fi
        [ ! -e "$journal" ] || fail "--$mode after a kill at step $step left the move unfinished"
        found=$(files_of "$dir")
        [ "$found" = "$old_files" ] || [ "$found" = "$new_files" ] \
            || fail "--$mode after a kill at step $step: the notebook is half moved: $found"
    done
    [ "$killed" -ge 3 ] || fail "--$mode: the swap was killed at only $killed steps"
    echo "--$mode: consistent after kills at steps 1..$killed"
done
echo "readers after a killed swap: all cases passed"
