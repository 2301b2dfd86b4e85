#!/bin/sh
# Builds zum with its tests and runs them, as CI does. First the Debian packages
# that the tests need (.ci/packages*.txt): installed with apt-get when this runs as
# root, otherwise named, with the command that installs them. Then the preset
# default: configure, build, and every test but those of label package, which
# install into this machine's /usr (ctest --preset package runs them).
#
#   tests/run.sh [-DNAME=VALUE...] [CTEST ARGUMENTS...]
#
# Settings (-D...) go to cmake, the rest to ctest; for example tests/run.sh -L unit,
# or tests/run.sh -DZUM_REQUIRE_DOS_TARGETS=ON as CI runs it.
set -eu
cd "$(dirname "$0")/.."

packages=$(sed 's/#.*//' .ci/packages*.txt | tr -s ' \t' '\n' | grep -v '^$' | sort -u | tr '\n' ' ')
if command -v dpkg-query >/dev/null 2>&1; then
    missing=""
    for p in $packages; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    if [ -n "$missing" ] && [ "$(id -u)" = 0 ]; then
        echo "== installing what the tests need:$missing"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q
        # shellcheck disable=SC2086  # one word per package
        apt-get install -y -q $missing
    elif [ -n "$missing" ]; then
        echo "The tests need Debian packages that are not installed:$missing" >&2
        echo "Install them as root, then run this again:" >&2
        echo "  apt-get install$missing" >&2
        exit 1
    fi
else
    echo "== not a Debian machine: the tests need what these Debian packages hold: $packages"
fi
if [ "$(id -u)" != 0 ]; then
    echo "== not root: the tests of label root skip (ctest --preset default -L root -N lists them)"
fi

settings=""
while [ $# -gt 0 ]; do
    case $1 in
        -D*) settings="$settings $1"; shift ;;
        *) break ;;
    esac
done
# A checkout copied or moved with its build folder keeps a cache that names the old
# source folder, which CMake refuses: that folder's cache is made afresh.
cache=build/CMakeCache.txt
if [ -f "$cache" ] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$(pwd -P)" "$cache"; then
    echo "== build/ was configured for another source folder: configuring it afresh"
    rm -rf build/CMakeCache.txt build/CMakeFiles
fi
echo "== configure, build and test (presets default)"
# shellcheck disable=SC2086  # one word per setting
cmake --preset default $settings
cmake --build --preset default
ctest --preset default "$@"
