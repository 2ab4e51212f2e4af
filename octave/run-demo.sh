#!/usr/bin/env bash
# Builds what is missing and runs the demonstration script in octave-cli
# against the stand-in kernel, printing the session.
#   octave/run-demo.sh [build-dir]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ -x tools/setup.sh ]; then
  tools/setup.sh
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j"${QELM_JOBS:-2}"
stage=$(cd "$build/stage" && pwd)
for need in "$stage/toolbox/QELM_matlabcall.mex" "$stage/bin/MathKernel"; do
  [ -e "$need" ] || { echo "run-demo: $need was not built" >&2; exit 1; }
done
# The module launches MathKernel by name from PATH: the stand-in comes first.
PATH="$stage/bin:$PATH" exec octave-cli --no-history --norc --quiet \
  --path "$stage/toolbox" --eval QELM_matlabcall_demo_script
