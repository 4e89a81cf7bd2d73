#!/usr/bin/env bash
# The one list of packages the project needs on Debian 12. Idempotent and quiet when all is
# there; installs only what is missing.
set -euo pipefail

packages=(
  # toolchain and tests
  build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  # fuzz targets (libFuzzer comes with clang's runtime), the format check and the
  # coroutine-shape check (Python)
  clang libclang-rt-14-dev clang-format python3
  # core libraries
  nlohmann-json3-dev libfmt-dev libicu-dev libssl-dev
  # local store
  libsqlite3-dev
  # tensor runtime: BLAS for matmul, FFT
  libopenblas-dev libkissfft-dev
  # diagnostics: the system journal; HTTP (libcurl) for report uploads and model downloads,
  # and HTTP servers on 127.0.0.1 in their tests
  libsystemd-dev libcurl4-openssl-dev libcpp-httplib-dev
  # audio: capture and devices (PulseAudio, also on PipeWire), CAF/WAV files, resampling,
  # AAC and imported formats
  libpulse-dev libsndfile1-dev libsoxr-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  # audio integration test: a private sound server and known speech to feed it
  pulseaudio pulseaudio-utils espeak-ng sox
  # design components: Qt 6 Widgets and SVG rendering; the desktop's settings portal over D-Bus
  # (Qt DBus, in qt6-base-dev)
  qt6-base-dev qt6-svg-dev
  # sources of the bundled design assets (the repository keeps copies with their licences, so
  # nothing is read from these at build or test time): Inter (OFL) and Bootstrap Icons (MIT)
  fonts-inter bootstrap-icons
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
