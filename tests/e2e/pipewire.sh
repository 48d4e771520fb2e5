# A PipeWire server of the script's own, for the end-to-end scripts that run
# under PipeWire's JACK layer; sourced after common.sh. The caller sets
# PIPEWIRE_REMOTE, XDG_CONFIG_HOME and total (the script's bound in seconds).

# A server configuration that loads no device of the machine: only what
# clients bring. Further lines for context.properties may be given.
pipewire_config() { # file, [property lines...]
    local file="$1" extra=""
    shift
    [ "$#" -eq 0 ] || extra="$(printf '    %s\n' "$@")"
    cat > "$file" << CONF
context.properties = {
    core.daemon = true
    core.name = "$PIPEWIRE_REMOTE"
    link.max-buffers = 16
    default.clock.rate = 48000
$extra
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-access }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-session-manager }
]
context.objects = [
    { factory = spa-node-factory
        args = {
            factory.name = support.node.driver
            node.name = Dummy-Driver
            node.group = pipewire.dummy
            priority.driver = 20000
        }
    }
]
CONF
}

# WirePlumber watches no sound card, camera or Bluetooth device: its
# configuration files of all folders are read in the order of their names,
# ours after the ones that turn the monitors on and before the ones that start
# them.
wireplumber_without_devices() {
    mkdir -p "$XDG_CONFIG_HOME/wireplumber/main.lua.d" "$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d"
    printf 'alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n' \
        > "$XDG_CONFIG_HOME/wireplumber/main.lua.d/51-kzr-no-devices.lua"
    printf 'bluez_monitor.enabled = false\n' > "$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d/51-kzr-no-devices.lua"
}

# A D-Bus session of our own (WirePlumber does not start without one): the
# bus lives as long as the script.
start_bus() {
    timeout -k 3 "$total" dbus-run-session -- \
        bash -c 'printf "%s\n" "$DBUS_SESSION_BUS_ADDRESS" > "$0.new" && mv "$0.new" "$0" && exec sleep infinity' \
        "$work/bus" >> "$work/dbus.out" 2>&1 8>&- &
    local _
    for _ in $(seq 100); do
        [ -s "$work/bus" ] && break
        sleep 0.1
    done
    [ -s "$work/bus" ] || fail "dbus-run-session gave no bus: $(cat "$work/dbus.out")"
    DBUS_SESSION_BUS_ADDRESS="$(cat "$work/bus")"
    export DBUS_SESSION_BUS_ADDRESS
}

# Keeps WirePlumber running, as a desktop's session does: started again when
# it ends on its own, which the output tells (counted in wireplumber.ends).
# Ended with TERM.
wireplumber_keeper() {
    trap - EXIT ERR INT HUP
    set +e
    local wp=""
    trap '[ -z "$wp" ] || kill -TERM "$wp" 2> /dev/null; wait; exit 0' TERM
    while :; do
        timeout -k 3 "$total" wireplumber >> "$work/wireplumber.out" 2>&1 8>&- &
        wp=$!
        wait "$wp"
        echo "NOTE: WirePlumber ended on its own (status $?); started again, as a desktop's session does"
        echo ended >> "$work/wireplumber.ends"
        sleep 0.5
    done
}
start_wireplumber() {
    wireplumber_keeper &
    keeper_pid=$!
}
stop_wireplumber() {
    kill -TERM "$keeper_pid"
    e2e_wait_end "$keeper_pid" 10 || fail "WirePlumber did not stop within 10 s"
    wait "$keeper_pid" 2> /dev/null || true
    keeper_pid=""
}
