#!/usr/bin/env bash
# The main job: set up the machine, build everything in Release, install the
# CLAP, VST3 and LV2 plug-ins into ~/.clap, ~/.vst3 and ~/.lv2 and the app into
# ~/.local/bin, measure the engine, the processor, the wrapper, a cold start,
# the saved loop, the editor's frames and the main thread's load with the editor
# open, and render the looper's demos.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$REPO_ROOT/scripts/setup.sh"
configure_and_build release Release 7

# The editor needs an X server: without one (no DISPLAY), a private Xvfb.
with_display()
{
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp -noreset" "$@"
    fi
}

cmake --install "$REPO_ROOT/build/release"
"$REPO_ROOT/build/release/benchmarks/engine_benchmark" --benchmark_min_time=0.5
"$REPO_ROOT/build/release/benchmarks/processor_benchmark" --benchmark_min_time=0.5
"$REPO_ROOT/build/release/benchmarks/wrapper_benchmark" --benchmark_min_time=0.5
# The VST3 and LV2 plug-ins' audio paths against processBlock alone.
"$REPO_ROOT/build/release/benchmarks/vst3_benchmark" --benchmark_min_time=0.5
"$REPO_ROOT/build/release/benchmarks/lv2_benchmark" --benchmark_min_time=0.5
# What a host meets: the scan and the first instance in fresh processes, and
# the save and load of a loop.
"$REPO_ROOT/build/release/benchmarks/cold_start_benchmark" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
"$REPO_ROOT/build/release/benchmarks/loop_state_benchmark" --benchmark_min_time=0.5
with_display "$REPO_ROOT/build/release/benchmarks/editor_paint_benchmark" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
bash "$REPO_ROOT/scripts/measure-gui-load.sh" --scale 1
bash "$REPO_ROOT/scripts/measure-gui-load.sh" --scale 2

demo_dir=$REPO_ROOT/build/release/demo
mkdir -p "$demo_dir"
# Prints where the WAV files, their pictures, the state the second session
# loaded and the installed bundle are; fails when that session's loop is off
# the host's bars.
"$REPO_ROOT/build/release/tools/ravelwick-looper-demo" "$HOME/.clap/RavelwickLooper.clap" "$demo_dir"
