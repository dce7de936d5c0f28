#!/usr/bin/env bash
# Builds Quillon with its tests and runs every test (unit tests and the
# end-to-end checks).
#
#   bash tests/run_all.sh [BUILD_DIR [CMAKE_ARGS...]]
#
# The Sitemap 0.9 schemas that the outputs are validated against are kept in
# tests/schema.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
cmake -S . -B "$build" "$@"
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
