#!/usr/bin/env bash
# Bad ground under the files: a read-only data folder, a full disk, the groups file replaced
# by a folder or a FIFO, a chain of links, leftovers of a killed save, a corrupt settings
# file. Each time Ostrel starts, keeps every group it had, answers the command line, says
# on stderr (with no logging switched on) what it could not do, and leaves the user's file
# as it was; once the ground is good again, the change it could not save is saved while it
# runs, and what it still could not save at quit is written to a rescue file.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"

# Mounts are made in a mount namespace of this test's own, so that none outlives it.
if [[ -z ${OSTREL_FAULTS_NS:-} ]] && unshare -m --propagation private true 2>/dev/null; then
    OSTREL_FAULTS_NS=1 exec unshare -m --propagation private bash "$0" "$@"
fi
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb
XVFB_PID=$TD_PID
td_start_openbox
td_start_dbus

DATA=$XDG_DATA_HOME/Tavrin
GROUPS_FILE=$DATA/groups.json
CONF=$XDG_CONFIG_HOME/Tavrin/Ostrel.conf
mkdir -p "$DATA" "$XDG_CONFIG_HOME/Tavrin"

can_mount=0
mkdir -p "$TD_DIR/probe"
if mount -t tmpfs -o size=64k tmpfs "$TD_DIR/probe" 2>/dev/null; then
    umount "$TD_DIR/probe"
    can_mount=1
fi

# Three groups with open shortcuts only: the one-time migration adds hide and quit
# shortcuts, so the first start has something to save.
write_groups() {
    cat >"$GROUPS_FILE" <<'JSON'
[
    {"apps": [{"bundleID": "xterm.desktop", "name": "XTerm", "path": "/usr/share/applications/xterm.desktop",
               "profileLaunches": [], "uid": "A1111111-1111-4111-8111-111111111111", "urlsOnlyOnLaunch": false}],
     "hotkey": {"key": "1", "keyCode": 18, "modifiers": 256},
     "id": "11111111-1111-4111-8111-111111111111", "name": "Work"},
    {"apps": [], "hotkey": {"key": "2", "keyCode": 19, "modifiers": 256},
     "id": "22222222-2222-4222-8222-222222222222", "name": "Dev"},
    {"apps": [], "id": "33333333-3333-4333-8333-333333333333", "name": "Play"}
]
JSON
    cp "$GROUPS_FILE" "$TD_DIR/groups.orig"
}
migration_pending() { printf '[General]\ndidAddQuitFallback345=true\n' >"$CONF"; }

RUN=0
# start: a fresh Ostrel; its stderr in $LOG. Only the readiness line is switched on.
start() {
    RUN=$((RUN + 1))
    LOG=$TD_LOGS/ostrel-$RUN.log
    QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.app.info=true" td_spawn "ostrel-$RUN" "$OSTREL_BIN"
    OSTREL_PID=$TD_PID
    wait_for 30 grep -q "ready:" "$LOG" || td_fail "ostrel did not start ($1)"
}
stop() {
    td_alive "$OSTREL_PID" || td_fail "ostrel died ($1)"
    td_stop "$OSTREL_PID" || td_fail "ostrel exited with status $? on SIGTERM ($1)"
}
# listed NAMES…: `ostrel list --json` answers with exactly these group names, in order.
listed() {
    local got
    got=$("$OSTREL_BIN" list --json | python3 -c 'import json,sys; print(" ".join(g["name"] for g in json.load(sys.stdin)))') \
        || td_fail "list --json did not answer"
    [[ $got == "$*" ]] || td_fail "listed [$got], expected [$*]"
}
unchanged() { cmp -s "$GROUPS_FILE" "$TD_DIR/groups.orig" || td_fail "the groups file changed ($1)"; }
no_leftovers() {
    local left
    left=$(find "$DATA" -name 'groups.json.ostrel-*' | head -n 1)
    [[ -z $left ]] || td_fail "a temporary file was left behind: $left ($1)"
}
# is_migrated [FILE]: the file holds the three groups with the shortcuts the migration adds.
is_migrated() {
    python3 - "${1:-$GROUPS_FILE}" <<'PY'
import json, sys
groups = json.load(open(sys.argv[1]))
assert [g["name"] for g in groups] == ["Work", "Dev", "Play"]
assert groups[0]["hideHotkey"]["modifiers"] == 2304 and "quitHotkey" in groups[1]
PY
}
migrated() { is_migrated 2>/dev/null || td_fail "the migrated shortcuts were not saved ($1)"; }
RESCUE=$HOME/.local/state/Tavrin

