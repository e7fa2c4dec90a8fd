#!/usr/bin/env bash
# The install tree, its desktop entry and AppStream record, and the Debian package.
#   check_packaging.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
p="$work/prefix"
for f in bin/twindrop \
         share/applications/io.github.twindrop.Twindrop.desktop \
         share/metainfo/io.github.twindrop.Twindrop.metainfo.xml \
         share/icons/hicolor/scalable/apps/twindrop.svg \
         share/icons/hicolor/48x48/apps/twindrop.png \
         share/icons/hicolor/256x256/apps/twindrop.png \
         share/man/man1/twindrop.1 \
         share/bash-completion/completions/twindrop; do
    [ -e "$p/$f" ] || fail "missing $f"
done
desktop-file-validate "$p/share/applications/io.github.twindrop.Twindrop.desktop" || fail "desktop entry"
# The window class Qt gives the window (the executable's name), by which docks find the entry.
grep -qx 'StartupWMClass=twindrop' "$p/share/applications/io.github.twindrop.Twindrop.desktop" \
    || fail "the desktop entry does not name the window class"
# A file manager offers twindrop for folders, and passes the folder.
grep -qx 'MimeType=inode/directory;' "$p/share/applications/io.github.twindrop.Twindrop.desktop" \
    || fail "the desktop entry does not take folders"
grep -qx 'Exec=twindrop %f' "$p/share/applications/io.github.twindrop.Twindrop.desktop" \
    || fail "the desktop entry does not pass the folder"
# The manual page reads without a warning (where groff is there to read it), and the completion
# loads in bash.
if command -v groff >/dev/null; then
    groff -k -man -Tutf8 -ww -z "$p/share/man/man1/twindrop.1" 2>&1 | grep . \
        && fail "the manual page has warnings"
fi
bash -c "source '$p/share/bash-completion/completions/twindrop' && complete -p twindrop" >/dev/null \
    || fail "the bash completion does not load"
appstreamcli validate --no-net "$p/share/metainfo/io.github.twindrop.Twindrop.metainfo.xml" \
    || fail "AppStream record"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null) || fail "cpack"
deb=$(ls "$work"/twindrop_*.deb)
info=$(dpkg-deb -I "$deb")
echo "$info"
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
for d in libqt6widgets6 libqt6gui6 libqt6core6 libqt6svg6 libpcre2-16-0 libicu72 libcanberra0 \
         qt6-qpa-plugins qt6-translations-l10n; do
    grep -q "\b$d\b" <<<"$depends" || fail "the package does not depend on $d"
done
contents=$(dpkg-deb -c "$deb")
grep -q './usr/bin/twindrop$' <<<"$contents" || fail "no /usr/bin/twindrop in the package"
grep -q './usr/share/applications/io.github.twindrop.Twindrop.desktop$' <<<"$contents" \
    || fail "no menu entry in the package"
grep -q './usr/share/man/man1/twindrop.1' <<<"$contents" || fail "no manual page in the package"
echo "1 passed, 0 failed"
