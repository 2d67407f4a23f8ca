#!/usr/bin/env bash
# Measures the updater's package download path against curl -o of the same file by figures that do
# not depend on how busy the machine is: system calls (strace -c -f), instructions in user space
# (valgrind --tool=callgrind, on a smaller package: it runs some 50 times slower), processor seconds,
# context switches and peak memory (GNU time), and the wall-clock time of one run, which only a quiet
# machine makes worth comparing. Run by hand; prints a Markdown table.
#
# Usage: bench/measure-download.sh [--mb M] [--callgrind-mb C] [--rate BYTES_PER_S] NAME=FETCH_PACKAGE...
#   NAME=FETCH_PACKAGE  a build of bench/download/fetch-package.cpp (cmake --build build --target
#                       fetch-package puts it in build/updater/); several compare builds
#   --mb M              the package's size for strace and GNU time (200 by default)
#   --callgrind-mb C    the package's size under callgrind (32 by default; 0 skips callgrind)
#   --rate R            nginx sends at most R bytes a second (limit_rate); none by default
set -euo pipefail

mb=200 callgrind_mb=32 rate=
programs=()
while [ $# -gt 0 ]; do
    case $1 in
        --mb) mb=$2; shift 2 ;;
        --callgrind-mb) callgrind_mb=$2; shift 2 ;;
        --rate) rate=$2; shift 2 ;;
        *=*) programs+=("$1"); shift ;;
        *) sed -n '2,14p' "$0" >&2; exit 2 ;;
    esac
done
[ ${#programs[@]} -gt 0 ] || { sed -n '2,14p' "$0" >&2; exit 2; }

work=$(mktemp -d /tmp/measure-download.XXXXXX)
chmod 755 "$work" # nginx's workers run as another user
nginx_pid=
cleanup() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A signed package of each size, served by nginx on a free port of 127.0.0.1.
mkdir -p "$work/www" "$work/logs" "$work/tmp" "$work/out"
minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null
for size in "$mb" "$callgrind_mb"; do
    [ "$size" -gt 0 ] || continue
    [ -f "$work/www/p$size.zip" ] && continue
    head -c "$((size * 1024 * 1024))" /dev/urandom >"$work/www/p$size.zip"
    minisign -S -H -s "$work/key.sec" -m "$work/www/p$size.zip" -x "$work/p$size.minisig" >/dev/null </dev/null
done
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/nginx.conf" <<EOF
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path $work/tmp;
    proxy_temp_path $work/tmp;
    fastcgi_temp_path $work/tmp;
    uwsgi_temp_path $work/tmp;
    scgi_temp_path $work/tmp;
    sendfile on;
    server {
        listen 127.0.0.1:$port;
        root $work/www;
        ${rate:+limit_rate $rate;}
    }
}
EOF
nginx -p "$work" -c "$work/nginx.conf" -e "$work/logs/error.log" -g 'daemon off;' &
nginx_pid=$!
for _ in $(seq 50); do curl -sf -o /dev/null -r 0-0 "http://127.0.0.1:$port/p$mb.zip" && break; sleep 0.1; done
curl -sf -o /dev/null -r 0-0 "http://127.0.0.1:$port/p$mb.zip" || { echo "nginx does not serve the package; see $work/logs/error.log" >&2; exit 1; }

export ZAV_UPDATE_PUBLIC_KEY
ZAV_UPDATE_PUBLIC_KEY=$(sed -n 2p "$work/key.pub")
# run SIZE NAME COMMAND...: the command downloads the package of SIZE MB into $work/out/file
command_for() {
    local size=$1 name=$2 url="http://127.0.0.1:$port/p$1.zip"
    rm -f "$work/out/"*
    if [ "$name" = curl ]; then
        echo curl -s -o "$work/out/file" "$url"
    else
        echo "${name#*=}" "$url" "$(base64 -w0 "$work/p$size.minisig")" "$work/out/file"
    fi
}

echo "| Program | wall s | user s | sys s | peak RSS MB | voluntary / forced context switches | system calls per MiB | recv+read / write / poll / futex / mmap+munmap per MiB | user-space instructions per MiB (callgrind) |"
echo "|---|---|---|---|---|---|---|---|---|"
for entry in curl "${programs[@]}"; do
    label=${entry%%=*}
    [ "$entry" = curl ] && label="curl -o"
    # shellcheck disable=SC2046
    /usr/bin/time -f '%e %U %S %M %w %c' -o "$work/time.txt" $(command_for "$mb" "$entry") >/dev/null
    read -r wall user sys rss vol forced <"$work/time.txt"
    # shellcheck disable=SC2046
    strace -f -c -U name,calls -o "$work/strace.txt" $(command_for "$mb" "$entry") >/dev/null
    calls=$(awk -v mb="$mb" '
        NF == 2 && $2 ~ /^[0-9]+$/ { n[$1] = $2 }
        END {
            printf "%.1f | %.1f / %.1f / %.1f / %.1f / %.2f", n["total"] / mb,
                (n["recvfrom"] + n["read"] + n["recvmsg"]) / mb, (n["write"] + n["pwrite64"] + n["writev"]) / mb,
                (n["poll"] + n["ppoll"]) / mb, n["futex"] / mb, (n["mmap"] + n["munmap"]) / mb
        }' "$work/strace.txt")
    instructions=n/a
    if [ "$callgrind_mb" -gt 0 ]; then
        # shellcheck disable=SC2046
        valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" $(command_for "$callgrind_mb" "$entry") \
            >/dev/null 2>"$work/callgrind.err"
        instructions=$(awk -v mb="$callgrind_mb" '/Collected :/ { printf "%.2f M", $NF / mb / 1e6 }' "$work/callgrind.err")
    fi
    echo "| $label | $wall | $user | $sys | $(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }') | $vol / $forced | $calls | $instructions |"
done
