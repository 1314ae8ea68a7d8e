#!/usr/bin/env bash
# Renders a WAV file through a plug-in hosted by Ardour 7 (Debian's `ardour`
# package), headless: a throw-away session with one stereo track that plays
# INPUT.wav through the plug-in, exported from the master bus to OUTPUT.wav
# (32-bit float, stereo, at the input's sample rate). It lets the tests check
# that the LV2 and VST3 builds work in a real host, not only in our own.
#
#   scripts/ardour-render.sh lv2|vst3 PLUGIN_ID INPUT.wav OUTPUT.wav
#
# PLUGIN_ID is the LV2 URI, or the VST3 plug-in's name as Ardour lists it.
# Ardour looks for LV2 bundles in ~/.lv2, /usr/local/lib/lv2, /usr/lib/lv2 and
# $LV2_PATH, and for VST3 bundles in ~/.vst3, /usr/local/lib/vst3,
# /usr/lib/vst3 and $VST3_PATH. It runs on Ardour's dummy audio backend, needs
# no sound card or display, and keeps its settings and plug-in caches in a
# temporary folder, so that nothing from an earlier run (a stale VST3 cache
# entry, a blacklisted plug-in) is reused. It runs Ardour at least twice (see
# below), about 10 s for a few seconds of audio; ARDOUR_RENDER_TIMEOUT bounds
# each run in seconds (default 60).
set -euo pipefail

usage="usage: $0 lv2|vst3 PLUGIN_ID INPUT.wav OUTPUT.wav"
if [ $# -ne 4 ]; then
    echo "$usage" >&2
    exit 2
fi
kind=$1 plugin_id=$2 input=$3 output=$4
case "$kind" in
    lv2|vst3) ;;
    *) echo "$usage" >&2; exit 2 ;;
esac

fail()
{
    echo "ardour-render: $*" >&2
    exit 1
}

for tool in ardour7-lua timeout python3; do
    command -v "$tool" > /dev/null || fail "$tool is missing (scripts/setup.sh installs Ardour)"
done
[ -f "$input" ] || fail "no input file $input"
input=$(realpath "$input")
output_dir=$(dirname "$output")
[ -d "$output_dir" ] || fail "no folder $output_dir for the output"
output=$(realpath "$output_dir")/$(basename "$output")

step_timeout=${ARDOUR_RENDER_TIMEOUT:-60}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ardour-render.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/log

# Ardour keeps its configuration and plug-in caches under these.
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"

# Ardour finds LV2 plug-ins by itself, but lists a VST3 plug-in only once its
# scanner has indexed the bundle into the cache; the GUI runs the scanner, the
# headless session tool does not.
if [ "$kind" = vst3 ]; then
    scanner=/usr/lib/ardour7/ardour-vst3-scanner
    [ -x "$scanner" ] || fail "Ardour's VST3 scanner $scanner is missing"
    IFS=: read -r -a vst3_dirs <<< "${VST3_PATH:-}"
    vst3_dirs+=("$HOME/.vst3" /usr/local/lib/vst3 /usr/lib/vst3)
    for dir in "${vst3_dirs[@]}"; do
        [ -n "$dir" ] && [ -d "$dir" ] || continue
        while IFS= read -r -d '' bundle; do
            # A bundle that the scanner cannot load stays unlisted, as in Ardour.
            timeout --kill-after=10 "$step_timeout" env \
                LD_LIBRARY_PATH=/usr/lib/ardour7 ARDOUR_DATA_PATH=/usr/share/ardour7 \
                ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH=/usr/lib/ardour7 \
                "$scanner" "$bundle" >> "$log" 2>&1 < /dev/null \
                || echo "ardour-render: the VST3 scanner could not index $bundle" >> "$log"
        done < <(find -L "$dir" -name '*.vst3' -prune -print0)
    done
fi

# Ardour 7.3's export has a race: now and then it uses a freed buffer. The
# run then either aborts or crashes as it frees the export's channels, or
# finishes with a stray sample every 2048 frames (a few runs in a hundred, up
# to one in five on a busy machine). So the session is rendered until two
# renders that ended cleanly hold the same audio; this needs the plug-in to
# render the same input the same way each time.
same_audio()
{
    python3 - "$1" "$2" <<'PYTHON'
import sys

def audio(path):
    with open(path, "rb") as f:
        data = f.read()
    chunks, at = {}, 12
    while at + 8 <= len(data):
        size = int.from_bytes(data[at + 4:at + 8], "little")
        chunks[data[at:at + 4]] = data[at + 8:at + 8 + size]
        at += 8 + size + size % 2
    return chunks.get(b"fmt "), chunks.get(b"data")

first, second = audio(sys.argv[1]), audio(sys.argv[2])
sys.exit(0 if first[1] and first == second else 1)
PYTHON
}

renders=()
status=0
for attempt in 1 2 3 4 5 6; do
    rm -rf "$work/session"
    status=0
    {
        timeout --kill-after=10 "$step_timeout" ardour7-lua "$here/ardour-render.lua" \
            "$work/session" "$input" "$kind" "$plugin_id" >> "$log" 2>&1 < /dev/null
    } 2>> "$log" || status=$?
    if [ "$status" -eq 1 ]; then
        # The script's own verdict: no such plug-in, bad input and the like.
        tail -n 60 "$log" >&2
        fail "Ardour could not render $input"
    fi
    render=$work/session/export/render.wav
    if [ "$status" -ne 0 ] || [ ! -s "$render" ]; then
        echo "ardour-render: attempt $attempt ended with status $status" >> "$log"
        continue
    fi
    mv "$render" "$work/render-$attempt.wav"
    for earlier in "${renders[@]}"; do
        if same_audio "$earlier" "$work/render-$attempt.wav"; then
            mv "$earlier" "$output"
            exit 0
        fi
    done
    renders+=("$work/render-$attempt.wav")
done
tail -n 60 "$log" >&2
[ "$status" -eq 124 ] && fail "Ardour did not finish within $step_timeout s"
fail "Ardour gave no two renders with the same audio in $attempt attempts (last exit status $status)"
