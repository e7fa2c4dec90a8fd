#!/usr/bin/env bash
# The installed twindrop read through AT-SPI, as a screen reader reads it, on Xvfb with its own
# session bus. Exits 77 (skipped) where the accessibility bus cannot start.
#   e2e_a11y.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIP: $*"; exit 77; }
command -v xvfb-run >/dev/null || skip "xvfb-run is not installed"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"
command -v xdotool >/dev/null || skip "xdotool is not installed"
# Only looked for: importing it without a bus aborts the interpreter.
/usr/bin/python3 -c 'import importlib.util, sys; sys.exit(not importlib.util.find_spec("pyatspi"))' \
    || skip "python3-pyatspi is not installed"
[ -e /usr/share/dbus-1/services/org.a11y.Bus.service ] || skip "at-spi2-core is not installed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
exe="$work/prefix/bin/twindrop"
mails="$work/mails"
mkdir -p "$mails"
printf 'From: a@example.org\r\nSubject: Bonjour\r\n\r\nA demain.\r\n' > "$mails/a1.eml"
printf 'From: a@example.org\nSubject: BONJOUR\n\nA DEMAIN.\n' > "$mails/a3.eml"
printf 'From: b@example.org\r\nSubject: Autre\r\n\r\nRien.\r\n' > "$mails/a2.eml"
cat > "$exe.INI" <<INI
[OPTIONS]
DOSSIER=$mails
MASQUE=
AUTO=0
MODE=0
INI

# Inside the private session bus: the accessibility bus must answer first (a probe that does
# not involve twindrop), else the test is skipped, not failed.
cat > "$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
work=$1 here=$2
if ! timeout 30 /usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount' \
        > "$work/probe.log" 2>&1; then
    echo "SKIP: the AT-SPI bus cannot start here: $(grep -m 1 -i -e error -e bus "$work/probe.log")"
    exit 77
fi
exec /usr/bin/python3 "$here/a11y_walk.py" "$work/prefix/bin/twindrop" "$work" \
    "$work/prefix/share/applications/io.github.twindrop.Twindrop.desktop"
SESSION

set +e
timeout -k 10 240 xvfb-run -a -s "-screen 0 1280x1024x24" \
    dbus-run-session -- bash "$work/session.sh" "$work" "$here"
code=$?
set -e
[ $code -eq 124 ] && { echo "FAIL: the accessibility walk did not end in time"; exit 1; }
exit $code
