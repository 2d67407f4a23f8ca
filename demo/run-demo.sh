#!/usr/bin/env bash
# Runs the launcher against a complete local world: nginx serving five portal bases over TLS, the
# run-type document, the portal pages, the print host and the update server with a signed 1.1 package.
# The demo's program folder opens documents in mupdf, and its package downloads slowly enough (about
# 12 s) that the offer's progress bar can be watched.
#
# Usage: demo/run-demo.sh BUILD_DIR     (./run demo installs mupdf and builds first, then comes here)
# With a reachable display the launcher runs there until it exits (an update and its relaunch
# included). Without one the script starts its own X server and plays the whole main job itself:
# login page, a print shown in the viewer, the update offer, the download, the install and the
# relaunch at 1.1. It prints one line per step with the seconds since the launcher started, saves a
# picture of each step in BUILD_DIR/demo/, and stops everything it started.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd -P)
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd -P)
world=$build/demo
app=$world/app
package_seconds=12

pids=()
cleanup() {
    local pid
    # Programs of the demo's own folder (the launcher, its engine processes, the updater) and the
    # viewers they opened: nothing else on the machine is touched.
    for pid in $(program_pids) $(viewer_pids); do kill "$pid" 2>/dev/null || true; done
    for _ in $(seq 50); do
        [ -z "$(program_pids)$(viewer_pids)" ] && break
        sleep 0.1
    done
    for pid in $(program_pids) $(viewer_pids); do kill -9 "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Processes running a program file from the demo's program folder (one find for all of /proc: the
# demo asks this often).
program_pids() {
    find /proc -mindepth 2 -maxdepth 2 -name exe -printf '%h %l\n' 2>/dev/null |
        awk -v app="$app/" '{ if (index(substr($0, length($1) + 2), app) == 1) print substr($1, 7) }'
}

# Viewers showing a document of the demo's program folder: the only processes with an argument that
# names a PDF file in it.
viewer_pids() {
    local cmdline pid arg
    for cmdline in /proc/[0-9]*/cmdline; do
        pid=${cmdline#/proc/}
        pid=${pid%/cmdline}
        {
            while IFS= read -r -d '' arg; do
                case $arg in "$app"/*.pdf) echo "$pid"; break ;; esac
            done <"$cmdline"
        } 2>/dev/null || true
    done
}

say() { printf '\033[1mdemo:\033[0m %s\n' "$*"; }

"$here/make-world.sh" "$build" "$world" --pdf "$here/pdf" --package-seconds "$package_seconds"
# shellcheck disable=SC1091
. "$here/world-servers.sh"
start_world_servers "$world" || { say "nginx did not come up; see $world/logs/error.log"; exit 1; }
: >"$DEMO_ACCESS_LOG"

say "nginx serves (TLS by the demo authority $ZAV_CA_BUNDLE):"
printf '  %-26s %s\n' "primary portal" "$ZAV_PRIMARY_PORTAL_URL" "first mirror" "$ZAV_MIRROR_PORTAL_URL_1" \
    "second mirror" "$ZAV_MIRROR_PORTAL_URL_2" "EU portal" "$ZAV_EU_PORTAL_URL" "international portal" \
    "$ZAV_INTL_PORTAL_URL" "run-type document" "$ZAV_RUN_TYPE_URL" "print host" "$ZAV_PRINT_BASE_URL" \
    "update manifest (1.1)" "$ZAV_UPDATE_MANIFEST_URL"
say "program folder (version 1.0, documents open in mupdf): $app"
[ -x "$app/update" ] || say "note: $app/update is missing; there will be no update offer"
command -v mupdf >/dev/null || say "note: mupdf is not installed (./run demo installs it); prints will show nothing"

display_ok() { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }

# start_launcher [LOG]: the launcher's (and so its engine's and updater's) output goes to LOG if given.
start_launcher() {
    if [ $# -gt 0 ]; then
        (cd "$app" && exec ./zav >"$1" 2>&1) &
    else
        (cd "$app" && exec ./zav) &
    fi
    pids+=($!)
    launcher=$!
}

if display_ok; then
    say "starting the launcher on $DISPLAY; close its window to end the demo. Try:"
    printf '  %s\n' \
        "\"Print doc-42\": mupdf opens the document; the launcher deletes it from its folder 10 s later" \
        "\"Send htaready\": the page shows its splash screen for a moment" \
        "the offer at the bottom right, \"Скачать и обновить\": a progress bar fills for about ${package_seconds} s, the" \
        "  launcher closes, and about 7 s later \"ZAV Launcher 1.1\" opens"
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
say "no display: started Xvfb on $DISPLAY with openbox; the demo plays every step itself"

started=
since() { awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%5.1f s", b - a }'; }
# One line per step: the seconds since the launcher started, what happened, and its picture (taken
# here unless the step took it already).
step() {
    local text=$1 picture=${2:-}
    if [ -n "$picture" ]; then
        [ -f "$world/$picture" ] || import -window root "$world/$picture"
        printf '\033[1mdemo:\033[0m %s  %s  [%s]\n' "$(since)" "$text" "$world/$picture"
    else
        printf '\033[1mdemo:\033[0m %s  %s\n' "$(since)" "$text"
    fi
}
# drawn_picture NAME WINDOW X Y W H: pictures the screen, again and again for up to 30 s, until the
# region at X,Y (W x H) of the window shows something: a heading, whose letters on their background
# make the region's grey levels spread. Before the page or document is painted the region is of
# one colour (white, or the launcher's dark panel).
drawn_picture() {
    local file=$world/$1 window=$2 origin spread deadline=$((SECONDS + 30))
    origin=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                                           END { print x, y }')
    local x=$((${origin% *} + $3)) y=$((${origin#* } + $4))
    while :; do
        import -window root "$file"
        spread=$(convert "$file" -crop "${5}x${6}+$x+$y" +repage -colorspace Gray -format '%[fx:standard_deviation]' info:)
        awk -v spread="$spread" 'BEGIN { exit !(spread > 0.08) }' && return 0
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}
# A step that did not happen ends the demo, with a picture of the screen as it was.
fail() {
    import -window root "$world/failed.png" 2>/dev/null || true
    printf '\033[1mdemo:\033[0m %s  FAILED: %s; screen: %s; nginx log: %s\n' "$(since)" "$1" "$world/failed.png" \
        "$DEMO_ACCESS_LOG" >&2
    exit 1
}
# until_true SECONDS COMMAND...: polls the command until it succeeds; false when time runs out.
until_true() {
    local tries=$(($1 * 10))
    shift
    while [ "$tries" -gt 0 ]; do
        "$@" && return 0
        tries=$((tries - 1))
        sleep 0.1
    done
    return 1
}
logged() { grep -q -- "$1" "$DEMO_ACCESS_LOG"; }
logged_times() { [ "$(grep -c -- "$1" "$DEMO_ACCESS_LOG")" -ge "$2" ]; }
# The first shown window whose whole title matches the pattern; Qt's small helper windows are left out.
window_titled() {
    local id
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
        [ "$(xwininfo -id "$id" | awk '/^ *Width:/ { print $2 }')" -gt 50 ] && { echo "$id"; return 0; }
    done
    return 1
}
found() { window=$(window_titled "$1"); }
# The offer's fade-in ends at opacity 252 of 255; from then on it is laid out and takes clicks.
faded_in() {
    xprop -id "$1" _NET_WM_WINDOW_OPACITY 2>/dev/null |
        awk -F' = ' 'NF == 2 { ok = int($2 * 255 / 4294967295 + 0.5) == 252 } END { exit !ok }'
}
# The package's share that has reached the program folder, in percent, while it downloads. The
# updater writes it to a file that gets its name only once complete (an unnamed file on Linux, else
# update.zip.XXXXXX), so it is found among the updater's open files.
download_percent() {
    local fd part=0
    fd=$(find /proc/"$(updater_pid)"/fd -mindepth 1 -printf '%p %l\n' 2>/dev/null |
        awk -v app="$app/" '{ target = substr($0, length($1) + 2)
                              if (index(target, app) == 1 && (target ~ / \(deleted\)$/ || index(target, app "update.zip.") == 1)) {
                                  print $1; exit } }')
    [ -n "$fd" ] && part=$(stat -L -c %s "$fd" 2>/dev/null || echo 0)
    echo $((part * 100 / package_size))
}
half_downloaded() { [ "$(download_percent)" -ge 45 ]; }
launcher_ended() { ! kill -0 "$launcher" 2>/dev/null; }
installed() { grep -q 'version_minor=1' "$app/settings.ini" && grep -q installed "$app/update.log" 2>/dev/null; }
document_gone() { [ ! -e "$app/doc-42.pdf" ]; }
viewer_closed() { ! window_titled 'doc-42\.pdf' >/dev/null; }
updater_pid() {
    find /proc -mindepth 2 -maxdepth 2 -name exe -printf '%h %l\n' 2>/dev/null |
        awk -v program="$app/update" 'substr($0, length($1) + 2) == program { print substr($1, 7); exit }'
}
updater_ended() { [ -z "$(updater_pid)" ]; }

package_size=$(wc -c <"$world/www/update/update.zip")
started=$(date +%s.%N)
# The programs' own messages would bury the story; they are kept for a look afterwards.
start_launcher "$world/logs/programs.log"
step "launcher 1.0 started from $app (its output: $world/logs/programs.log)"

# 1. The server selection ends on the viewer login page; the page reports its load and where its
# print button is.
until_true 60 logged 'login-loaded' || fail "the login page was not shown within 60 s"
until_true 30 found '^ZAV Launcher 1\.0$' || fail "no window titled \"ZAV Launcher 1.0\""
launcher_window=$window
until_true 10 logged 'GET /beacon/print-button' || fail "the login page did not report its print button"
# The page paints after its load event; its header holds the portal's logo and "Viewer".
drawn_picture 1-login.png "$launcher_window" 20 30 280 50 || fail "the login page was never painted"
step "login page of the chosen portal shown in \"ZAV Launcher 1.0\"" 1-login.png

# 2. "Print doc-42": download from the print host, hand-off to the folder's pdf, i.e. mupdf.
read -r button_x button_y < <(sed -n 's|.*GET /beacon/print-button?x=\([0-9]*\)&y=\([0-9]*\) .*|\1 \2|p' \
    "$DEMO_ACCESS_LOG" | tail -n 1)
xdotool mousemove --window "$launcher_window" "$button_x" "$button_y" sleep 0.3 click 1
until_true 30 logged 'GET /doc-42\.pdf?rand=' || fail "the click on \"Print doc-42\" fetched no document"
until_true 30 found 'doc-42\.pdf' || fail "no viewer window showed doc-42.pdf"
viewer_window=$window
# mupdf draws the page after mapping its window; the document's heading is "Document 42".
drawn_picture 2-viewer-doc-42.png "$viewer_window" 60 35 220 45 || fail "the viewer never drew doc-42"
step "\"Print doc-42\" clicked: mupdf shows the downloaded doc-42.pdf" 2-viewer-doc-42.png

# Done reading: the viewer closes on its q key.
timeout 5 xdotool windowactivate --sync "$viewer_window" key q 2>/dev/null || true
until_true 5 viewer_closed || {
    for pid in $(viewer_pids); do kill "$pid" 2>/dev/null || true; done
    until_true 5 viewer_closed || fail "the viewer did not close"
}
step "viewer closed"

# 3. The updater, started 2 s after the launcher's window, has found 1.1 in the manifest. Its offer
# is an ordinary window: the click on the launcher's page raised the launcher over it, so it is
# brought to the front as a user would.
until_true 30 found '^ZAV Updator$' || fail "the updater showed no offer"
offer_window=$window
until_true 15 faded_in "$offer_window" || fail "the offer did not fade in"
timeout 5 xdotool windowactivate --sync "$offer_window" 2>/dev/null || fail "the offer could not be brought to the front"
sleep 0.3
step "the updater offers version 1.1 at the bottom right (brought to the front)" 3-offer.png

until_true 30 document_gone || fail "doc-42.pdf was not deleted from the program folder"
step "the launcher deleted doc-42.pdf from its folder (10 s after the hand-off)"

# 4. The offer's button, "Скачать и обновить" (download and update): the click lands on it, scaled
# from its laid-out place (122, 136, 138 x 25 in a 383 wide window).
offer_width=$(xwininfo -id "$offer_window" | awk '/^ *Width:/ { print $2 }')
xdotool mousemove --window "$offer_window" $(((122 + 69) * offer_width / 383)) $(((136 + 12) * offer_width / 383)) \
    sleep 0.3 click 1
until_true 30 half_downloaded || fail "the package download did not get under way"
step "\"Скачать и обновить\" clicked: the package downloads, $(download_percent)% when pictured" 4-downloading.png

# 5. Signature checked, the launcher asked to quit, unzip.sh run, the new launcher started 7 s later.
until_true $((package_seconds * 3)) launcher_ended || fail "launcher 1.0 did not quit; see $app/update.log"
step "package complete and verified: launcher 1.0 quit on the updater's request"
until_true 30 installed || fail "unzip.sh did not install 1.1; see $app/update.log"
step "unzip.sh installed version 1.1 into the program folder"
until_true 40 found '^ZAV Launcher 1\.1$' || fail "no window titled \"ZAV Launcher 1.1\""
relaunched_window=$window
until_true 60 logged_times 'login-loaded' 2 || fail "launcher 1.1 did not show the login page"
drawn_picture 5-launcher-1.1.png "$relaunched_window" 20 30 280 50 || fail "launcher 1.1 never painted its page"
step "the updater started launcher 1.1, which shows the login page again" 5-launcher-1.1.png
until_true 30 updater_ended || fail "the new updater is still running"
step "the new updater found nothing newer than 1.1 and ended"

cleanup
trap - EXIT
step "stopped the launcher, Xvfb, openbox and nginx"
