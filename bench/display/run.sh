#!/usr/bin/env bash
# Builds the project and prints the bytes the terminal display writes for a
# progress screen drawn over the one before it, against a full repaint.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset default >/dev/null
cmake --build --preset default --target display_bench >/dev/null
./build/bin/display_bench
