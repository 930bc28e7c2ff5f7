#!/usr/bin/env bash
# Takes the README pictures from the real windows, off screen, on a fresh demo
# database: docs/screenshots/main-window.png (main window and company list),
# third-parties.png (a reference screen), entry-form.png (an entry screen),
# daily-withholdings.png and voucher-entry.png (the journal of vouchers).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build --target osterval_screenshots
mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen ./build/tests/reference/osterval_screenshots docs/screenshots
