#!/usr/bin/env bash
# Usage: runfuzzer.sh FUZZER SEED_CORPUS SECONDS ARTIFACT_DIR
# Fuzzes for a bounded time, starting from the committed seeds. New inputs go to a scratch
# corpus, never into the checkout; an input that fails is kept in ARTIFACT_DIR, to be added
# to the seeds (where the replay test keeps it) once the fault is fixed.
set -euo pipefail
fuzzer=$1 seeds=$2 seconds=$3 artifacts=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$artifacts"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$scratch" "$seeds"
