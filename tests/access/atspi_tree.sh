#!/usr/bin/env bash
# Usage: atspi_tree.sh TALVORW_EXECUTABLE [SCREENSHOT_DIR]
#
# The program as a screen reader sees it: on a private X server and a private D-Bus
# session with its accessibility bus, atspi_tree.py reads the windows through
# python3-pyatspi while it works the program with real key presses; then the program is
# left through the exit menu's access keys. Exits 77 (skipped) when no X server, no D-Bus
# or no pyatspi can be had.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# The system's python: pyatspi is a Debian package, not in another python on the PATH.
readonly PYTHON=/usr/bin/python3

if [ -z "${TALVORW_PRIVATE_BUS:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "SKIPPED: dbus-run-session is not installed (Debian package: dbus)"; exit 77; }
    TALVORW_PRIVATE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

program="$(readlink -f "${1:?usage: atspi_tree.sh TALVORW_EXECUTABLE [SCREENSHOT_DIR]}")"
shot_dir="${2:-}"
[ -x "$program" ] || { echo "FAILED: $1 is not an executable" >&2; exit 1; }
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "SKIPPED: no accessibility bus (Debian package: at-spi2-core)"; exit 77; }
"$PYTHON" -c 'import pyatspi' 2>/dev/null || { echo "SKIPPED: $PYTHON has no pyatspi (Debian package: python3-pyatspi)"; exit 77; }

source "$here/../smoke/xsession.sh"

show_failure_details() {
    [ -n "$shot_dir" ] && command -v import >/dev/null && import -window root "$shot_dir/atspi_failure.png" 2>/dev/null
    echo "--- atspi_tree.py ---"
    cat "$work/atspi.log"
}

# A small notebook: a title, a note with two lines, and a path down to level 4.
notebook="$work/notebook"
mkdir -p "$notebook"
printf '目次\r\n' >"$notebook/1.txt"
printf '予定\r\nあした\r\n' >"$notebook/3.txt"
printf '旅行\r\n' >"$notebook/27.txt"
printf '持ち物\r\n' >"$notebook/291.txt"
printf 'passport\r\n' >"$notebook/3192.txt"

start_program "$notebook" env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" .
level1="$(wait_window '^目次$' 'level 1')" || exit 1
activate "$level1"

# The bus launcher and the registry are started on demand by the session bus.
"$PYTHON" "$here/atspi_tree.py" "$notebook" >"$work/atspi.log" 2>&1 || fail "the accessible tree is not as expected"
cat "$work/atspi.log"
[ -n "$shot_dir" ] && command -v import >/dev/null && import -window root "$shot_dir/atspi_tree.png" 2>/dev/null

exit_through_menu "$level1"
