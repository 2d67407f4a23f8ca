#!/bin/sh
# Installs update.zip into the program folder that holds this script. The updater starts it with no
# arguments and an inherited current directory, so every path is formed from the script's own place.
# Nobody sees its output: everything goes to update.log in the program folder.
#
# Steps: check the package listing (no absolute paths, no "..", no symbolic links, no backslashes,
# nothing inside this script's own backup or staging folders), extract into a staging folder beside
# the program folder's files (same file system), move each file into place by rename (a running
# program file can be replaced so), then install settings.ini: the "program" section from the
# package, every other entry from the installed file. On success update.zip is removed, so an old
# package cannot be installed again by a later run; on refusal it stays for inspection and no
# installed file is touched. Exits 0 on success, 1 otherwise.
#
# An install is all or nothing. Before the first file is moved, the backup folder .update-backup/ is
# made with the mark "underway"; every file about to be replaced is kept there first (a hard link,
# or a copy where the file system has none, so the installed name never goes missing), and every
# file and folder about to be added is listed there. Only once settings.ini is in place does the
# mark turn to "installed"; then update.zip and the backup folder are removed. A failed move rolls
# the install back at once. An install killed at any point is rolled back by the next run of this
# script (before it installs anything) or by the next start of the launcher, which runs "unzip.sh
# --recover" when the backup folder exists: every kept file goes back by rename, every added one is
# removed, and the folder holds the old version, whole, with update.zip still there. Killed once
# the mark says "installed", the install is kept and the recovery only clears what is left. The
# rollback can itself be interrupted at any point and is finished by the next one. A lock on the
# program folder keeps runs apart, so a launcher started while an install still runs waits for it
# instead of rolling it back.
#
# "unzip.sh --recover" only rolls back (or finishes removing the backup of) an interrupted install,
# and exits 0 when the folder is whole, 1 when a file could not be put back.
#
# "unzip.sh --trial SECONDS VERSION" installs as above but keeps the backup folder afterwards, marked
# "trial" instead of removed: the new version must first show that it starts. The mark holds a
# deadline (SECONDS from the script's start, and never less than 60 s after the install ends) and
# VERSION, the version text the updater offered. Until then:
#   "unzip.sh --confirm" (the new launcher, once its window shows a page) removes the backup folder:
#   the install stands.
#   "unzip.sh --roll-back" (the updater, when the new launcher ended or showed nothing in time) puts
#   the previous version back, as for an interrupted install, and remembers VERSION in .update-failed
#   so that the updater does not offer it again. A trial whose window its user closed before any page
#   (the launcher leaves the mark "closed-early" in the backup folder) is rolled back the same way,
#   but the first such close of a version only goes to .update-closed-early ("VERSION DEADLINE"), so
#   that the version is offered once more; a second one counts as failed.
#   "unzip.sh --recover" (every launcher start) leaves a trial alone before its deadline, so that the
#   start is the trial run; after it, and only while no launcher of this folder runs (its lock file
#   .zav.lock is free), it rolls back as "--roll-back" does: the updater that waited may have been
#   killed. A second start beside a running launcher therefore never rolls that launcher's version
#   back.
# Each exits 0 when the folder is whole and 1 when a file could not be put back.

umask 022
here=$(cd "$(dirname "$0")" && pwd -P) || exit 1
package="$here/update.zip"
logfile="$here/update.log"
backup="$here/.update-backup"
failed="$here/.update-failed"
closed_early="$here/.update-closed-early"
# The launcher's own lock file, held while a launcher of this folder runs (common/Rendezvous.h).
launcher_lock="$here/.zav.lock"
stage=

log() {
    # Kept under 1 MB as the updater keeps it: a full file moves aside to update.log.1 first.
    size=$(stat -c %s "$logfile" 2>/dev/null) || size=0
    [ "$size" -lt 1044480 ] || mv -f "$logfile" "$logfile.1" 2>/dev/null
    printf '%s unzip.sh[%s]: %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$$" "$*" >>"$logfile" 2>/dev/null
}

