#!/usr/bin/env bash
# Usage: package.sh BUILD_DIR VERSION
#
# Builds the Debian package from the build directory with cpack and checks it as a user
# and Debian would: the control fields, the file list, the menu entry and the AppStream
# metadata through their validators, the manual page, and lintian (no errors). Installs
# nothing. Exits 77 (skipped) when a tool it needs is not installed.
set -uo pipefail

build_dir="$(readlink -f "${1:?usage: package.sh BUILD_DIR VERSION}")"
version="${2:?usage: package.sh BUILD_DIR VERSION}"

for tool in cpack:cmake dpkg-shlibdeps:dpkg-dev desktop-file-validate:desktop-file-utils \
            appstreamcli:appstream lintian:lintian man:man-db; do
    command -v "${tool%%:*}" >/dev/null \
        || { echo "SKIPPED: ${tool%%:*} is not installed (Debian package: ${tool#*:})"; exit 77; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

(cd "$build_dir" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; echo "FAILED: cpack"; exit 1; }
deb="$work/out/talvorw_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$work/out"; echo "FAILED: no $(basename "$deb")"; exit 1; }

# --- control fields ----------------------------------------------------------------------

dpkg-deb -I "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = talvorw ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# Libraries as dpkg-shlibdeps found them, and what Qt loads without linking it.
depends="$(field Depends)"
for package in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqt6network6 \
               libcpp-httplib0.11 libssl3 libqrencode4 \
               fonts-ipafont-gothic qt6-translations-l10n qt6-qpa-plugins; do
    grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
[ "$(field Recommends)" = fcitx5-frontend-qt6 ] || fail "Recommends: $(field Recommends)"

# --- file list ---------------------------------------------------------------------------

dpkg-deb -c "$deb" >"$work/contents"
cat "$work/contents"
for path in usr/bin/talvorw usr/share/applications/talvorw.desktop \
            usr/share/icons/hicolor/scalable/apps/talvorw.svg \
            usr/share/metainfo/org.talvorw.talvorw.metainfo.xml usr/share/man/man1/talvorw.1.gz \
            usr/share/doc/talvorw/copyright usr/share/doc/talvorw/changelog.gz; do
    grep -q " \./$path$" "$work/contents" || fail "the package lacks /$path"
done
# The windows are a module of the program's own, in its private library folder.
module="$(grep -oE ' \./usr/lib/([^/]+/)?talvorw/talvorw-window\.so$' "$work/contents" | sed 's| \./||')"
[ -n "$module" ] || fail "the package lacks the window module (/usr/lib/…/talvorw/talvorw-window.so)"
# The serving to phones beside it, loaded only when serving is wanted.
grep -q " \./$(dirname "$module")/talvorw-serve\.so$" "$work/contents" \
    || fail "the package lacks the serving module beside the window module"
stray="$(awk '$6 !~ /^\.\/usr\// || $2 != "root/root"' "$work/contents")"
[ -z "$stray" ] || fail "files outside /usr or not owned by root: $stray"
built="$(grep -E '\.(a|h|cmake)$|/include/|/tst_|/test_|/bench_' "$work/contents")"
[ -z "$built" ] || fail "build or test files in the package: $built"

# --- installed files, as the desktop and the software centres read them -----------------

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop="$root/usr/share/applications/talvorw.desktop"
metainfo="$root/usr/share/metainfo/org.talvorw.talvorw.metainfo.xml"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
launchable="$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")"
[ -f "$root/usr/share/applications/$launchable" ] || fail "the metainfo launches '$launchable', which is not installed"
program="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
[ -x "$root/usr/bin/$program" ] || fail "the menu entry runs '$program', which is not in /usr/bin"
for language in en ja; do
    [ "$language" = en ] && attribute='' || attribute=" xml:lang=\"$language\""
    grep -q "<summary$attribute>" "$metainfo" || fail "no $language summary in the metainfo"
    grep -q "<p$attribute>" "$metainfo" || fail "no $language description in the metainfo"
done
# A release that forgets its changelog entry or its metainfo release shows here.
zcat "$root/usr/share/doc/talvorw/changelog.gz" | head -n 1 | grep -qF "talvorw ($version)" \
    || fail "the changelog's latest entry is not $version"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"

# The installed program finds its window module where the package puts it: a chart is drawn.
mkdir "$work/notebook"
printf 'Plan\r\n' >"$work/notebook/1.txt"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" "$root/usr/bin/talvorw" --chart 1 --output "$work/chart.png" \
    "$work/notebook" || fail "the installed program cannot draw a chart (exit $?)"
[ -s "$work/chart.png" ] || fail "the installed program wrote no chart"

# ... and its serving module: it serves on loopback until told to stop.
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" "$root/usr/bin/talvorw" \
    --serve --listen 127.0.0.1 --port "$port" "$work/notebook" >"$work/serve.txt" 2>&1 &
serving=$!
for _ in $(seq 100); do grep -q '^pair ' "$work/serve.txt" && break; sleep 0.1; done
grep -q "^serving https://127.0.0.1:$port/" "$work/serve.txt" \
    || fail "the installed program does not serve: $(cat "$work/serve.txt")"
kill -TERM "$serving"
wait "$serving" || fail "the installed program's serving did not end cleanly (exit $?)"

warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/talvorw.1.gz" 2>&1 >"$work/man.txt")"
[ -z "$warnings" ] || fail "the manual page does not format cleanly: $warnings"
for option in --desktop --find --export --chart --serve --help --version NOTEBOOK_DIR; do
    grep -q -- "$option" "$work/man.txt" || fail "the manual page does not mention $option"
done

# --- lintian -----------------------------------------------------------------------------

lintian --info --display-info --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges' | tee "$work/lintian.txt"
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian reports errors"

[ "$failures" -eq 0 ] && echo "PASSED: $(basename "$deb") checked"
