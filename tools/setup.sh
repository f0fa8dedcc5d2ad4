#!/bin/sh
# Installs what the build and the tests need on a Debian 12 machine, as root.
# Quick when everything is already there: it only asks apt when a tool is missing.
set -eu

need=""
have() { command -v "$1" >/dev/null 2>&1; }
pkg_ok() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

have wine || need="$need wine"
pkg_ok wine32:i386 || need="$need wine32:i386"
pkg_ok wine64 || need="$need wine64"
have i686-w64-mingw32-g++-posix || need="$need g++-mingw-w64-i686 gcc-mingw-w64-i686"
pkg_ok googletest || need="$need googletest"
have cmake || need="$need cmake"
have ninja || need="$need ninja-build"
have Xvfb || need="$need xvfb"
have xdotool || need="$need xdotool"
have xwd || need="$need x11-apps"
have makensis || need="$need nsis"
# Wine's Marlett font: without it a box's close button shows the letter "r".
pkg_ok fonts-wine || need="$need fonts-wine"
have clang++ || need="$need clang"
pkg_ok libclang-rt-14-dev || need="$need libclang-rt-14-dev"
have valgrind || need="$need valgrind"
have g++ || need="$need g++"
have python3 || need="$need python3"
# The sources of the Japanese locale, which the tests make with localedef for
# a Wine prefix whose ANSI code page is 932.
[ -f /usr/share/i18n/locales/ja_JP ] || need="$need locales"

[ -z "$need" ] && exit 0

if [ "$(id -u)" != 0 ]; then
    echo "tools/setup.sh: missing:$need; run it as root to install them" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -q
# shellcheck disable=SC2086
apt-get install -y -q --no-install-recommends $need
