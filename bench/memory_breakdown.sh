#!/usr/bin/env bash
# The player or mpv playing FILE, pinned to the same cores, and what its memory is made
# of once it has played SECONDS: VmHWM and the resident pages summed by kind of mapping.
#   bench/memory_breakdown.sh vanto|mpv FILE [SECONDS]
# Needs an X display of at least 1600x1000 (DISPLAY), xdotool, and for vanto the program
# (VANTO, default build/vanto). BENCH_CORES picks the cores (default 12-14). The player's
# window is made 1600x1000 (its video area 1392x918), mpv's video 1392x918.
set -euo pipefail
who=$1 file=$2 seconds=${3:-10}
cores=${BENCH_CORES:-12-14}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home"/{config/vanto,data,cache,state,run}
chmod 700 "$home/run"
echo "ao=null" > "$home/config/vanto/mpv.conf"
export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
       XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/run DBUS_SESSION_BUS_ADDRESS=disabled:

if [ "$who" = vanto ]; then
  taskset -c "$cores" "${VANTO:-build/vanto}" "$file" >"$home/log" 2>&1 &
  pid=$!
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --pid "$pid" --name 'Vanto播放器' 2>/dev/null | head -1) || true
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no window" >&2; kill "$pid"; exit 1; }
  xdotool windowmove "$window" 0 0 windowsize "$window" 1600 1000
else
  taskset -c "$cores" mpv --no-config --vo=x11 --ao=null --geometry=1392x918+0+0 "$file" >"$home/log" 2>&1 &
  pid=$!
fi
sleep "$seconds"

awk '/^VmHWM/ {printf "peak (VmHWM) %.1f MiB\n", $2 / 1024}' "/proc/$pid/status"
# Shared libraries (Qt's apart), fonts, shared memory (a window's backing store), and the
# private anonymous memory and heap (frames, decoder contexts, the program's own data).
awk '
  /^[0-9a-f]+-[0-9a-f]+ / {
    name = $6
    if (name ~ /\.so/) kind = (name ~ /libQt6/) ? "Qt libraries" : "other libraries"
    else if (name ~ /fonts/) kind = "fonts"
    else if (name ~ /memfd|SYSV|shm/) kind = "shared memory"
    else if (name == "" || name ~ /^\[heap\]/) kind = "private: anonymous and heap"
    else if (name ~ /^\[/) kind = "other"
    else kind = "the program and other files"
  }
  /^Rss:/ { rss[kind] += $2 }
  END { for (k in rss) printf "%8.1f MiB  %s\n", rss[k] / 1024, k }' "/proc/$pid/smaps" | sort -rn
kill "$pid"
wait "$pid" 2>/dev/null || true
