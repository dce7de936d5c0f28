#!/usr/bin/env bash
# Builds Quillon with its tests and runs every test (unit tests and the
# end-to-end checks).
#
#   bash tests/run_all.sh [BUILD_DIR [CMAKE_ARGS...]]
#
# It gets what the tests need by itself. GoogleTest: an installed one, else
# the sources of Debian's googletest package (/usr/src/googletest), else, as
# root with apt, it installs libgtest-dev; when none of that works it stops
# with one line saying what to install. The other tools and the real sites
# that the end-to-end checks use (xmllint, the nodejs and sqlite3
# documentation, setpriv, python3, the site generators mkdocs and hugo) are
# installed the same way when missing;
# a check whose tool is still missing is skipped with its reason printed.
# QUILLON_NO_INSTALL=1 keeps it from installing anything.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true

can_install() {
  [ "$(id -u)" = 0 ] && [ -z "${QUILLON_NO_INSTALL:-}" ] && command -v apt-get >/dev/null
}

have_googletest() {
  local d
  for d in /usr/include /usr/local/include; do
    [ -f "$d/gtest/gtest.h" ] && return 0
  done
  compgen -G "/usr/lib/*/cmake/GTest/GTestConfig.cmake" >/dev/null ||
    compgen -G "/usr/local/lib*/cmake/GTest/GTestConfig.cmake" >/dev/null ||
    [ -f /usr/src/googletest/CMakeLists.txt ]
}

# install_missing WHAT PACKAGE...: installs the packages as root with apt.
updated=
install_missing() {
  local what=$1; shift
  [ $# -gt 0 ] && can_install || return 0
  echo "installing $what: $*"
  [ -n "$updated" ] || { apt-get update -qq && updated=1; } || true
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null ||
    echo "note: could not install $*"
}

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || command -v c++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
have_googletest || need+=(libgtest-dev)
install_missing "what the tests need" "${need[@]}"
want=()
command -v xmllint >/dev/null || want+=(libxml2-utils)
command -v python3 >/dev/null || want+=(python3)
command -v setpriv >/dev/null || want+=(util-linux)
[ -f /usr/share/doc/nodejs/api/index.html ] || want+=(nodejs-doc)
[ -f /usr/share/doc/sqlite3/index.html ] || want+=(sqlite3-doc)
command -v mkdocs >/dev/null || want+=(mkdocs)
command -v hugo >/dev/null || want+=(hugo)
install_missing "what the end-to-end checks use" "${want[@]}"

if ! command -v cmake >/dev/null || ! command -v make >/dev/null ||
   ! { command -v g++ >/dev/null || command -v c++ >/dev/null; }; then
  echo "tests need cmake, make and a C++ compiler: install them (apt-get install cmake make g++)" >&2
  exit 1
fi
if ! have_googletest; then
  echo "tests need GoogleTest: install libgtest-dev or googletest (apt-get install libgtest-dev)" >&2
  exit 1
fi

cmake -S . -B "$build" "$@"
if ! grep -q '^QUILLON_TESTS_BUILT:INTERNAL=ON$' "$build/CMakeCache.txt"; then
  echo "tests are off in $build (GoogleTest not found, or QUILLON_TESTS=OFF): install libgtest-dev" >&2
  exit 1
fi
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
