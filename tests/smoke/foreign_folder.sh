#!/usr/bin/env bash
# Usage: foreign_folder.sh TALVORW_EXECUTABLE
#
# Started on a folder that holds other files but no notebook, the program asks before
# it writes anything: "No" ends it with the folder as it was, "Yes" makes a notebook.
# Exits 77 (skipped) when no X server can be had.
set -uo pipefail

program="$(readlink -f "${1:?usage: foreign_folder.sh TALVORW_EXECUTABLE}")"
source "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"

folder="$work/checkout"
mkdir -p "$folder/src"
echo "read me" >"$folder/README"
listing() { (cd "$folder" && find . | sort); }
before="$(listing)"

start_program "$folder" "$program"
question="$(wait_window '^TALVORW$' 'the question whether to make a notebook here')" || exit 1
activate "$question"
xdotool search --onlyvisible --name '^(TALVOR|Talvor)$' >/dev/null 2>&1 && fail "level 1 opened before the answer"
keys alt+n
wait_for_end "'No'"
[ "$(listing)" = "$before" ] || fail "the folder changed after 'No': $(diff <(echo "$before") <(listing) | tr '\n' ' ')"

start_program "$folder" "$program"
question="$(wait_window '^TALVORW$' 'the question, asked again')" || exit 1
activate "$question"
keys Return # "Yes" is the default
level1="$(wait_window '^TALVOR$' 'level 1 of the new notebook')" || exit 1
exit_through_menu "$level1"
[ -f "$folder/1.txt" ] || fail "'Yes' made no notebook"
echo "PASSED: a folder that holds other files is left as it was after 'No' and becomes a notebook after 'Yes'"
