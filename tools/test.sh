#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (with the stand-in
# kernel and Octave end-to-end tests), the sanitizer build, the 32-bit Windows
# build with its tests under wine, and a bounded fuzzing run of the wire decoder.
# Every build treats warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=${QELM_JOBS:-2}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELM_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQELM_SANITIZE=ON -DQELM_WERROR=ON \
  -DQELM_OCTAVE=OFF -DQELM_KERNEL_TESTS=OFF -DQELM_BENCHMARKS=OFF
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure

# The module as it ships, QELM_matlabcall.mexw32 for 32-bit Windows, no
# warnings; its import and export tables checked, and its sessions run under
# wine in the stand-in host against the Windows link library and test kernel.
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQELM_WERROR=ON
cmake --build build-win -j"$jobs"
ctest --test-dir build-win --output-on-failure

cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQELM_WERROR=ON \
  -DQELM_FUZZ=ON -DQELM_OCTAVE=OFF -DQELM_KERNEL_TESTS=OFF -DQELM_BENCHMARKS=OFF
cmake --build build-fuzz -j"$jobs"
ctest --test-dir build-fuzz --output-on-failure -L fuzz