cleanup() {
    [ -n "$stage" ] && rm -rf "$stage"
}

fail() {
    # A second signal stops the rollback as it would the install; the next recovery finishes it.
    trap - HUP INT TERM
    log "refused: $*"
    if [ -f "$backup/underway" ]; then
        if roll_back; then
            log "rolled back: the installed version is whole again"
        else
            log "rollback failed: the folder is left as it is; the next run or launcher start tries again"
        fi
    fi
    cleanup
    exit 1
}

# Lines of a list file, last first. A last line without its line break was cut short by a kill
# while it was written, before the step it announces: it is left out.
reversed_lines() {
    reversed=
    while IFS= read -r line; do
        reversed="$line
$reversed"
    done <"$1"
    printf '%s' "$reversed"
}

# Puts back the version the backup folder was made for. Every step can be repeated, so a rollback
# cut short is finished by the next one; the folder is removed only once nothing in it is needed.
roll_back() {
    if [ -d "$backup/old" ]; then
        kept=$(cd "$backup/old" && find . ! -type d) || return 1
        while IFS= read -r entry; do
            [ -n "$entry" ] || continue
            name=${entry#./}
            # Killed between the link and the move: both names are one file, which a rename
            # would leave as it is.
            if [ "$backup/old/$name" -ef "$here/$name" ]; then
                rm -f "$backup/old/$name" || return 1
            else
                mv -f "$backup/old/$name" "$here/$name" || return 1
            fi
        done <<EOF
$kept
EOF
    fi
    if [ -f "$backup/added" ]; then
        added=$(reversed_lines "$backup/added")
        while IFS= read -r line; do
            case $line in
                "f "*) rm -f "$here/${line#f }" || return 1 ;;
                "d "*) [ ! -d "$here/${line#d }" ] || rmdir "$here/${line#d }" || return 1 ;;
            esac
        done <<EOF
$added
EOF
    fi
    rm -f "$backup/underway" "$backup/trial" "$backup/rollback" && rm -rf "$backup"
}

# The deadline (seconds since the epoch; 0 when unreadable, which counts as passed) and the version
# in the mark file $1.
read_mark() {
    deadline=0 trial_version=
    IFS=' ' read -r deadline trial_version 2>/dev/null <"$1"
    case $deadline in '' | *[!0-9]*) deadline=0 ;; esac
}

read_trial() {
    read_mark "$backup/trial"
}

# Whether a launcher of this folder runs now: it holds its lock file for as long as it runs.
launcher_running() {
    [ -e "$launcher_lock" ] || return 1
    command -v flock >/dev/null 2>&1 || return 1
    ! flock -n "$launcher_lock" true 2>/dev/null
}

# The trial failed. Its mark turns into "rollback" first, by one rename that keeps the version in it:
# a rollback cut short is then finished by the next run or launcher start whatever the deadline (a
# half rolled back folder is never started as a trial), and the version is remembered whichever step
# ends it.
roll_back_trial() {
    mv -f "$backup/trial" "$backup/rollback" || return 1
    finish_rollback
}

# Whether the trial being rolled back ended with its user closing the window before any page, for the
# first time with this version. Recorded with the trial's deadline, so that a rollback cut short and
# finished later decides the same way, while a later install of the same version counts again.
first_early_close() {
    [ -f "$backup/closed-early" ] && [ -n "$trial_version" ] || return 1
    case $(cat "$closed_early" 2>/dev/null) in
        "$trial_version $deadline") return 0 ;;
        "$trial_version "*) return 1 ;;
    esac
    printf '%s %s\n' "$trial_version" "$deadline" >"$closed_early.new" && mv -f "$closed_early.new" "$closed_early"
}

