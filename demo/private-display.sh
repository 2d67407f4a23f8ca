# Sourced by the demo and the benchmarks: start_private_display starts Xvfb on a free display with
# openbox (which publishes the work area), exports DISPLAY, and adds both to the caller's pids array.
start_private_display() {
    local fd_file
    fd_file=$(mktemp)
    Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp >"$fd_file" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.1; done
    DISPLAY=:$(head -n 1 "$fd_file")
    export DISPLAY
    rm -f "$fd_file"
    openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do xprop -root _NET_WORKAREA 2>/dev/null | grep -q = && break; sleep 0.1; done
}
