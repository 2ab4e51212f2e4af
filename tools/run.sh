#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the demo script in
# octave-cli against the stand-in kernel, printing the session.
set -euo pipefail
cd "$(dirname "$0")/.."
exec octave/run-demo.sh build