# Remembers the version that failed, then puts the one before it back.
finish_rollback() {
    read_mark "$backup/rollback"
    if first_early_close; then
        outcome="its window was closed before it showed a page; it will be offered once more"
    else
        outcome="did not start"
        if [ -n "$trial_version" ] && [ "$(cat "$failed" 2>/dev/null)" != "$trial_version" ]; then
            printf '%s\n' "$trial_version" >"$failed.new" && mv -f "$failed.new" "$failed" ||
                log "cannot write $failed: version $trial_version may be offered again"
        fi
    fi
    roll_back || return 1
    log "rolled back: version ${trial_version:-?} $outcome; the previous version is whole again"
    return 0
}

# The new version started: the backup folder goes, the install stands.
confirm_trial() {
    read_trial
    rm -f "$backup/trial" && rm -rf "$backup" || return 1
    rm -f "$closed_early"
    log "version ${trial_version:-?} started and showed a page: install confirmed, backup removed"
    return 0
}

# Anything a killed run left behind. Under the lock no other run is alive, so every staging folder
# is an orphan; the backup folder's mark tells whether its install had finished.
recover() {
    for orphan in "$here"/.update-stage.*; do
        [ ! -e "$orphan" ] || rm -rf "$orphan" || return 1
    done
    [ -d "$backup" ] || return 0
    # A trial's marks count before "underway": each is written, whole, just before that mark goes.
    if [ -f "$backup/rollback" ]; then
        log "finishing the rollback of a version on trial that was interrupted"
        finish_rollback || return 1
    elif [ -f "$backup/trial" ]; then
        read_trial
        now=$(date +%s)
        if [ "$now" -lt "$deadline" ]; then
            trial_kept=1
            return 0
        fi
        if launcher_running; then
            log "the trial of version ${trial_version:-?} is over but a launcher still runs: left to it"
            trial_kept=1
            return 0
        fi
        log "version ${trial_version:-?} was not confirmed by its deadline: rolling back"
        roll_back_trial || return 1
    elif [ -f "$backup/underway" ]; then
        log "rolling back an install that was interrupted"
        roll_back || return 1
        log "rolled back: the installed version is whole again"
    elif [ -f "$backup/installed" ]; then
        rm -f "$package" && rm -f "$backup/installed" && rm -rf "$backup" || return 1
        log "finished an install that was interrupted after it was complete; update.zip removed"
    else
        # Made but never marked: nothing was moved yet.
        rm -rf "$backup" || return 1
    fi
}

trap 'cleanup' EXIT
trap 'fail "interrupted"' HUP INT TERM

# One run at a time, and no rollback under a live install: the updater starts the launcher 7 s after
# this script whether or not it has finished. The kernel drops the lock however its holder ends.
if [ -r "$here" ] && command -v flock >/dev/null 2>&1; then
    exec 9<"$here"
    flock 9 || log "cannot lock $here; going on without"
fi

trial_kept=
trial_seconds=
case ${1-} in
    --recover)
        recover && exit 0
        log "recovery failed: the folder is left as it is; the next run or launcher start tries again"
        exit 1 ;;
    --confirm)
        [ -f "$backup/trial" ] || exit 0
        confirm_trial && exit 0
        log "confirmation failed: the backup folder is left; the next launcher start clears it"
        exit 1 ;;
    --roll-back)
        if [ -f "$backup/trial" ]; then
            log "rolling back the version on trial at the updater's request"
            roll_back_trial && exit 0
        else
            # Nothing on trial, or a rollback cut short: what is left is finished as at a start.
            recover && exit 0
        fi
        log "rollback failed: the folder is left as it is; the next run or launcher start tries again"
        exit 1 ;;
    --trial)
        trial_seconds=${2-} new_version=${3-}
        case $trial_seconds in '' | *[!0-9]*) log "refused: --trial needs seconds and a version"; exit 1 ;; esac
        # One line in the mark, one word of plain characters: the updater compares it as text.
        case $new_version in
            '' | *[!A-Za-z0-9._+~-]*) log "refused: --trial version \"$new_version\" is not a plain version text"; exit 1 ;;
        esac
        trial_deadline=$(($(date +%s) + trial_seconds)) ;;
esac

