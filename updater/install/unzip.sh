#!/bin/sh
# Installs update.zip into the program folder that holds this script. The updater starts it with no
# arguments and an inherited current directory, so every path is formed from the script's own place.
# Nobody sees its output: everything goes to update.log in the program folder.
#
# Steps: check the package listing (no absolute paths, no "..", no symbolic links, no backslashes),
# extract into a staging folder beside the program folder's files (same file system), move each file
# into place by rename (a running program file can be replaced so), then install settings.ini: the
# "program" section from the package, every other entry from the installed file. The version in
# settings.ini changes last, so an interrupted install is offered again. On success update.zip is
# removed, so an old package cannot be installed again by a later run; on refusal it stays for
# inspection and no installed file is touched. Exits 0 on success, 1 otherwise.

umask 022
here=$(cd "$(dirname "$0")" && pwd -P) || exit 1
package="$here/update.zip"
logfile="$here/update.log"
stage=

log() {
    printf '%s unzip.sh[%s]: %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$$" "$*" >>"$logfile" 2>/dev/null
}

cleanup() {
    [ -n "$stage" ] && rm -rf "$stage"
}

fail() {
    log "refused: $*"
    cleanup
    exit 1
}

trap 'cleanup' EXIT
trap 'fail "interrupted"' HUP INT TERM

log "installing $package into $here"
[ -f "$package" ] || fail "no update.zip"
command -v unzip >/dev/null 2>&1 || fail "the unzip program is not installed"
unzip -tqq "$package" >/dev/null 2>&1 || fail "update.zip is damaged or not a zip archive"

listing=$(unzip -Z1 "$package" 2>/dev/null) || fail "cannot list update.zip"
[ -n "$listing" ] || fail "update.zip is empty"

# Entry names: every path must stay inside the program folder.
bad=$(printf '%s\n' "$listing" | awk '
    /^\// { print; next }
    /\\/ { print; next }
    { n = split($0, part, "/"); for (i = 1; i <= n; i++) if (part[i] == "..") { print; next } }')
[ -z "$bad" ] || fail "entries outside the program folder: $(printf '%s' "$bad" | head -n 3 | tr '\n' ' ')"

# Symbolic links could point anywhere, or let later entries be written through them. Packages are
# made with links followed, so any link here is foreign.
links=$(unzip -Z -s "$package" 2>/dev/null | awk '/^l/ { print }')
[ -z "$links" ] || fail "symbolic links in update.zip"

stage=$(mktemp -d "$here/.update-stage.XXXXXX") || fail "cannot make a staging folder in $here"
unzip -qq -o "$package" -d "$stage" >>"$logfile" 2>&1 || fail "extraction failed"

# Names with line breaks would slip past the line-based checks above.
odd=$(find "$stage" -name '*
*' | head -n 1)
[ -z "$odd" ] || fail "entry names with line breaks"
[ -z "$(find "$stage" -type l | head -n 1)" ] || fail "symbolic links in update.zip"

# A file that would replace a folder (or a folder a file) cannot be installed by rename: refuse the
# whole package before anything is moved.
clash=$(cd "$stage" && find . \( -type f -o -type d \) ! -name . -exec sh -c '
    for entry do
        target="$0/$entry"
        if [ -d "$entry" ] && [ ! -d "$target" ] && { [ -e "$target" ] || [ -L "$target" ]; }; then
            printf "%s\n" "$entry"
        elif [ -f "$entry" ] && [ -d "$target" ] && [ ! -L "$target" ]; then
            printf "%s\n" "$entry"
        fi
    done' "$here" {} + | head -n 3)
[ -z "$clash" ] || fail "entries clash with installed folders or files: $(printf '%s' "$clash" | tr '\n' ' ')"

# Every file but settings.ini, each moved into place by rename.
(cd "$stage" && find . -type f ! -path ./settings.ini -exec sh -c '
    here=$0
    for entry do
        name=${entry#./}
        dir=$(dirname "$name")
        mkdir -p "$here/$dir" || exit 1
        mv -f "$name" "$here/$name" || exit 1
    done' "$here" {} +) >>"$logfile" 2>&1 || fail "moving files into place failed; some files may be installed already"

# settings.ini: the package's "program" section, the installed file's other sections and entries.
if [ -f "$stage/settings.ini" ]; then
    merged="$here/.settings.ini.new.$$"
    if [ -f "$here/settings.ini" ]; then
        awk -v packaged="$stage/settings.ini" '
            function section(line) {
                sub(/\r$/, "", line)
                if (line !~ /^[ \t]*\[.*\][ \t]*$/) return ""
                sub(/^[ \t]*\[[ \t]*/, "", line); sub(/[ \t]*\][ \t]*$/, "", line)
                return tolower(line)
            }
            function header(line) { return line ~ /^[ \t]*\[.*\][ \t]*\r?$/ }
            BEGIN {
                inside = 0
                while ((getline line < packaged) > 0) {
                    if (header(line)) inside = (section(line) == "program")
                    if (inside) { program = program line "\n"; found = 1 }
                }
                close(packaged)
            }
            !found { print; next }
            header($0) {
                skipping = (section($0) == "program")
                if (skipping && !written) { printf "%s", program; written = 1 }
                if (skipping) next
            }
            skipping { next }
            { print }
            END { if (found && !written) printf "%s", program }
        ' "$here/settings.ini" >"$merged" || fail "cannot merge settings.ini"
    else
        cp "$stage/settings.ini" "$merged" || fail "cannot write settings.ini"
    fi
    mv -f "$merged" "$here/settings.ini" || { rm -f "$merged"; fail "cannot replace settings.ini"; }
fi

rm -f "$package"
log "installed; update.zip removed"
exit 0
