#!/usr/bin/env bash
# End-to-end check of the real program under a file-size limit ("ulimit -f 1",
# 1024 bytes): with a settings file larger than that already in its data folder
# it starts, opens its window and keeps running; the settings write that no
# longer fits is logged as failed, the old settings file stays as it was and no
# temporary file is left behind, also after it quits in order. The file named
# on its command line is no instrument: the log says so and an alert shows the
# loader's message over the window.
#
# JACK: every JACK client, this program too, joins the user's JACK metadata
# database (/dev/shm/jack_db-<uid>) before it looks for a server, and one made
# under the limit is left half-written: from then on every JACK client of that
# user waits to join it (and every JACK server that ends removes it, under
# everybody). So the script runs in namespaces of its own with a /dev/shm of its
# own, makes the database there without the limit, and proves that the
# program's /dev/shm was not the user's and that the user's database is as it
# was. No JACK server is started.
#
# Usage: file_size_limit.sh <path to korvala-player>
set -euo pipefail

app="$(readlink -f "${1:?usage: file_size_limit.sh <korvala-player>}")"
[ -x "$app" ] || { echo "FAIL: no program at $app"; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
e2e_keep_user_shm=1
# The user's id as the machine knows it (in a user namespace we are root).
export KZR_E2E_USER_UID="${KZR_E2E_USER_UID:-$(id -u)}"
e2e_isolate "$0" "$@" || { echo "FAIL: this test needs a /dev/shm of its own and unshare was refused"; exit 1; }
e2e_require xvfb-run xdotool jack_lsp
e2e_begin fsize 150
app_pid=""
xvfb_pid=""
e2e_quit_gently() { e2e_kill_launched; }
e2e_diagnostics() {
    echo "--- program output"; tail -n 40 "$work/app.pid.out" 2>/dev/null
}

# The home's JACK server name is one nobody runs, and none is started.
export JACK_NO_START_SERVER=1
mkdir -p "$data"

# Settings of about 3 KiB: every rewrite of them passes the limit.
{
    printf '{\r\n  "recentFiles": [\r\n'
    for i in $(seq 1 40); do
        printf '    "/home/musico/Instrumentos/Colecao de pianos e orgaos/Piano de cauda %02d.sf2"' "$i"
        [ "$i" -lt 40 ] && printf ','
        printf '\r\n'
    done
    printf '  ],\r\n  "values": {\r\n    "midi.velocityCurve": 2\r\n  }\r\n}\r\n'
} > "$data/settings.json"
cp "$data/settings.json" "$work/settings.before"
[ "$(stat -c %s "$data/settings.json")" -gt 2048 ] || fail "the seeded settings file is too small to prove anything"

# Not an instrument: a few bytes of text with a sound file's name.
printf 'nada de som aqui\n' > "$work/Nada.wav"

temporaries() { find "$data" -name '*.tmp-*' -print; }

# JACK's metadata database: the user's (as it was before /dev/shm was
# replaced) must stay as it is; ours is made here, without the limit, by a
# client of JACK's own, so that the program under the limit only joins it.
db_name="jack_db-$(id -u)"
user_db="$e2e_user_shm/jack_db-$KZR_E2E_USER_UID"
# The database's files by name, size and inode. Their contents are shared
# memory that every JACK client of the user writes while it is joined, and
# any JACK server of the user that ends removes them, maybe while we look.
fingerprint() { # folder
    if [ -d "$1" ]; then
        { find "$1" -maxdepth 1 -type f -printf '%f %s %i\n' 2>/dev/null || true; } | sort | tr '\n' ' '
    else
        echo "absent"
    fi
}
empty_regions() { find "$1" -maxdepth 1 -name '__db.*' -empty -printf '%f ' 2>/dev/null || true; }
user_db_before="$(fingerprint "$user_db")"
user_db_empty_before="$(empty_regions "$user_db")"
run_step "make our JACK metadata database" 20 jack_lsp > /dev/null 2>&1 || true
[ -s "/dev/shm/$db_name/__db.001" ] || fail "JACK's metadata database was not made in our /dev/shm"

# The limit applies to the program alone: the inner shell sets it, then
# replaces itself with the program. The program's output goes through a pipe
# to a reader started before the limit (a file would be limited too).
xvfb-run -a -s "-screen 0 1600x1000x24" \
    bash -c 'echo "$XAUTHORITY" > "$0.auth"; echo "$DISPLAY" > "$0.display"
             exec 3> >(exec cat > "$0.out"); echo $$ > "$0"
             ulimit -f 1; exec "$1" "$2" >&3 2>&3 3>&-' \
    "$work/app.pid" "$app" "$work/Nada.wav" \
    > "$work/xvfb.out" 2>&1 8>&- {e2e_user_shm_fd}<&- &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/app.pid" ] && break
    sleep 0.1
done
app_pid="$(cat "$work/app.pid" 2>/dev/null || true)"
[ -n "$app_pid" ] || fail "xvfb-run did not start the program: $(cat "$work/xvfb.out")"
export DISPLAY="$(cat "$work/app.pid.display")"
XAUTHORITY="$(cat "$work/app.pid.auth")"
export XAUTHORITY

# The diagnostics log itself soon passes the limit: its lines are read where
# the logger echoes them, on standard error.
said() { grep -qF -- "$1" "$work/app.pid.out"; }

e2e_wait_for 20 "the failed settings write in the log" \
    said "KZR erro: nao foi possivel gravar $data/settings.json: limite de tamanho de arquivo atingido"
e2e_window "the main window" 20 '^Korvala Player$' > /dev/null
e2e_wait_for 20 "the line about the file on the command line" \
    said "KZR erro: Nada.wav: O arquivo não é um SoundFont SF2 ou SFZ válido."
e2e_window "the alert over the window" 20 '^Nada\.wav$' > /dev/null

# The program's /dev/shm is ours, on another file system than the user's.
grep ' /dev/shm ' "/proc/$app_pid/mountinfo" | tail -n 1 | grep -q ' - tmpfs kzr-e2e-shm ' ||
    fail "the program's /dev/shm is not the test's own: $(grep ' /dev/shm ' "/proc/$app_pid/mountinfo")"
[ "$(stat -L -c %d "/proc/$app_pid/root/dev/shm")" != "$(stat -L -c %d "$e2e_user_shm")" ] ||
    fail "the program's /dev/shm is the user's"

sleep 2 # past the first timers and MIDI poll
kill -0 "$app_pid" 2>/dev/null || fail "the program ended under the file-size limit"
said "File size limit exceeded" && fail "the program was ended by the file-size limit"
[ -z "$(temporaries)" ] || fail "temporary files left behind: $(temporaries)"
cmp -s "$data/settings.json" "$work/settings.before" || fail "the settings file changed under the limit"

e2e_quit

[ -z "$(temporaries)" ] || fail "temporary files left behind at quit: $(temporaries)"
cmp -s "$data/settings.json" "$work/settings.before" || fail "the settings file changed at quit"
[ -f "$data/library.json" ] || fail "the library (small enough for the limit) was not written at quit"
[ -z "$(empty_regions "/dev/shm/$db_name")" ] ||
    fail "the program left our JACK metadata database half-written: $(empty_regions "/dev/shm/$db_name")"

# The user's database: as before, or changed only by the user's other JACK
# clients (the program could not reach it, see above), never left half-written.
user_db_after="$(fingerprint "$user_db")"
if [ "$user_db_after" = "$user_db_before" ]; then
    echo "the user's JACK metadata database is as before: $user_db_after"
else
    [ "$(empty_regions "$user_db")" = "$user_db_empty_before" ] ||
        fail "the user's JACK metadata database has empty region files now: $(empty_regions "$user_db")"
    echo "NOTE: the user's JACK metadata database was remade during the run by another JACK client of this user: $user_db_before-> $user_db_after"
fi

echo "PASS: started under a 1 KiB file-size limit, logged the settings write that did not fit, kept the old settings and no temporary file, told of the file that is no instrument in the log and an alert, and quit in order"
