#!/usr/bin/env bash
# Benchmarks, run by hand (./run bench). Writes bench/RESULTS.md.
#
# Usage: bench/run-bench.sh BUILD_DIR [--runs N] [--skip-startup] [--skip-updater] [--package-mb M]
#                           [--compare-zav ZAV] [--link-runs L] [--link-mb K]
#
# Start-up: from spawn to the viewer login page's load event (the page sends a beacon, whose time
# nginx logs in milliseconds), then the PSS of the whole process tree 3 s later, for zav on the demo
# servers, a bare Qt WebEngine view (bench/startup/bareview.cpp) and Debian's chromium --app on the
# same page, and the bare view again drawn in software; they alternate, N runs each (5 by default),
# medians and ratios. --compare-zav adds another build's zav (a before/after pair), run in turn
# with the others from a copy of the same program folder.
# Updater: a run that finds no update (start to exit, peak RSS), and an M MB package (500 by
# default) from the local server, downloaded and verified (time and peak RSS), against curl -o; then
# a K MB package (200 by default) from a server sending at 12.5 MB/s and at 125 MB/s, as on real
# links, L runs each (3 by default; 0 skips them), against curl -o.
# The results go to bench/RESULTS.md, or to the file ZAV_BENCH_RESULTS names (a read-only source tree).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd -P)
source_dir=$(dirname "$here")
[ $# -ge 1 ] || { sed -n '4,5p' "$0" >&2; exit 2; }
build=$(cd "$1" && pwd -P)
shift
runs=5 startup=1 updater=1 package_mb=500 link_runs=3 link_mb=200 compare_zav=
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --skip-startup) startup=0; shift ;;
        --skip-updater) updater=0; shift ;;
        --package-mb) package_mb=$2; shift 2 ;;
        --link-runs) link_runs=$2; shift 2 ;;
        --link-mb) link_mb=$2; shift 2 ;;
        --compare-zav) compare_zav=$(cd "$(dirname "$2")" && pwd -P)/$(basename "$2"); shift 2 ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

work=$build/bench
world=$work/world
results=${ZAV_BENCH_RESULTS:-$here/RESULTS.md}
mkdir -p "$work"

say() { printf '\033[1mbench:\033[0m %s\n' "$*"; }

