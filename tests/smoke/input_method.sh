#!/usr/bin/env bash
# Usage: input_method.sh TALVORW_EXECUTABLE [SCREENSHOT_DIR]
#
# Japanese typed as users type it: through fcitx5 with Mozc, on a private X server and a
# private D-Bus session bus. Types "nihongo" into a level-1 cell, converts it with Space,
# commits it with Return, leaves the cell and finds 日本語 in the saved note.
#
# Mozc's server refuses to run as root, so when the test runs as root (as CI does) the
# input method's side (bus, fcitx5, mozc_server) runs as the unprivileged user nobody,
# with a bus that lets the program connect. Everything started here is ended here, the
# Mozc server too, which detaches from fcitx5. Exits 77 (skipped) when a part is missing.
set -uo pipefail

program="$(readlink -f "${1:?usage: input_method.sh TALVORW_EXECUTABLE [SCREENSHOT_DIR]}")"
shot_dir="${2:-}"
[ -x "$program" ] || { echo "FAILED: $1 is not an executable" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"

for tool in fcitx5 fcitx5-remote dbus-daemon dbus-send; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (Debian packages: fcitx5, dbus)"
done
[ -x /usr/lib/mozc/mozc_server ] || skip "Mozc is not installed (Debian package: fcitx5-mozc)"
compgen -G '/usr/lib/*/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so' >/dev/null \
    || skip "Qt 6 cannot reach fcitx5 (Debian package: fcitx5-frontend-qt6)"
$have_wm || skip "openbox is not installed"

# --- the input method's side: its own user, home, runtime directory and bus ---------------

im="$work/im"
bus="$im/bus"
mkdir -p "$im/home/.config/fcitx5/conf" "$im/runtime"
# The group: plain keys first (the input method off), Mozc second (on).
cat >"$im/home/.config/fcitx5/profile" <<'EOF'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=mozc

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=mozc
Layout=

[GroupOrder]
0=Default
EOF
# Any user of this machine may use the bus: the program may run as another user than the
# input method.
cat >"$im/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
chmod 700 "$im/runtime"

im_user=()
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || skip "setpriv is not installed (Debian package: util-linux)"
    im_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    chmod 711 "$work"
    chown -R nobody:nogroup "$im"
fi

# as_im_user COMMAND...: runs COMMAND as the input method's user, in its environment.
as_im_user() {
    "${im_user[@]}" env -i PATH=/usr/bin:/bin HOME="$im/home" XDG_CONFIG_HOME="$im/home/.config" \
        XDG_RUNTIME_DIR="$im/runtime" DISPLAY="$DISPLAY" LC_ALL=C.UTF-8 \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$bus" "$@"
}

# The Mozc server is started by fcitx5 and detaches from it: it is found by the home
# that only this test's input method has.
stop_input_method() {
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        pid="${environ#/proc/}"
        pid="${pid%/environ}"
        { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "HOME=$im/home" && kill "$pid" 2>/dev/null
    done
    cleanup
}
trap stop_input_method EXIT

as_im_user dbus-daemon --config-file="$im/bus.conf" --nofork >"$work/bus.log" 2>&1 &
pids+=("$!")
deadline=$((SECONDS + STEP_TIMEOUT))
until [ -S "$bus" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the session bus did not start: $(tr '\n' ' ' <"$work/bus.log")"
    sleep 0.05
done

# Only the D-Bus frontend, the one the program uses; nothing that looks for a desktop.
as_im_user fcitx5 --disable=wayland,waylandim,xim,fcitx4frontend,ibusfrontend,kimpanel,notificationitem \
    >"$work/fcitx5.log" 2>&1 &
pids+=("$!")
show_failure_details() {
    echo "--- fcitx5 ---"
    tail -n 20 "$work/fcitx5.log"
}
deadline=$((SECONDS + STEP_TIMEOUT))
until as_im_user dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 2>/dev/null | grep -q 'boolean true'; do
    [ "$SECONDS" -lt "$deadline" ] || fail "fcitx5 did not come on the bus within ${STEP_TIMEOUT}s"
    sleep 0.1
done

# --- the program, with fcitx5 as its input method ------------------------------------------

notebook="$work/notebook"
mkdir -p "$notebook"
start_program "$notebook" env QT_IM_MODULE=fcitx DBUS_SESSION_BUS_ADDRESS="unix:path=$bus" "$program" "$notebook"
level1="$(wait_window '^TALVOR$' 'level 1')" || exit 1
activate "$level1"
click_cell "$level1" 0 0
keys ctrl+a

# Mozc on for the focused cell, as the user's hot key would turn it on.
deadline=$((SECONDS + STEP_TIMEOUT))
until [ "$(as_im_user fcitx5-remote 2>/dev/null)" = 2 ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "fcitx5 did not turn Mozc on for the cell"
    as_im_user fcitx5-remote -o
    sleep 0.2
done

type_text "nihongo"
keys space
sleep 0.5 # Mozc converts in its own process
if [ -n "$shot_dir" ] && command -v import >/dev/null; then
    import -window root "$shot_dir/input_method.png" 2>/dev/null || echo "note: no screenshot taken"
fi
keys Return
keys Tab

expected="$(printf '日本語\r\n' | iconv -f UTF-8 -t CP932 | od -An -c)"
deadline=$((SECONDS + STEP_TIMEOUT))
until [ -f "$notebook/2.txt" ] && [ "$(od -An -c <"$notebook/2.txt")" = "$expected" ]; do
    [ "$SECONDS" -lt "$deadline" ] \
        || fail "2.txt should hold 日本語; it holds: $(iconv -f CP932 -t UTF-8 <"$notebook/2.txt" 2>/dev/null || echo '(no file)')"
    sleep 0.1
done

exit_through_menu "$level1"
echo "PASSED: typed nihongo through fcitx5 and Mozc; 2.txt holds 日本語"
