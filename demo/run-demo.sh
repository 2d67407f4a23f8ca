#!/usr/bin/env bash
# Runs the launcher against a complete local world: nginx serving five portal bases over TLS, the
# run-type document, the portal pages, the print host and the update server with a signed 1.1 package.
#
# Usage: demo/run-demo.sh BUILD_DIR     (./run demo builds first, then comes here)
# With a reachable display the launcher runs there until it exits (an update and its relaunch
# included). Without one the script starts its own X server, saves screenshots of the launcher and of
# the updater's offer, prints where they are and how long the login page took, and stops.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd -P)
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd -P)
world=$build/demo
app=$world/app

pids=()
cleanup() {
    local pid
    # Programs of the demo's own folder only: the launcher, its engine processes, the updater.
    for pid in $(program_pids); do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Processes running a program file from the demo's program folder.
program_pids() {
    local exe pid
    for exe in /proc/[0-9]*/exe; do
        pid=${exe#/proc/}
        pid=${pid%/exe}
        case $(readlink "$exe" 2>/dev/null) in
            "$app"/*) echo "$pid" ;;
        esac
    done
}

say() { printf '\033[1mdemo:\033[0m %s\n' "$*"; }

"$here/make-world.sh" "$build" "$world"
# shellcheck disable=SC1091
. "$here/world-servers.sh"
start_world_servers "$world" || { say "nginx did not come up; see $world/logs/error.log"; exit 1; }
: >"$DEMO_ACCESS_LOG"

say "nginx serves (TLS by the demo authority $ZAV_CA_BUNDLE):"
printf '  %-26s %s\n' "primary portal" "$ZAV_PRIMARY_PORTAL_URL" "first mirror" "$ZAV_MIRROR_PORTAL_URL_1" \
    "second mirror" "$ZAV_MIRROR_PORTAL_URL_2" "EU portal" "$ZAV_EU_PORTAL_URL" "international portal" \
    "$ZAV_INTL_PORTAL_URL" "run-type document" "$ZAV_RUN_TYPE_URL" "print host" "$ZAV_PRINT_BASE_URL" \
    "update manifest (1.1)" "$ZAV_UPDATE_MANIFEST_URL"
say "program folder (version 1.0): $app"
[ -x "$app/update" ] || say "note: $app/update is missing; there will be no update offer"

display_ok() { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }

start_launcher() {
    (cd "$app" && exec ./zav) &
    pids+=($!)
    launcher=$!
}

if display_ok; then
    say "starting the launcher on $DISPLAY; close its window to end the demo"
    start_launcher
    wait "$launcher" || true
    # An accepted update ends the launcher and starts the new one 7 s later.
    for _ in $(seq 12); do
        [ -n "$(program_pids)" ] && break
        sleep 1
    done
    while [ -n "$(program_pids)" ]; do sleep 1; done
    say "the launcher has ended"
    exit 0
fi

# No display: a private X server with a window manager (it publishes the work area).
# shellcheck disable=SC1091
. "$here/private-display.sh"
start_private_display
say "no display: started Xvfb on $DISPLAY with openbox"

started=$(date +%s.%N)
start_launcher
loaded=
for _ in $(seq 600); do
    loaded=$(awk '/login-loaded/ { print $1; exit }' "$DEMO_ACCESS_LOG")
    [ -n "$loaded" ] && break
    kill -0 "$launcher" 2>/dev/null || break
    sleep 0.1
done
if [ -n "$loaded" ]; then
    requested=$(awk '/GET \/viewer2\/login_v\/index.php/ { print $1; exit }' "$DEMO_ACCESS_LOG")
    elapsed=$(awk -v a="$started" -v b="$loaded" 'BEGIN { printf "%.2f", b - a }')
    to_request=$(awk -v a="$started" -v b="$requested" 'BEGIN { printf "%.2f", b - a }')
    say "login page requested ${to_request} s and shown ${elapsed} s after the launcher started"
else
    say "the login page was not shown within 60 s (nginx log: $DEMO_ACCESS_LOG); screenshots follow anyway"
fi
# Right after the page's load event, before the updater's offer (about 2 s after the window) comes
# over it; the offer has its own screenshot.
sleep 0.5
launcher_shot=$world/launcher.png
import -window root "$launcher_shot"
say "screenshot of the launcher: $launcher_shot"

offer_shot=$world/updater-offer.png
for _ in $(seq 150); do
    xdotool search --onlyvisible --name "ZAV Updator" >/dev/null 2>&1 && break
    sleep 0.1
done
if xdotool search --onlyvisible --name "ZAV Updator" >/dev/null 2>&1; then
    sleep 1 # the fade-in takes about a third of a second
    import -window root "$offer_shot"
    say "screenshot of the updater's offer: $offer_shot"
else
    import -window root "$offer_shot"
    say "the updater's offer did not show; screenshot anyway: $offer_shot"
fi
say "stopping the launcher, Xvfb and nginx"