# --- the data folder read-only ----------------------------------------------------------------
if ((can_mount)); then
    mount -t tmpfs -o size=1m tmpfs "$DATA"
    write_groups
    migration_pending
    mount -o remount,ro "$DATA"
    touch "$DATA/probe" 2>/dev/null && td_fail "root can still write to the read-only mount"
    # It ends while the folder is still read-only, each way a session can end it: the groups
    # go to a rescue file, and the log says where.
    for ending in SIGTERM SIGHUP "display gone"; do
        start "read-only, $ending"
        grep -q "cannot save the groups: .*Read-only file system" "$LOG" \
            || td_fail "the failed save was not stated: $(cat "$LOG")"
        listed Work Dev Play
        case $ending in
            SIGTERM) stop "read-only" ;;
            SIGHUP)
                kill -HUP "$OSTREL_PID"
                wait_for 10 eval "! kill -0 $OSTREL_PID" || td_fail "ostrel did not end on SIGHUP"
                td_stop "$OSTREL_PID" || td_fail "ostrel exited with status $? on SIGHUP"
                ;;
            "display gone")
                td_stop "$XVFB_PID"
                wait_for 10 eval "! kill -0 $OSTREL_PID" || td_fail "ostrel did not end when its display went away"
                td_stop "$OSTREL_PID"
                td_start_xvfb
                XVFB_PID=$TD_PID
                td_start_openbox
                ;;
        esac
        unchanged "read-only, $ending"
        rescued=$(ls "$RESCUE"/groups.json.unsaved-* 2>/dev/null | head -n 1)
        [[ -n $rescued ]] || td_fail "no rescue file ($ending): $(cat "$LOG")"
        is_migrated "$rescued" || td_fail "the rescue file does not hold the groups ($ending): $(cat "$rescued")"
        grep -q "they were written to $rescued" "$LOG" || td_fail "the rescue file was not named ($ending): $(cat "$LOG")"
        rm -rf "$RESCUE"
    done
    # Writable again while it runs: the change is saved without another one.
    start "read-only, then writable"
    grep -q "cannot save the groups: .*Read-only file system" "$LOG" || td_fail "the failed save was not stated"
    mount -o remount,rw "$DATA"
    wait_for 90 is_migrated || td_fail "the change was not saved once the disk took it: $(cat "$LOG")"
    grep -q "the groups are saved again" "$LOG" || td_fail "the good save was not stated"
    listed Work Dev Play
    stop "read-only, then writable"
    migrated "writable again"
    [[ ! -e $RESCUE ]] || td_fail "a rescue file was written though the save worked"
    umount "$DATA"
else
    echo "SKIP: the data folder read-only (no mount in this sandbox)"
fi

# --- the disk full ----------------------------------------------------------------------------
if ((can_mount)); then
    mount -t tmpfs -o size=32k tmpfs "$DATA"
    write_groups
    migration_pending
    dd if=/dev/zero of="$DATA/filler" bs=1k count=64 status=none 2>/dev/null # fills it up
    start "disk full"
    grep -q "cannot save the groups: .*No space left on device" "$LOG" \
        || td_fail "the failed save was not stated: $(cat "$LOG")"
    listed Work Dev Play
    unchanged "disk full"
    no_leftovers "disk full"
    rm "$DATA/filler"
    wait_for 90 is_migrated || td_fail "the change was not saved once there was room: $(cat "$LOG")"
    stop "space again"
    migrated "space again"
    no_leftovers "space again"
    umount "$DATA"
else
    echo "SKIP: the disk full (no mount in this sandbox)"
fi