log "installing $package into $here${trial_seconds:+ (version $new_version on trial)}"
recover || { log "refused: an interrupted install cannot be rolled back"; exit 1; }
# A version still on trial is either confirmed or rolled back first; another install meanwhile would
# lose the way back to the version before it.
[ -z "$trial_kept" ] || { log "refused: version ${trial_version:-?} installed last is still on trial"; exit 1; }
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
# The backup and staging folders and the install's records belong to the install itself.
own=$(printf '%s\n' "$listing" | awk '/^(\.\/)*\.update-(backup(\/|$)|stage\.|failed$|closed-early$)/ { print }')
[ -z "$own" ] || fail "entries in the install's own folders: $(printf '%s' "$own" | head -n 3 | tr '\n' ' ')"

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

# The backup folder, marked before anything in the program folder changes. A folder without the
# mark is removed by the next recovery, as nothing was moved yet.
mkdir "$backup" && : >"$backup/underway" || fail "cannot make the backup folder $backup"

# Keeps the installed file $1 in the backup folder. A hard link shares the file, so the installed name
# stays in place until the new file is renamed over it; a copy counts only once complete.
keep_old() {
    mkdir -p "$backup/old/$(dirname "$1")" || return 1
    ln -P "$here/$1" "$backup/old/$1" 2>/dev/null && return 0
    rm -f "$backup/copy" && cp -P -p "$here/$1" "$backup/copy" && mv -f "$backup/copy" "$backup/old/$1"
}

# Moves the staged file $2 into place as $1, each new folder on the way and the file itself listed,
# or the installed file kept, first: a rollback then knows what to undo.
install_file() {
    missing=
    dir=$(dirname "$1")
    while [ "$dir" != . ] && [ ! -d "$here/$dir" ]; do
        missing="$dir
$missing"
        dir=$(dirname "$dir")
    done
    while IFS= read -r dir; do
        [ -z "$dir" ] && continue
        printf 'd %s\n' "$dir" >>"$backup/added" && mkdir "$here/$dir" || return 1
    done <<EOF
$missing
EOF
    if [ -e "$here/$1" ] || [ -L "$here/$1" ]; then
        keep_old "$1" || return 1
    else
        printf 'f %s\n' "$1" >>"$backup/added" || return 1
    fi
    mv -f "$2" "$here/$1"
}

# Every file but settings.ini, each moved into place by rename.
files=$(cd "$stage" && find . -type f ! -path ./settings.ini) || fail "cannot list the staging folder"
while IFS= read -r entry; do
    [ -n "$entry" ] || continue
    install_file "${entry#./}" "$stage/${entry#./}" >>"$logfile" 2>&1 || fail "moving files into place failed"
done <<EOF
$files
EOF

# settings.ini: the package's "program" section, the installed file's other sections and entries.
if [ -f "$stage/settings.ini" ]; then
    merged="$backup/settings.ini"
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
    install_file settings.ini "$merged" || fail "cannot replace settings.ini"
fi

if [ -n "$trial_seconds" ]; then
    # The backup stays for the trial: the mark, written whole under another name and then renamed,
    # counts before "underway", which goes right after it.
    end=$(($(date +%s) + 60))
    [ "$trial_deadline" -ge "$end" ] || trial_deadline=$end
    printf '%s %s\n' "$trial_deadline" "$new_version" >"$backup/trial.new" &&
        mv -f "$backup/trial.new" "$backup/trial" || fail "cannot mark the install on trial"
    rm -f "$backup/underway" "$package"
    cleanup
    stage=
    log "installed; update.zip removed; the previous version is kept until version $new_version has started (deadline $(date -d "@$trial_deadline" '+%H:%M:%S'))"
    exit 0
fi

# From here on the new version stands: a recovery finishes these steps instead of rolling back.
mv -f "$backup/underway" "$backup/installed" || fail "cannot mark the install finished"
rm -f "$package"
# The staging folder goes while the backup folder still shows that something is left to clear.
cleanup
stage=
rm -f "$backup/installed"
rm -rf "$backup"
log "installed; update.zip removed"
exit 0
