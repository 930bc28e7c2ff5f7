#!/usr/bin/env bash
# Installs the dependencies, builds, creates the demo database when there is
# none, and starts the application on it.
#
# Everything of the demo lives in var/ (not in git):
#   var/CheminBase.ini       the configuration: Rep=var/data
#   var/data/OSTERVAL.gdb    the embedded demo database
#   var/app/                 the working directory ("../CheminBase.ini")
#
# Arguments go to the application: with QT_QPA_PLATFORM=offscreen,
# "--quit-after-start" opens the windows off screen and quits.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh

root=$(pwd)
mkdir -p var/data var/app var/modeles
if [ ! -f var/CheminBase.ini ]; then
  printf '[CheminBase]\r\nRep=%s\r\nModelessexcel=%s\r\n' "$root/var/data" "$root/var/modeles" > var/CheminBase.ini
fi
if [ ! -f var/data/OSTERVAL.gdb ]; then
  ./build/src/osterval-cli init-db var/data/OSTERVAL.gdb --demo
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  # No screen to open the window on: do the main job without windows.
  out="$root/var/sortie"
  echo "Pas d'affichage graphique : fichiers de déclaration de la société de démonstration générés sans fenêtre dans $out"
  mkdir -p "$out"
  cli="$root/build/src/osterval-cli"
  "$cli" generate --config "$root/var/CheminBase.ini" --out "$out"
  exit 0
fi

cd var/app
exec "$root/build/src/osterval" "$@"
