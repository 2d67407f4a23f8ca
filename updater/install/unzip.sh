#!/bin/sh
# Hands an install step of the program folder that holds this script to the updater beside it, which
# does the work (see updater/install/InstallModes.h and README "Publishing an update"):
#
#   unzip.sh                        installs update.zip (how a 1.0 updater starts it)
#   unzip.sh --trial SECONDS VERSION installs update.zip with VERSION on trial (how the updater starts it)
#   unzip.sh --recover              rolls back an install cut short; ends a trial past its deadline
#   unzip.sh --confirm              the version on trial stands
#   unzip.sh --roll-back            the version on trial goes, the one before comes back
#
# Exit codes are the updater's: 0 when the folder is whole (or installed), 1 otherwise. Nobody sees
# the output: what happened goes to update.log in the program folder.
#
# An install of an older version that was cut short can leave this script beside an updater of that
# version, which has no such steps and would open its window instead. So the updater must carry the
# mark of the install steps; failing that, one in a staging folder left by that install (the new
# version's, not yet moved in) does the step for this folder. Without either, nothing is changed, the
# reason is logged and the script exits 1.

umask 022
here=$(cd "$(dirname "$0")" && pwd -P) || exit 1

case ${1-} in
    --recover | --confirm | --roll-back) mode=$1; set -- ;;
    --trial) mode=--install; set -- --trial "${2-}" "${3-}" ;;
    *) mode=--install; set -- ;;
esac

for updater in "$here/update" "$here"/.update-stage.*/update; do
    [ -f "$updater" ] && [ -x "$updater" ] && grep -qaF 'zav-install-modes: 1' "$updater" 2>/dev/null || continue
    exec "$updater" "$mode" "$@" --folder "$here"
done

printf '%s unzip.sh[%s]: refused %s: no updater beside this script can do it\n' \
    "$(date '+%Y-%m-%d %H:%M:%S')" "$$" "$mode" >>"$here/update.log" 2>/dev/null
exit 1
