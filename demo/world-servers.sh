# Sourced by the demo and the benchmarks: start_world_servers WORLD exports the world's settings
# (world.env, made by make-world.sh), starts nginx with the world's config, adds it to the caller's
# pids array, and waits until the primary portal's login page answers; it returns 1 when it never does.
start_world_servers() {
    local world=$1
    set -a
    # shellcheck disable=SC1091
    . "$world/world.env"
    set +a
    nginx -p "$world" -c "$world/nginx.conf" -e "$world/logs/error.log" -g 'daemon off;' &
    pids+=($!)
    local login="$ZAV_PRIMARY_PORTAL_URL/viewer2/login_v/index.php"
    for _ in $(seq 100); do
        curl -sf --cacert "$ZAV_CA_BUNDLE" -o /dev/null "$login" && return 0
        sleep 0.1
    done
    curl -sf --cacert "$ZAV_CA_BUNDLE" -o /dev/null "$login"
}
