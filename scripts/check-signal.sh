#!/usr/bin/env bash
# Starts the desktop application under a real X server (xvfb-run) on a fresh
# demo database, sends it SIGTERM once its windows are up, and checks that it
# exits within 5 seconds with status 0; then the same with SIGINT, and once
# more with the X server killed under it (the program must exit, not spin).
set -euo pipefail
cd "$(dirname "$0")/.."
app=build/src/osterval
cli=build/src/osterval-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export FIREBIRD_LOCK="$work/lock"
"$cli" init-db "$work/OSTERVAL.gdb" --demo >/dev/null
printf '[CheminBase]\r\nRep=%s\r\n' "$work" > "$work/CheminBase.ini"

wait_exit() {  # pid seconds -> 0 when the process ended in time
  local pid=$1 limit=$2 i
  for ((i = 0; i < limit * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

for sig in TERM INT; do
  xvfb-run -a "$app" --config "$work/CheminBase.ini" >"$work/out" 2>"$work/err" &
  runner=$!
  # The program's own process, child of xvfb-run.
  for _ in $(seq 1 100); do
    pid=$(pgrep -n -f "^$app --config $work/CheminBase.ini" || true)
    [ -n "$pid" ] && break
    sleep 0.1
  done
  sleep 3  # the windows are up
  start=$(date +%s.%N)
  kill -s "$sig" "$pid"
  if ! wait_exit "$pid" 5; then
    echo "ÉCHEC : SIG$sig, le programme tourne encore après 5 s" >&2
    kill -9 "$pid" || true
    exit 1
  fi
  wait "$runner" && rc=0 || rc=$?
  echo "SIG$sig : fin en $(echo "$(date +%s.%N) - $start" | bc) s, statut $rc"
  [ "$rc" -eq 0 ] || { cat "$work/err" >&2; exit 1; }
done

# The display goes away: the program ends instead of spinning.
Xvfb :97 -nolisten tcp >/dev/null 2>&1 &
xserver=$!
sleep 1
DISPLAY=:97 "$app" --config "$work/CheminBase.ini" >"$work/out" 2>"$work/err" &
pid=$!
sleep 3
kill -9 "$xserver"
if ! wait_exit "$pid" 5; then
  echo "ÉCHEC : l'écran a disparu, le programme tourne encore après 5 s" >&2
  kill -9 "$pid" || true
  exit 1
fi
echo "Écran disparu : le programme s'est arrêté"
