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
  # XML of the MiniCPM routing model's replies (an event reader that never loads external
  # entities)
  libexpat1-dev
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
  # global hot keys: XInput2 raw key events (releases, the activation key, Escape) beside the
  # X11 key grabs
  libxi-dev
  # text-delivery integration tests: a headless X server with a session and accessibility bus,
  # and a GTK entry (zenity) as a target application
  xvfb at-spi2-core dbus-x11 zenity
  # the helper's check with the official MCP TypeScript SDK client (Node.js runs it)
  nodejs
  # desktop services over D-Bus (accessibility bus, file manager): their tests run a private
  # session bus
  dbus-daemon
  # design components: Qt 6 Widgets (above) and SVG rendering; the desktop's settings portal
  # over Qt DBus. The bundled Inter font and Bootstrap Icons are copies kept in the repository.
  qt6-svg-dev
  # the application shell: its sidebar, settings tabs and footer symbols come from the desktop's
  # icon theme, with Adwaita where the desktop names none
  adwaita-icon-theme
  # screen vocabulary: the ordinary words of English, German, French, Spanish, Italian and
  # Portuguese, which demote words read from the screen that are no names
  wamerican wngerman wfrench wspanish witalian wportuguese
)
# Debian's npm, unless the installed Node.js brings its own (installing both would conflict).
command -v npm >/dev/null 2>&1 || packages+=(npm)

# The SDK client, pinned by its committed lockfile; installed again when the lockfile changes.
install_sdk_client() {
  local dir
  dir="$(cd "$(dirname "$0")/.." && pwd)/VellMCP/tests/sdk-client"
  [ -f "$dir/package-lock.json" ] || return 0
  if [ ! -d "$dir/node_modules" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules" ]; then
    echo "install-deps: installing the MCP SDK client from $dir/package-lock.json"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null && touch node_modules)
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  install_sdk_client
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
install_sdk_client
