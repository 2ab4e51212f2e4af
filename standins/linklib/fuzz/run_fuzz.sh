#!/bin/sh
# Runs the decoder fuzzer for a bounded time: run_fuzz.sh FUZZER SECONDS CORPUS_DIR
# The memory limits sit above the largest string the decoder may allocate.
set -e
fuzzer=$1
seconds=${2:-60}
corpus=${3:-fuzz-corpus}
mkdir -p "$corpus"
exec "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=768 -malloc_limit_mb=300 \
  -timeout=10 -print_final_stats=1 "$corpus"