pids=()
tree_pids() { # PID and all its descendants
    local all
    all=$(ps -e -o pid=,ppid=)
    awk -v root="$1" '{ parent[$1] = $2 } END {
        keep[root] = 1; changed = 1
        while (changed) { changed = 0; for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; changed = 1 } }
        for (p in keep) print p }' <<<"$all"
}
kill_tree() {
    local p
    for p in $(tree_pids "$1"); do kill "$p" 2>/dev/null || true; done
    sleep 0.5
    for p in $(tree_pids "$1"); do kill -9 "$p" 2>/dev/null || true; done
    wait "$1" 2>/dev/null || true
}
program_pids() { # processes running a program file of a folder
    local exe
    for exe in /proc/[0-9]*/exe; do
        case $(readlink "$exe" 2>/dev/null) in "$1"/*) exe=${exe#/proc/}; echo "${exe%/exe}" ;; esac
    done
}
cleanup() {
    local p
    for p in $(program_pids "$world/app") $(program_pids "$world/app-compare") $(program_pids "$work/bigapp"); do kill -9 "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "n/a"; exit } if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "n/a" || b == "n/a" || b == 0) print "n/a"; else printf "%.2f", a / b }'; }

# --- the world, nginx and a private X server -------------------------------------------------------
"$source_dir/demo/make-world.sh" "$build" "$world" >/dev/null
# shellcheck disable=SC1091
. "$source_dir/demo/world-servers.sh"
start_world_servers "$world" || { say "nginx did not come up; see $world/logs/error.log"; exit 1; }
login="$ZAV_PRIMARY_PORTAL_URL/viewer2/login_v/index.php"

# shellcheck disable=SC1091
. "$source_dir/demo/private-display.sh"
start_private_display

# Seconds from spawn to the page's beacon, and the tree's PSS in MB 3 s later; "fail" when no beacon.
measure_start() {
    local before started pid loaded pss p
    before=$(wc -l <"$DEMO_ACCESS_LOG")
    started=$(date +%s.%N)
    "$@" >/dev/null 2>&1 &
    pid=$!
    loaded=
    for _ in $(seq 600); do
        loaded=$(tail -n +"$((before + 1))" "$DEMO_ACCESS_LOG" | awk '/login-loaded/ { print $1; exit }')
        [ -n "$loaded" ] && break
        sleep 0.05
    done
    if [ -z "$loaded" ]; then
        kill_tree "$pid"
        echo fail
        return
    fi
    sleep 3
    pss=0
    for p in $(tree_pids "$pid"); do
        pss=$((pss + $(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)))
    done
    kill_tree "$pid"
    awk -v a="$started" -v b="$loaded" -v k="$pss" 'BEGIN { printf "%.3f %.1f\n", b - a, k / 1024 }'
}

# The bare view also tells which engine this Qt WebEngine is built on.
bareview=$work/bareview
if [ ! -x "$bareview" ] || [ "$here/startup/bareview.cpp" -nt "$bareview" ]; then
    say "building the bare view"
    # shellcheck disable=SC2046
    g++ -O2 -std=c++17 -fPIC "$here/startup/bareview.cpp" $(pkg-config --cflags --libs Qt6WebEngineWidgets Qt6Widgets) -o "$bareview"
fi
engine=$("$bareview" --engine-version 2>/dev/null || echo "Qt WebEngine of unknown version")

startup_rows=
if [ "$startup" = 1 ]; then
    if ! command -v chromium >/dev/null; then
        if [ "$(id -u)" = 0 ]; then
            say "installing chromium"
            DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends chromium >/dev/null
        else
            say "chromium is not installed; its column stays empty"
        fi
    fi
    engine_flags=
    [ "$(id -u)" = 0 ] && engine_flags=--no-sandbox
    printf '[program]\nversion_major=1\nversion_minor=1\n' >"$world/app/settings.ini" # no update offer
    kinds="zav bareview bareview-software chromium"
    if [ -n "$compare_zav" ]; then
        rm -rf "$world/app-compare"
        cp -a "$world/app" "$world/app-compare"
        cp "$compare_zav" "$world/app-compare/zav"
        kinds="zav zav-compare bareview bareview-software chromium"
    fi
    : >"$work/startup.txt"
    for run in $(seq "$runs"); do
        for kind in $kinds; do
            case $kind in
                zav) result=$(cd "$world/app" && measure_start ./zav) ;;
                zav-compare) result=$(cd "$world/app-compare" && measure_start ./zav) ;;
                bareview) result=$(QTWEBENGINE_CHROMIUM_FLAGS=$engine_flags measure_start "$bareview" "$login") ;;
                bareview-software) # drawn as zav draws where OpenGL is a software rasterizer
                    result=$(QT_QUICK_BACKEND=software QTWEBENGINE_CHROMIUM_FLAGS=$engine_flags \
                        measure_start "$bareview" "$login") ;;
                chromium)
                    command -v chromium >/dev/null || continue
                    rm -rf "$work/chromium-profile"
                    result=$(measure_start chromium $engine_flags --user-data-dir="$work/chromium-profile" \
                        --no-first-run --no-default-browser-check --disable-sync --ignore-certificate-errors \
                        --window-size=1280,800 --app="$login") ;;
            esac
            say "run $run $kind: $result"
            echo "$kind $result" >>"$work/startup.txt"
        done
    done
    col() { awk -v k="$1" -v c="$2" '$1 == k && $2 != "fail" { print $c }' "$work/startup.txt" | median; }
    zt=$(col zav 2) zm=$(col zav 3) bt=$(col bareview 2) bm=$(col bareview 3) ct=$(col chromium 2) cm=$(col chromium 3)
    st=$(col bareview-software 2) sm=$(col bareview-software 3)
    fails=$(awk '$2 == "fail"' "$work/startup.txt" | wc -l)
    startup_rows="| zav (selection included) | $zt | $zm |
"
    [ -n "$compare_zav" ] && startup_rows+="| zav of \`$compare_zav\` | $(col zav-compare 2) | $(col zav-compare 3) |
"
    startup_rows+="| bare Qt WebEngine view | $bt | $bm |
| bare Qt WebEngine view, software drawing (\`QT_QUICK_BACKEND=software\`) | $st | $sm |
| chromium --app | $ct | $cm |

Ratios: zav / chromium start-up $(ratio "$zt" "$ct") (target ≤ 1.00); zav / bare view memory $(ratio "$zm" "$bm")
(target ≤ 1.10); zav / bare view start-up $(ratio "$zt" "$bt"). Against the bare view drawn in software, as
zav draws where OpenGL is a software rasterizer (Xvfb's is): memory $(ratio "$zm" "$sm"), start-up $(ratio "$zt" "$st"). Runs without a beacon within 30 s: $fails."
fi

updater_rows=
if [ "$updater" = 1 ]; then
    timed() { # "seconds peakMB" of a command, from GNU time
        /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>&1 || true
        awk '{ printf "%.2f %.1f\n", $1, $2 / 1024 }' "$work/time.txt"
    }
    # No update: the manifest offers the installed version.
    printf '[program]\nversion_major=1\nversion_minor=1\n' >"$world/app/settings.ini"
    read -r nt nm < <(cd "$world/app" && timed ./update)
    say "updater, no update: ${nt} s, peak ${nm} MB"

    # A big package: a program folder with incompressible filler, a stand-in install script and
    # launcher so the run ends right after the download.
    big=$work/bigapp
    rm -rf "$big" "$work/bigpkg"
    cp -a "$world/app" "$big"
    head -c "$((package_mb * 1024 * 1024))" /dev/urandom >"$big/filler.bin"
    "$source_dir/tools/make-update" --from "$big" --version 9.9 \
        --url "${ZAV_UPDATE_MANIFEST_URL%/upd.json}/big/update.zip" --secret-key "$world/keys/demo.sec" \
        --out "$world/www/update/big" >/dev/null
    rm -f "$big/filler.bin"
    printf '#!/bin/sh\n' >"$big/unzip.sh"
    printf '#!/bin/sh\n' >"$big/zav"
    chmod +x "$big/zav"
    printf '[program]\nversion_major=1\nversion_minor=0\n' >"$big/settings.ini"
    cp "$world/www/update/upd.json" "$work/upd-small.json"
    cp "$world/www/update/big/upd.json" "$world/www/update/upd.json"
    size=$(stat -c %s "$world/www/update/big/update.zip")

    exec {nap_fd}<> <(:) # a pipe nobody writes to: read -t on it waits as sleep would
    nap() { read -r -t "$1" -u "$nap_fd" _ || true; }
    # package_runs KIND URL N: the updater (offered the package by the world's manifest) and curl -o of
    # URL, in turn, N runs each; lines "KIND-updater seconds peakMB" and "KIND-curl ..." in package.txt.
    package_runs() {
        local kind=$1 url=$2 n=$3 run runner offer clicked done_at ct2 cm2
        for run in $(seq "$n"); do
            rm -f "$big/update.zip" "$big"/update.zip.part*
            (cd "$big" && /usr/bin/time -f '%e %M' -o "$work/big-time.txt" ./update >/dev/null 2>&1) &
            runner=$!
            offer=
            for _ in $(seq 300); do
                offer=$(xdotool search --onlyvisible --name '^ZAV Updator$' 2>/dev/null | head -n 1) && [ -n "$offer" ] && break
                sleep 0.1
            done
            if [ -n "$offer" ]; then
                sleep 1
                eval "$(xdotool getwindowgeometry --shell "$offer")"
                # shellcheck disable=SC2153
                x=$((191 * WIDTH / 383)) y=$((148 * WIDTH / 383))
                xdotool mousemove --window "$offer" "$x" "$y"
                xdotool click 1
                # The release, which the button acts on, is the last thing xdotool sends before it
                # ends. Taken before xdotool starts, the time counted its own start-up (80-100 ms
                # here) against the updater.
                clicked=$EPOCHREALTIME
                # Looked for every 10 ms without starting a process each time: on a fast link 3 % of
                # the download is some 50 ms.
                for _ in $(seq 30000); do [ -f "$big/update.zip" ] && break; nap 0.01; done
                done_at=$EPOCHREALTIME
                wait "$runner" || true
                if [ -f "$big/update.zip" ]; then
                    awk -v k="$kind" -v a="$clicked" -v b="$done_at" -v m="$(awk '{ print $2 }' "$work/big-time.txt")" \
                        'BEGIN { printf "%s-updater %.2f %.1f\n", k, b - a, m / 1024 }' >>"$work/package.txt"
                fi
            else
                say "the updater showed no offer for the $kind package"
                kill_tree "$runner"
            fi
            rm -f "$work/curl.zip" # a new file each time, as the updater's
            read -r ct2 cm2 < <(timed curl -s -o "$work/curl.zip" "$url")
            echo "$kind-curl $ct2 $cm2" >>"$work/package.txt"
            say "$kind package run $run: $(tail -n 2 "$work/package.txt" | tr '\n' ' ')"
        done
    }

    # Loopback: the updater and curl alternate, $runs runs each; medians, as single runs drift on a
    # shared machine.
    : >"$work/package.txt"
    package_runs loopback "${ZAV_UPDATE_MANIFEST_URL%/upd.json}/big/update.zip" "$runs"
    pcol() { awk -v k="$1" -v c="$2" '$1 == k { print $c }' "$work/package.txt" | median; }
    dt=$(pcol loopback-updater 2) dm=$(pcol loopback-updater 3) ct2=$(pcol loopback-curl 2) cm2=$(pcol loopback-curl 3)
    say "updater, ${package_mb} MB package: ${dt} s to a verified update.zip, peak ${dm} MB"
    say "curl -o, same file: ${ct2} s, peak ${cm2} MB"
    rm -rf "$work/curl.zip" "$world/www/update/big"

    # Real links: a $link_mb MB package from a second nginx that sends at most 12.5 MB/s (100 Mbit/s)
    # on one port and 125 MB/s (1 Gbit/s) on another; the manifest names the port.
    link_rows=
    if [ "$link_runs" -gt 0 ]; then
        rated=$work/rated
        rm -rf "$rated"
        mkdir -p "$rated/logs" "$rated/tmp"
        read -r slow_port fast_port < <(python3 -c 'import socket
a, b = socket.socket(), socket.socket()
a.bind(("127.0.0.1", 0)); b.bind(("127.0.0.1", 0))
print(a.getsockname()[1], b.getsockname()[1])')
        head -c "$((link_mb * 1024 * 1024))" /dev/urandom >"$big/filler.bin"
        "$source_dir/tools/make-update" --from "$big" --version 9.9 --url "http://127.0.0.1:$slow_port/update.zip" \
            --secret-key "$world/keys/demo.sec" --out "$rated/www" >/dev/null
        rm -f "$big/filler.bin"
        cat >"$rated/nginx.conf" <<EOF
pid $rated/nginx.pid;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path $rated/tmp;
    proxy_temp_path $rated/tmp;
    fastcgi_temp_path $rated/tmp;
    uwsgi_temp_path $rated/tmp;
    scgi_temp_path $rated/tmp;
    sendfile on;
    server { listen 127.0.0.1:$slow_port; root $rated/www; limit_rate 12500000; }
    server { listen 127.0.0.1:$fast_port; root $rated/www; limit_rate 125000000; }
}
EOF
        nginx -p "$rated" -c "$rated/nginx.conf" -e "$rated/logs/error.log" -g 'daemon off;' &
        pids+=($!)
        for _ in $(seq 50); do curl -sf -o /dev/null -r 0-0 "http://127.0.0.1:$fast_port/update.zip" && break; sleep 0.1; done
        link_size=$(stat -c %s "$rated/www/update.zip")
        for link in slow fast; do
            port=$slow_port
            [ "$link" = fast ] && port=$fast_port
            sed "s#http://127.0.0.1:$slow_port/update.zip#http://127.0.0.1:$port/update.zip#" "$rated/www/upd.json" \
                >"$world/www/update/upd.json"
            package_runs "$link" "http://127.0.0.1:$port/update.zip" "$link_runs"
        done
        for link in slow fast; do
            rate="12.5 MB/s (100 Mbit/s)"
            [ "$link" = fast ] && rate="125 MB/s (1 Gbit/s)"
            say "$link_mb MB package at $rate: updater $(pcol "$link-updater" 2) s, curl -o $(pcol "$link-curl" 2) s"
            link_rows+="| updater, $link_mb MB package at $rate | $(pcol "$link-updater" 2) | $(pcol "$link-updater" 3) |
| curl -o of the same file at $rate ($link_size bytes) | $(pcol "$link-curl" 2) | $(pcol "$link-curl" 3) |
"
        done
        link_rows+="
$link_runs runs each, alternating; medians. Ratios updater / curl -o: $(ratio "$(pcol slow-updater 2)" "$(pcol slow-curl 2)")
at 12.5 MB/s, $(ratio "$(pcol fast-updater 2)" "$(pcol fast-curl 2)") at 125 MB/s (target ≤ 1.03 at both)."
        rm -rf "$rated/www" "$work/curl.zip"
    fi
    cp "$work/upd-small.json" "$world/www/update/upd.json"
    rm -rf "$big"
    updater_rows="| updater, no update (start to exit) | $nt | $nm |
| updater, $package_mb MB package (click to verified update.zip; peak over the whole run) | $dt | $dm |
| curl -o of the same file ($size bytes) | $ct2 | $cm2 |
${link_rows:+$link_rows
}
$runs runs each on loopback, alternating; medians. Ratio updater / curl -o: $(ratio "$dt" "$ct2") (target ≤ 1.15);
the updater's peak memory under 60 MB with the big package."
fi

# --- results ----------------------------------------------------------------------------------------
cpu=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)
mem=$(awk '/MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo)
# shellcheck disable=SC1091
os=$(. /etc/os-release && echo "$PRETTY_NAME")
chromium_version=$(chromium --version 2>/dev/null || echo "not installed")
# The hand-written analysis at the end of the previous results stays.
notes=
[ -f "$results" ] && notes=$(awk '/^## Where the time and memory go/ { keep = 1 } keep' "$results")
# A part skipped in this run keeps its previous section as it was (read now: the file is rewritten below).
section() {
    [ -f "$results" ] || return 0
    awk -v h="$1" 'index($0, h) == 1 { keep = 1; print; next } /^## / { keep = 0 } keep' "$results" |
        sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
}
kept_startup=$(section '## Start-up')
kept_updater=$(section '## Updater')
{
    echo "# Benchmark results"
    echo
    echo "Made by \`./run bench\` (bench/run-bench.sh) on $(date -u '+%Y-%m-%d %H:%M UTC'). Re-run to refresh."
    echo
    echo "Machine: $cpu, $(nproc) cores, $mem memory; $os, kernel $(uname -r); Qt $(pkg-config --modversion Qt6Core);"
    echo "$engine; $chromium_version. Display: Xvfb 1280x800 with openbox. Servers: the demo's nginx on 127.0.0.1."
    if [ -n "$startup_rows" ]; then
        echo
        echo "## Start-up ($runs runs each, alternating; medians)"
        echo
        echo "Time from spawn to the viewer login page's load event (beacon logged by nginx); PSS of the whole process tree 3 s later."
        echo "zav probes its servers (up to two requests) while its window comes up and loads the page at least 250 ms after requesting its loader page; the others load it directly."
        echo
        echo "| Program | Start-up (s) | PSS (MB) |"
        echo "|---|---|---|"
        echo "$startup_rows"
    elif [ -n "$kept_startup" ]; then
        echo
        echo "$kept_startup"
    fi
    if [ -n "$updater_rows" ]; then
        echo
        echo "## Updater"
        echo
        echo "| Run | Time (s) | Peak RSS (MB) |"
        echo "|---|---|---|"
        echo "$updater_rows"
    elif [ -n "$kept_updater" ]; then
        echo
        echo "$kept_updater"
    fi
    if [ -n "$notes" ]; then
        echo
        echo "$notes"
    fi
} >"$results"
say "results written to $results"
