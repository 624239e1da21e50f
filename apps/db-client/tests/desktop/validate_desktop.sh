#!/usr/bin/env bash
# Installs the program into a scratch prefix, validates its menu entry and AppStream metainfo with
# the freedesktop tools, and checks that the running window's class is the one the entry names.
# Usage: validate_desktop.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d /tmp/dbc-desktop.XXXXXX)
xvfb_pid=""
cleanup() {
  # The program writes its document and state into the scratch folder until it has exited, so
  # wait for both processes before removing it.
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "${app_pid:-}" ] && wait "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/dev.vorn.db-client.desktop
metainfo=$prefix/share/metainfo/dev.vorn.db-client.metainfo.xml
icon=$prefix/share/icons/hicolor/scalable/apps/dev.vorn.db-client.svg
for f in "$entry" "$metainfo" "$icon" "$prefix/bin/db-client"; do
  [ -e "$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
desktop-file-validate "$entry"
appstreamcli validate --no-net "$metainfo"
grep -qx "Exec=$prefix/bin/db-client" "$entry" || { echo "Exec does not name the installed binary" >&2; exit 1; }
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ "$wm_class" = "dev.vorn.db-client" ] || { echo "StartupWMClass is '$wm_class'" >&2; exit 1; }

# The installed program's window must carry that class, or docks cannot match it to the entry.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
display=":$(head -n1 "$scratch/display")"
mkdir -m 700 "$scratch/run"
DISPLAY=$display QT_QPA_PLATFORM=xcb VORN_DOC_DIR=$scratch/doc XDG_RUNTIME_DIR=$scratch/run \
  XDG_STATE_HOME=$scratch XDG_DATA_HOME=$scratch DBUS_SESSION_BUS_ADDRESS= \
  "$prefix/bin/db-client" --empty >"$scratch/app.log" 2>&1 &
app_pid=$!
class=""
for _ in $(seq 200); do
  class=$(DISPLAY=$display xprop -name "Database Client" WM_CLASS 2>/dev/null || true)
  [ -n "$class" ] && break
  sleep 0.05
done
echo "$class"
case "$class" in
  *'"dev.vorn.db-client"'*) ;;
  *) echo "the window's WM_CLASS does not name dev.vorn.db-client" >&2; cat "$scratch/app.log" >&2; exit 1 ;;
esac
