#!/usr/bin/env bash
# Usage: first_start.sh SOURCE_DIR BUILD_DIR [SCREENSHOT_DIR]
#
# A newcomer's first start: `scripts/run` typed in the checkout, with no argument and a
# home of its own, on a private X server. The notebook that opens is the guide notebook
# made in the documents folder; leaving through the exit menu writes nothing into the
# checkout. Exits 77 (skipped) without an X server, outside a git checkout, or when the
# tests were built elsewhere than the build/ that scripts/run builds.
set -uo pipefail

source_dir="$(readlink -f "${1:?usage: first_start.sh SOURCE_DIR BUILD_DIR [SCREENSHOT_DIR]}")"
build_dir="$(readlink -f "${2:?usage: first_start.sh SOURCE_DIR BUILD_DIR [SCREENSHOT_DIR]}")"
shot_dir="${3:-}"
source "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"

[ "$build_dir" = "$source_dir/build" ] \
    || skip "scripts/run builds in $source_dir/build, and these tests come from $build_dir"
command -v git >/dev/null || skip "git is not installed"
checkout_state() { git -C "$source_dir" status --porcelain --untracked-files=all; }
before="$(checkout_state)" || skip "$source_dir is not a git checkout"

notebook="$home/Documents/TALVORW"
start_program "$source_dir" bash "$source_dir/scripts/run"

# scripts/run builds first: up to date, that is a few seconds of cmake.
level1="$(wait_window '^TALVORWの使い方$' 'level 1 of the guide notebook' 120)" || exit 1
title="$(head -n 1 "$notebook/1.txt" | iconv -f CP932 -t UTF-8 | tr -d '\r')"
[ "$title" = "TALVORWの使い方" ] || fail "1.txt of $notebook starts with '$title', not the guide's title"

# The guide goes on below: "下の面へ" (Text2, note 2) opens a level-2 page of guide notes.
activate "$level1"
click_cell "$level1" 0 0 2
wait_window '^第２面:TALVORWの使い方$' 'level 2 of the guide notebook' >/dev/null || exit 1
if [ -n "$shot_dir" ] && command -v import >/dev/null; then
    sleep 0.5 # let the pages paint
    import -window root "$shot_dir/first_start.png" 2>/dev/null || echo "note: no screenshot taken"
fi

exit_through_menu "$level1"

after="$(checkout_state)"
[ "$after" = "$before" ] || fail "the checkout changed: $(diff <(echo "$before") <(echo "$after") | tr '\n' ' ')"
echo "PASSED: scripts/run opened the guide notebook in $notebook and left the checkout as it was"
