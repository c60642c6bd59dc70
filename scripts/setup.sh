#!/usr/bin/env bash
# Installs the Debian packages Slatewise builds and tests with, when any are missing.
# Quiet when everything is present; uses sudo when not run as root; never asks questions.
set -euo pipefail

packages=(
  # build and test tools
  cmake ninja-build g++ make pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev zlib1g-dev
  openssl python3 python3-jsonschema luajit
  # window, GL and user interface
  libglfw3-dev libgl1-mesa-dri libgl-dev libimgui-dev libstb-dev
  xvfb xauth xdotool imagemagick x11-utils
  # network, sealing and credentials
  libcurl4-openssl-dev libssl-dev libsecret-1-dev gnome-keyring dbus-daemon dbus-bin
  # fonts
  libfontconfig1-dev fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea
  fonts-comic-neue fonts-dejavu-core
  libfreetype-dev # the tests check the font library against FreeType
  # printing
  libcups2-dev cups-ipp-utils
  # pictures, sound, video, scripts, crash records
  libtiff-dev libwebp-dev libespeak-ng-dev libpulse-dev
  libavcodec-dev libavformat-dev libswscale-dev libluajit-5.1-dev libunwind-dev
  # peers used by the tests
  bzip2 unzip zip qpdf poppler-utils curl tinyproxy xdg-utils zenity
  img2pdf # PDFs holding a scanned picture, for the PDF picture reader's tests
  python3-aiosmtpd swaks # a mail server and a reference mail client, for the e-mail tests
  libnet-ssleay-perl libio-socket-ssl-perl libauthen-sasl-perl # the reference client's TLS and AUTH
  libreoffice-writer-nogui unrtf # two readers of the RTF the program writes
  pandoc python3-docx # independent writers of the Word documents the layout import reads
  pulseaudio pulseaudio-utils # a sound server and its recorder, for the sound player's tests
  # the British English word list the spelling tests and benchmark make dictionaries from
  wbritish
  # what the benchmarks measure against: a load generator, a web server, libbz2
  wrk nginx-light libbz2-dev
)

# The icon font of the user interface: lucide.ttf from the npm package lucide-static, installed
# into build/npm (the build embeds it). npm is used when it is there, never installed here.
root=$(cd "$(dirname "$0")/.." && pwd)
lucide_version=1.87.0
lucide_dir=$root/build/npm/node_modules/lucide-static
if ! grep -qs "\"version\": \"$lucide_version\"" "$lucide_dir/package.json"; then
  if command -v npm >/dev/null 2>&1; then
    echo "Installing lucide-static $lucide_version (npm)"
    mkdir -p "$root/build/npm"
    npm install --prefix "$root/build/npm" --no-audit --no-fund --no-save --loglevel=error \
      "lucide-static@$lucide_version" >/dev/null ||
      echo "lucide-static couldn't be installed: the program draws no icons" >&2
  else
    echo "npm isn't installed: the program draws no icons (install Node.js and npm for them)" >&2
  fi
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
