#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the sample data need,
# when any is missing. Shared by ./run.sh and ./test.sh.
set -euo pipefail

# clang builds the sanitizer configuration and the libFuzzer targets (its
# sanitizer and libFuzzer run-times are in libclang-rt-14-dev); ccache and
# mold make builds faster (the build uses them when present); Xvfb, xauth
# (for xvfb-run), xdotool, xwd (x11-apps), xwininfo (x11-utils) and the X
# core fonts that SDL's message box draws with (xfonts-base) let ./test.sh
# run the tests of the real SDL2 window, input and boxes on a virtual
# display; the locales package's sources give ./test.sh a locale with a
# decimal comma for one test. FluidSynth plays SoundFont banks; the General
# MIDI SoundFont of timgm6mb-soundfont is a real-world file for the tests
# only (never copied into the sample data).
packages=(
  g++ clang libclang-rt-14-dev cmake ninja-build make pkg-config ccache mold
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libsdl2-dev libenet-dev libfluidsynth-dev timgm6mb-soundfont
  libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  libfreetype-dev fonts-dejavu-core
  librecast-dev libturbojpeg0-dev libmpg123-dev libeigen3-dev
  xvfb xauth xdotool x11-apps x11-utils xfonts-base locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "scripts/install-deps.sh: these packages are missing, and installing them needs root or sudo:" >&2
      echo "  apt-get install ${missing[*]}" >&2
      exit 1
    fi
    sudo_cmd="sudo"
  fi
  echo "Installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
