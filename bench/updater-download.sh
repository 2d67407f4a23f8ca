#!/usr/bin/env bash
# The updater with a big package, run by hand: a local server offers an M MB package (500 by
# default) of incompressible data, signed with a fresh minisign key; the real updater downloads and
# verifies it after a click. Reports the time from the click to the verified update.zip and the peak
# RSS of the whole updater run (GNU time), against `curl -o` of the same file.
#
# Usage: bench/updater-download.sh BUILD_DIR [PACKAGE_MB]
# Needs: Xvfb, openbox, xdotool, python3, minisign, GNU time (all in ./run's package list).
set -euo pipefail

[ $# -ge 1 ] || { sed -n '7p' "$0" >&2; exit 2; }
build=$(cd "$1" && pwd -P)
package_mb=${2:-500}
work=$build/bench/updater-download
rm -rf "$work"
mkdir -p "$work/app" "$work/www"

pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
    rm -rf "$work/www" "$work/curl.zip" "$work/app/update.zip"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
say() { printf 'bench: %s\n' "$*"; }

# The package and its signature.
head -c "$((package_mb * 1024 * 1024))" /dev/urandom >"$work/www/update.zip"
minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null
minisign -S -s "$work/key.sec" -m "$work/www/update.zip" >/dev/null
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
base=http://127.0.0.1:$port
printf '{"status":"200","version":"9.9","url":"%s/update.zip","signature":"%s"}' \
    "$base" "$(base64 -w0 "$work/www/update.zip.minisig")" >"$work/www/upd.json"
(cd "$work/www" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
pids+=($!)
for _ in $(seq 100); do curl -sf -o /dev/null "$base/upd.json" && break; sleep 0.1; done

# A program folder: the updater, version 1.0, stand-ins for the install script and the launcher.
cp "$build/app/update" "$work/app/"
printf '[program]\nversion_major=1\nversion_minor=0\n' >"$work/app/settings.ini"
printf 'exit 0\n' >"$work/app/unzip.sh"
printf '#!/bin/sh\n' >"$work/app/zav"
chmod +x "$work/app/zav"

fd_file=$work/display
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$fd_file" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$fd_file")
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_WORKAREA 2>/dev/null | grep -q = && break; sleep 0.1; done

export ZAV_UPDATE_MANIFEST_URL=$base/upd.json
ZAV_UPDATE_PUBLIC_KEY=$(sed -n 2p "$work/key.pub")
export ZAV_UPDATE_PUBLIC_KEY
(cd "$work/app" && /usr/bin/time -f '%e %M' -o "$work/time.txt" ./update >/dev/null 2>&1) &
runner=$!
offer=
for _ in $(seq 300); do
    offer=$(xdotool search --onlyvisible --name '^ZAV Updator$' 2>/dev/null | head -n 1) && [ -n "$offer" ] && break
    sleep 0.1
done
[ -n "$offer" ] || { say "no offer window"; exit 1; }
sleep 1
clicked=$(date +%s.%N)
xdotool mousemove --window "$offer" 191 148 click 1
for _ in $(seq 12000); do [ -f "$work/app/update.zip" ] && break; sleep 0.05; done
verified=$(date +%s.%N)
wait "$runner" || true
cmp -s "$work/app/update.zip" "$work/www/update.zip" || { say "update.zip differs from the package"; exit 1; }
read -r _ peak_kb <"$work/time.txt"
download_s=$(awk -v a="$clicked" -v b="$verified" 'BEGIN { printf "%.2f", b - a }')

/usr/bin/time -f '%e %M' -o "$work/curl-time.txt" curl -s -o "$work/curl.zip" "$base/update.zip"
read -r curl_s curl_kb <"$work/curl-time.txt"

say "package: ${package_mb} MB"
say "updater: ${download_s} s from the click to the verified update.zip; peak RSS over the whole run $((peak_kb / 1024)) MB"
say "curl -o: ${curl_s} s; peak RSS $((curl_kb / 1024)) MB"
