# Shared by the set-up scripts: packages, ccache and build folders.
# shellcheck shell=bash

KZR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Everything the build, the tests and the benchmarks need from Debian.
KZR_PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config git
    juce-modules-source libjack-jackd2-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libasound2-dev libfreetype-dev libfontconfig-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxcomposite-dev libxext-dev libxtst-dev fonts-dejavu-core
    libgtest-dev googletest
    xvfb xauth x11-utils xdotool imagemagick jackd2
    timgm6mb-soundfont fluidsynth
    # A PipeWire server the end-to-end tests start for themselves: without
    # pipewire-alsa it is no ALSA device of the machine, and its JACK library
    # serves only what runs under pw-jack (the machine's libjack stays
    # jackd2's). dbus-daemon brings dbus-run-session.
    pipewire pipewire-jack wireplumber dbus-daemon
)

kzr_sudo() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs only what is missing; asks for the package lists only then.
kzr_install_packages() {
    local missing=()
    local p
    for p in "${KZR_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    echo "Instalando: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    kzr_sudo apt-get update -q
    kzr_sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

kzr_ccache_env() {
    export CCACHE_SLOPPINESS=time_macros
    export CCACHE_BASEDIR="$KZR_ROOT"
    export CCACHE_NOHASHDIR=true
    export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
}

kzr_jobs() {
    nproc 2>/dev/null || echo 2
}

# kzr_build FOLDER [cmake options...]
kzr_build() {
    local dir="$1"
    shift
    cmake -S "$KZR_ROOT" -B "$KZR_ROOT/$dir" -G Ninja "$@"
    cmake --build "$KZR_ROOT/$dir" --parallel "$(kzr_jobs)"
}
