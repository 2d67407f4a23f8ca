#!/bin/sh
# /usr/bin/zav: starts the launcher from the user's own program folder.
#
# The packaged folder (/opt/zav) belongs to root and stays read-only; the launcher writes its settings,
# documents and update packages into its folder, and the updater installs there. So each user runs a
# copy in ${XDG_DATA_HOME:-~/.local/share}/zav, made from the packaged folder at the first start.
# When the package is newer than the copy (an upgrade by apt), the copy is refreshed from it, keeping
# the user's window size and zoom (the [windowstate] and [view] sections of settings.ini) and browser
# storage (appdata/).
# A copy at the package's version or newer (updated by the updater) is left as it is, unless it was
# made for another Debian release (the system was upgraded since): its programs link that release's
# libraries, so it is refreshed from the package whatever its version.
set -eu

packaged=${ZAV_PACKAGED_FOLDER:-/opt/zav}

die() {
    printf 'zav: %s\n' "$*" >&2
    exit 1
}

[ -n "${HOME:-}" ] || die "HOME is not set"
data_home=${XDG_DATA_HOME:-}
# The base directory rules ignore a relative path.
case $data_home in
    /*) ;;
    *) data_home=$HOME/.local/share ;;
esac
folder=$data_home/zav

# "major minor" of a folder's settings.ini; "0 0" when it has none or it names no plain version.
version_of() {
    # Leading zeros are dropped (the shell's test reads numbers as decimal either way) and the
    # length is capped so that the numbers stay within the shell's arithmetic.
    major=$(sed -n '/^\[program\]/,/^\[/s/^version_major=0*\([0-9]\{1,9\}\)[[:space:]]*$/\1/p' "$1/settings.ini" 2>/dev/null | head -n 1)
    minor=$(sed -n '/^\[program\]/,/^\[/s/^version_minor=0*\([0-9]\{1,9\}\)[[:space:]]*$/\1/p' "$1/settings.ini" 2>/dev/null | head -n 1)
    echo "${major:-0} ${minor:-0}"
}

# True when version "$1 $2" is older than "$3 $4": numbers compared as numbers (1.10 is newer than 1.9).
older() {
    [ "$1" -lt "$3" ] || { [ "$1" -eq "$3" ] && [ "$2" -lt "$4" ]; }
}

# The Debian release a folder's programs were built for (.debian-release, which the package writes);
# empty when it names none.
release_of() {
    head -n 1 "$1/.debian-release" 2>/dev/null || true
}

# True when the user's copy is to be made again from the package.
needs_refresh() {
    # shellcheck disable=SC2046 # two numbers each
    older $(version_of "$folder") $(version_of "$packaged") ||
        { [ -n "$(release_of "$packaged")" ] && [ "$(release_of "$folder")" != "$(release_of "$packaged")" ]; }
}

# True while a program of the user's folder runs (the launcher, its engine processes, the updater):
# its files are not replaced under it.
folder_in_use() {
    canonical=$(cd "$folder" && pwd -P) || return 1
    for exe in /proc/[0-9]*/exe; do
        target=$(readlink "$exe" 2>/dev/null) || continue
        case $target in
            "$canonical"/*) return 0 ;;
        esac
    done
    return 1
}

[ -x "$packaged/zav" ] || die "no program folder at $packaged"

if [ ! -e "$folder" ]; then
    mkdir -p "$data_home"
    # Copied beside its place and renamed into it: a start that is cut short, or two at once, never
    # leave a half copy under the folder's name.
    new=$(mktemp -d "$data_home/.zav-new.XXXXXX")
    if cp -R "$packaged/." "$new/" && chmod -R u+w "$new"; then
        mv -T "$new" "$folder" 2>/dev/null || rm -rf "$new" # another start made it first
    else
        rm -rf "$new"
        die "cannot copy $packaged to $data_home"
    fi
fi
[ -d "$folder" ] || die "$folder is not a folder"

if needs_refresh; then
    # The install script's lock: no refresh while an update installs into the folder.
    exec 9<"$folder"
    command -v flock >/dev/null 2>&1 && flock 9
    if needs_refresh && ! folder_in_use; then
        # The user's window size and zoom, taken before anything changes: every line of those sections,
        # their headers included, wherever they stand in the file.
        kept=$(awk '/^\[/ { keep = ($0 ~ /^\[(windowstate|view)\]/) } keep' "$folder/settings.ini" 2>/dev/null || true)
        # Everything but the browser storage and settings.ini goes; settings.ini is written last,
        # so a refresh cut short is done again at the next start.
        for entry in "$folder"/* "$folder"/.[!.]* "$folder"/..?*; do
            [ -e "$entry" ] || [ -L "$entry" ] || continue
            case ${entry##*/} in
                appdata | settings.ini) ;;
                *) rm -rf "$entry" ;;
            esac
        done
        for entry in "$packaged"/* "$packaged"/.[!.]* "$packaged"/..?*; do
            [ -e "$entry" ] || continue
            case ${entry##*/} in
                settings.ini) ;;
                *) cp -R "$entry" "$folder/" ;;
            esac
        done
        # A file the user does not own (left by another account) keeps its mode; the start goes on.
        chmod -R u+w "$folder" 2>/dev/null || true
        {
            cat "$packaged/settings.ini"
            [ -z "$kept" ] || printf '\n%s\n' "$kept"
        } >"$folder/.settings.ini.new"
        mv -f "$folder/.settings.ini.new" "$folder/settings.ini"
    fi
    exec 9<&-
fi

exec "$folder/zav" "$@"
