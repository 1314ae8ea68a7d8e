#!/usr/bin/env bash
# The main thread's load with the editor open while a loop plays: the
# command-line host's --gui mode records a 4 s loop, and once it plays, the
# CPU time of the host's main thread (which runs the plug-in's message loop,
# its timers and every paint) is read from /proc twice, some seconds apart,
# and divided by the wall time between. Prints it and the whole process's
# load, in % of one core. Without an X display, runs itself under Xvfb.
#
#   scripts/measure-gui-load.sh [PLUGIN.clap] [--scale S] [--seconds S]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp -noreset" bash "${BASH_SOURCE[0]}" "$@"
fi

bundle=$REPO_ROOT/build/release/host/RavelwickLooper.clap
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
    bundle=$1
    shift
fi
scale=1
measure_seconds=10
while [ $# -gt 0 ]; do
    case $1 in
        --scale) scale=$2 ;;
        --seconds) measure_seconds=$2 ;;
        *) echo "usage: $0 [PLUGIN.clap] [--scale S] [--seconds S]" >&2; exit 2 ;;
    esac
    shift 2
done
host=$REPO_ROOT/build/release/tools/ravelwick-clap-host

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Two presses of REC 4 s apart; the looper takes a press only after it has
# seen the button up. The loop plays from 4.5 s on: start measuring at 6 s,
# which also leaves the editor's first paints and the fonts' loading behind.
cat >"$work/record.txt" <<'EOF'
512 param record 1
1024 param record 0
192512 param record 1
193024 param record 0
EOF
settle_seconds=6

"$host" --gui "$bundle" --scale "$scale" --script "$work/record.txt" \
    --seconds $((settle_seconds + measure_seconds + 3)) >"$work/host.log" 2>&1 &
pid=$!

# utime + stime in clock ticks; the name in field 2 may hold spaces, so
# count the fields after its closing parenthesis.
cpu_ticks()
{
    local stat
    stat=$(cat "$1")
    stat=${stat##*) }
    awk '{ print $12 + $13 }' <<<"$stat"
}

sleep "$settle_seconds"
start=$(date +%s.%N)
main_start=$(cpu_ticks "/proc/$pid/task/$pid/stat")
process_start=$(cpu_ticks "/proc/$pid/stat")
sleep "$measure_seconds"
end=$(date +%s.%N)
main_end=$(cpu_ticks "/proc/$pid/task/$pid/stat")
process_end=$(cpu_ticks "/proc/$pid/stat")

if ! wait "$pid"; then
    cat "$work/host.log" >&2
    echo "the host failed" >&2
    exit 1
fi

ticks_per_second=$(getconf CLK_TCK)
awk -v ms="$main_start" -v me="$main_end" -v ps="$process_start" -v pe="$process_end" \
    -v t0="$start" -v t1="$end" -v hz="$ticks_per_second" -v scale="$scale" 'BEGIN {
        wall = t1 - t0
        printf "editor at scale %s, loop playing, %.1f s: main thread %.1f %% of one core, whole process %.1f %%\n",
            scale, wall, 100 * (me - ms) / hz / wall, 100 * (pe - ps) / hz / wall
    }'
