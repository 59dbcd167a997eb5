#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the sample data need,
# when any is missing. Shared by ./run.sh and ./test.sh.
set -euo pipefail

# clang builds the sanitizer configuration and the libFuzzer targets (its
# sanitizer and libFuzzer run-times are in libclang-rt-14-dev); Xvfb, xauth
# (for xvfb-run), xdotool and xwd (x11-apps) let ./test.sh run the tests of
# the real SDL2 window and input on a virtual display; the locales package's
# sources give ./test.sh a locale with a decimal comma for one test.
packages=(
  g++ clang libclang-rt-14-dev cmake ninja-build make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libsdl2-dev libenet-dev
  libfreetype-dev fonts-dejavu-core
  librecast-dev libturbojpeg0-dev
  xvfb xauth xdotool x11-apps locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
