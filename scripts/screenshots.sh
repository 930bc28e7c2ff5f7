#!/usr/bin/env bash
# Takes the README pictures from the real windows, off screen, on a fresh demo
# database, into docs/screenshots/ (one function each in
# tests/reference/screenshots.cpp). Names given after the script take only
# those pictures: ./scripts/screenshots.sh ribbon-1024 entry-form
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build --target osterval_screenshots
mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen ./build/tests/reference/osterval_screenshots docs/screenshots "$@"