# --- a FIFO where the groups file should be ---------------------------------------------------
rm -rf "${DATA:?}"/*
mkfifo "$GROUPS_FILE"
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$CONF"
start "fifo"
grep -q "cannot read $GROUPS_FILE (not a regular file); starting with no groups" "$LOG" \
    || td_fail "the FIFO was not stated: $(cat "$LOG")"
listed ""
stop "fifo"
[[ -p $GROUPS_FILE ]] || td_fail "the FIFO was touched without a change to save"
rm -f "$GROUPS_FILE"

# --- a chain of links, and the leftovers of a save cut off by kill -9 -------------------------
# Only Ostrel's own leftover goes; the user's files beside the real one stay, whatever their names.
write_groups
mv "$GROUPS_FILE" "$TD_DIR/real.json"
ln -s "$TD_DIR/real.json" "$DATA/link2"
ln -s link2 "$GROUPS_FILE"
: >"$TD_DIR/real.json.ostrel-999999999-Xa9k2P"
python3 -c 'import os, sys; os.setxattr(sys.argv[1], "user.ostrel", b"temporary")' "$TD_DIR/real.json.ostrel-999999999-Xa9k2P"
: >"$TD_DIR/real.json.ostrel-999999999-Unmark" # named like Ostrel's, not made by it
for own in Xa9k2P backup before; do : >"$TD_DIR/real.json.$own"; done
: >"$DATA/groups.json.unreadable-20250101T000000Z"
migration_pending
start "chain of links"
listed Work Dev Play
stop "chain of links"
[[ -L $GROUPS_FILE && -L $DATA/link2 ]] || td_fail "a link of the chain was replaced: $(ls -l "$DATA")"
is_migrated "$TD_DIR/real.json" || td_fail "the real file at the end of the chain was not saved"
[[ ! -e $TD_DIR/real.json.ostrel-999999999-Xa9k2P ]] || td_fail "a leftover temporary file was not removed"
for own in Xa9k2P backup before ostrel-999999999-Unmark; do
    [[ -e $TD_DIR/real.json.$own ]] || td_fail "the user's file real.json.$own was removed"
done
[[ -e $DATA/groups.json.unreadable-20250101T000000Z ]] || td_fail "a kept-aside file was removed"
rm -f "$GROUPS_FILE" "$DATA/link2" "$TD_DIR"/real.json* "$DATA"/groups.json.unreadable-*

# --- the groups file replaced by a folder -----------------------------------------------------
rm -rf "${DATA:?}"/*
mkdir -p "$GROUPS_FILE"
echo keep >"$GROUPS_FILE/inside"
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$CONF"
start "folder"
grep -q "cannot read $GROUPS_FILE (a folder stands where the file should be); starting with no groups" "$LOG" \
    || td_fail "the folder was not stated: $(cat "$LOG")"
listed ""
stop "folder"
[[ $(cat "$GROUPS_FILE/inside" 2>/dev/null) == keep ]] || td_fail "the folder in the file's place was touched"
rm -rf "$GROUPS_FILE"

# --- the settings file corrupt ----------------------------------------------------------------
write_groups
for corrupt in binary truncated folder; do
    rm -rf "$CONF"
    case $corrupt in
        binary) head -c 4096 /dev/urandom >"$CONF" ;;
        truncated) printf '[General]\ndidAddHideQuitDefaults=tr\x00\xff\n[browserProfiles.chr' >"$CONF" ;;
        folder) mkdir -p "$CONF" ;;
    esac
    [[ -f $CONF ]] && cp "$CONF" "$TD_DIR/conf.orig"
    start "settings $corrupt"
    grep -q "cannot read the settings file $CONF (not" "$LOG" || td_fail "the corrupt settings file was not stated ($corrupt): $(cat "$LOG")"
    aside=$(ls -d "$CONF".unreadable-* 2>/dev/null | head -n 1)
    [[ -n $aside ]] || td_fail "the corrupt settings file was not kept aside ($corrupt)"
    grep -q "kept the unreadable settings file as $aside" "$LOG" || td_fail "the kept file was not named ($corrupt)"
    case $corrupt in
        folder) [[ -d $aside ]] ;;
        *) cmp -s "$aside" "$TD_DIR/conf.orig" ;;
    esac || td_fail "the kept settings file is not the corrupt one ($corrupt)"
    rm -rf "$CONF".unreadable-*
    listed Work Dev Play
    "$OSTREL_BIN" open Work || td_fail "open did not answer (settings $corrupt)"
    stop "settings $corrupt"
    python3 -c 'import json,sys; assert [g["name"] for g in json.load(open(sys.argv[1]))] == ["Work","Dev","Play"]' \
        "$GROUPS_FILE" || td_fail "groups were lost (settings $corrupt)"
done

echo "PASS: faults under the files"
