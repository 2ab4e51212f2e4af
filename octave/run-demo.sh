#!/usr/bin/env bash
# Builds what is missing and runs the demonstration script in octave-cli
# against the stand-in kernel, printing the session; the plot it draws is
# saved in the build folder, and its path printed last.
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
# The demo saves its plot in the folder it runs in: the build folder.
cd "$build"
PATH="$stage/bin:$PATH" octave-cli --no-history --norc --quiet \
  --path "$stage/toolbox" --eval QELM_matlabcall_demo_script
echo "run-demo: the demo's plot is $PWD/QELM_matlabcall_demo_plot.png"
