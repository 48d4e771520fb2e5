# Sourced by the end-to-end scripts: the tools check, a private home, the tone
# instrument and the JACK dummy server. Each script keeps its own clean-up and
# fail(), which these functions call.

e2e_require() { # tools...
    local tool
    for tool; do
        command -v "$tool" > /dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
    done
}

# A home of our own: data folder, runtime folder and a JACK server name nobody
# else uses. Sets work, data and log.
e2e_home() { # name
    work="$(mktemp -d "${TMPDIR:-/tmp}/kzr-$1.XXXXXX")"
    export HOME="$work/home"
    export XDG_CONFIG_HOME="$HOME/.config"
    export XDG_RUNTIME_DIR="$work/run"
    export JACK_DEFAULT_SERVER="kzr-$1-$$"
    export JACK_NO_AUDIO_RESERVATION=1
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    data="$HOME/.config/Application Support/Korvala/Player"
    log="$data/diagnostico.txt"
}

# A looped 100 Hz square wave at about a quarter of full scale, 16-bit mono.
e2e_tone_wav() { # path
    perl -e '
        my $frames = 4800; my $bytes = $frames * 2;
        print "RIFF", pack ("V", 36 + $bytes), "WAVEfmt ", pack ("VvvVVvv", 16, 1, 1, 48000, 96000, 2, 16);
        print "data", pack ("V", $bytes);
        print pack ("s<", ($_ % 480) < 240 ? 8224 : -8224) for 0 .. $frames - 1;' > "$1"
}

start_jack() {
    jackd --no-realtime -d dummy -r 48000 -p 256 >> "$work/jackd.out" 2>&1 &
    jack_pid=$!
    timeout 20 jack_wait -w > /dev/null 2>&1 || { cat "$work/jackd.out"; fail "JACK dummy server did not start"; }
}

stop_jack() {
    kill -TERM "$jack_pid"
    wait "$jack_pid" 2> /dev/null || true
    jack_pid=""
}

# Fails when the program has no output ports (scripts wait on it).
program_ports() { jack_lsp 2> /dev/null | grep -v '^system:' | grep -E ':out_[0-9]+$'; }

stored_state() { grep -o '"audioDeviceState": "[^"]*\(\\"[^"]*\)*"' "$data/settings.json" 2> /dev/null || true; }
