#!/usr/bin/env bash
# Builds the Debian package from a configured build folder and checks it
# without installing it: the file name, the dependencies that dpkg-shlibdeps
# computed, the files it holds, the extracted program on a copy of the
# example site (byte for byte), and the manual page (man renders it, groff
# finds nothing to warn about).
#
#   bash tests/check_package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" -j"$(nproc)" --target quillon
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$build/quillon_${version}_${arch}.deb

passed=0 failed=0
check() {  # check NAME COMMAND...: passes when the command succeeds
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $name"; fi
}
check "package named quillon_VERSION_ARCH.deb" [ -f "$deb" ]
dpkg-deb -f "$deb" Package Version Architecture Depends Section Maintainer >"$work/control"
check "control: name, version, architecture" grep -qx "Package: quillon" "$work/control"
check "control: version $version" grep -qx "Version: $version" "$work/control"
check "control: dependencies computed (libc6, libstdc++6)" \
  grep -qE '^Depends: .*libc6 \(>= [0-9.]+\).*libstdc\+\+6' "$work/control"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for f in /usr/bin/quillon /usr/share/man/man1/quillon.1.gz /usr/share/doc/quillon/README.md \
         /usr/share/doc/quillon/copyright; do
  check "package holds $f" grep -qx "$f" "$work/contents"
done

dpkg-deb -x "$deb" "$work/root"
cp -r examples/site "$work/site"
rm -f "$work/site"/sitemap*.xml "$work/site/sitemap.txt"
find "$work/site" -exec touch -h -d '2024-05-01 09:07:05 UTC' {} +
TZ=UTC LC_ALL=C "$work/root/usr/bin/quillon" "$work/site" >"$work/out"
pages=$(grep -c '^<url>' tests/expected/example-sitemap.xml)
check "packaged program: completion message" \
  [ "$(cat "$work/out")" = "$(printf 'Done\nhttp://example.org/\nPages: %s' "$pages")" ]
check "packaged program: sitemap.xml" cmp "$work/site/sitemap.xml" tests/expected/example-sitemap.xml
check "packaged program: sitemap.txt" cmp "$work/site/sitemap.txt" tests/expected/example-sitemap.txt
"$work/root/usr/bin/quillon" --version >"$work/version"
check "packaged program: --version gives $version" grep -q "$version" "$work/version"

check "manual page: compressed with gzip -9n, as Debian asks" \
  bash -c 'gzip -t "$1" && [ "$(gzip -dc "$1" | md5sum)" = "$(md5sum <"$2")" ] &&
           [ "$(od -An -tx1 -N8 "$1" | tr -d " \n")" = 1f8b080000000000 ]' \
  _ "$work/root/usr/share/man/man1/quillon.1.gz" doc/quillon.1
gzip -dc "$work/root/usr/share/man/man1/quillon.1.gz" >"$work/quillon.1"
page=$work/quillon.1
check "manual page: man renders it" env LC_ALL=C \
  bash -c 'MANWIDTH=80 man -l "$1" 2>&1 >"$2" | { ! grep .; } && grep -q "^SYNOPSIS" "$2"' _ "$page" "$work/man.txt"
check "manual page: no groff warnings" \
  bash -c 'groff -ww -z -man "$1" 2>&1 | { ! grep .; }' _ "$page"
# Every option that --help shows is in the manual page.
"$work/root/usr/bin/quillon" --help | grep -oE -- '(^|[ ,])--?[A-Za-z][-A-Za-z]*' |
  sed 's/^[ ,]*//' | sort -u >"$work/options"
while read -r option; do
  check "manual page documents $option" grep -qF -- "$option" "$work/man.txt"
done <"$work/options"

echo "package $(basename "$deb"): $passed passed, $failed failed"
[ "$failed" = 0 ]
