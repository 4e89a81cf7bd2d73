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
  # tests only: SentencePiece as an oracle for the Cohere tokenizer reader and encoder (the tests
  # train small models with its library; never linked into the product)
  libsentencepiece-dev
  # diagnostics: the system journal; HTTP (libcurl) for report uploads and model downloads,
  # and HTTP servers on 127.0.0.1 in their tests
  libsystemd-dev libcurl4-openssl-dev libcpp-httplib-dev
  # audio: capture and devices (PulseAudio, also on PipeWire), CAF/WAV files, resampling,
  # AAC and imported formats
  libpulse-dev libsndfile1-dev libsoxr-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  # audio integration test: a private sound server and known speech to feed it
  pulseaudio pulseaudio-utils espeak-ng sox
  # desktop: Qt (the clipboard, the test target), AT-SPI (focused field, text insertion, menu
  # actions), XTest and xkbcommon (paste keystroke and Unicode typing in the current layout),
  # EWMH (the frontmost application)
  qt6-base-dev libatspi2.0-dev libx11-dev libxtst-dev libxkbcommon-x11-dev
  # text-delivery integration tests: a headless X server with a session and accessibility bus,
  # and a GTK entry (zenity) as a target application
  xvfb at-spi2-core dbus-x11 zenity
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
