#!/usr/bin/env bash
# Runs the public CLAP validator over the Debug bundles of both JUCE versions,
# which scripts/test.sh builds first, and fails on any failed test or warning.
# The validator is $CLAP_VALIDATOR, else ../shared/tools/clap-validator beside
# the clone; where neither exists, this check is skipped and says so.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

validator=
for candidate in "${CLAP_VALIDATOR:-}" "$REPO_ROOT/../shared/tools/clap-validator/clap-validator"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
        validator=$candidate
        break
    fi
done

if [ -z "$validator" ]; then
    echo "check-clap-validator: SKIPPED: no CLAP validator (set CLAP_VALIDATOR, or put it in ../shared/tools/clap-validator)"
    exit 0
fi

# validate_bundle BUNDLE: prints the counts; fails on a failed test or a warning.
# process-audio-denormals compares two timings: its warning is retried once,
# and fails only when it comes back.
validate_bundle()
{
    local bundle=$1 attempt report
    for attempt in 1 2; do
        report=$(mktemp)
        # The validator exits non-zero when a test fails; the report says
        # which. Its log, and what the bundle prints, go aside unless needed.
        "$validator" validate --json "$bundle" > "$report" 2> "$report.log" || true
        if python3 - "$report" "$bundle" "$attempt" <<'PYTHON'
import collections, json, sys

path, bundle, attempt = sys.argv[1], sys.argv[2], int(sys.argv[3])
try:
    results = json.load(open(path))["results"]
except (ValueError, KeyError) as error:
    print(f"check-clap-validator: {bundle}: the validator's report is unreadable ({error}); it began:")
    print(open(path, errors="replace").read(500))
    print("and the validator logged:")
    print(open(path + ".log", errors="replace").read()[-3000:])
    sys.exit(1)

def name(result):
    return next(iter(result["test"].values()))["test"]

counts = collections.Counter(r["status"]["code"] for r in results)
problems = [r for r in results if r["status"]["code"] not in ("success", "skipped")]
print(f"check-clap-validator: {bundle}: {len(results)} tests, " + ", ".join(f"{n} {code}" for code, n in sorted(counts.items())))
for r in problems:
    print(f"  {name(r)}: {r['status']['code']}: {r['status']['details']}")

if not problems:
    sys.exit(0)
timing_only = all(name(r) == "process-audio-denormals" and r["status"]["code"] == "warning" for r in problems)
sys.exit(2 if timing_only and attempt == 1 else 1)
PYTHON
        then
            rm -f "$report" "$report.log"
            return 0
        else
            local status=$?
            rm -f "$report" "$report.log"
            [ "$status" -eq 2 ] || return 1
            echo "check-clap-validator: a timing warning: once more"
        fi
    done
    return 1
}

for juce_major in 7 8; do
    validate_bundle "$REPO_ROOT/build/debug-juce$juce_major/host/RavelwickLooper.clap"
done
