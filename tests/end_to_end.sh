#!/usr/bin/env bash
# End-to-end checks of the built program: command line, exit codes, whole
# output files byte for byte, schema validation, failures that must leave
# earlier outputs alone, and real documentation sites when installed.
#
#   QUILLON=path/to/quillon [SCHEMA=path/to/sitemap.xsd]
#     [SITEINDEX_SCHEMA=path/to/siteindex.xsd] bash tests/end_to_end.sh
#
# The schemas are kept in tests/schema. Checks whose tool (xmllint, python3,
# setpriv, mkdocs, hugo, node and npm) or real site is missing are skipped,
# each with its reason.
#
# For a build for another system, run through a wrapper (tests/wine_quillon.sh):
# QUILLON_MODULE is the program's file name in the failure report (quillon),
# QUILLON_SKIP a list of check names, separated by "|", that cannot hold
# there (each may end in "*"), and QUILLON_OS=windows adds the checks that
# only Windows has.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
# The git repositories made below are the checks' own. Variables that point
# git at another repository (set when this runs from a git hook or from
# `git rebase --exec`) would make their `git init` and `git commit` act on
# that one.
if command -v git >/dev/null; then unset $(git rev-parse --local-env-vars); fi
QUILLON=${QUILLON:?set QUILLON to the built program}
QUILLON=$(cd "$(dirname "$QUILLON")" && pwd)/$(basename "$QUILLON")
SCHEMA=${SCHEMA:-$HERE/schema/sitemap.xsd}
SITEINDEX_SCHEMA=${SITEINDEX_SCHEMA:-$HERE/schema/siteindex.xsd}
# sitemap.xsd with the xhtml link element, for sitemaps with alternates.
ALTERNATES_SCHEMA=$(dirname "$SCHEMA")/sitemap-alternates.xsd
export TZ=UTC LC_ALL=C
WORK=$(mktemp -d)
chmod 755 "$WORK"
trap 'chmod -R u+rwX "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT

passed=0 failed=0 skipped=0
pass() { passed=$((passed + 1)); }
fail() {  # also shows what the last run wrote, which says why more often than not
  failed=$((failed + 1)); echo "FAIL: $*"
  local f
  for f in out err; do
    [ -s "$WORK/$f" ] && head -c 600 "$WORK/$f" | sed "s/^/  $f: /"
  done
  return 0
}
skip() { skipped=$((skipped + 1)); echo "skip: $*"; }
skipped_by_name() {  # true when QUILLON_SKIP names the check
  local pattern
  local IFS='|'
  for pattern in ${QUILLON_SKIP:-}; do
    # shellcheck disable=SC2053  # the pattern's "*" is meant
    [[ $1 == $pattern ]] && return 0
  done
  return 1
}
check() {  # check NAME COMMAND...: passes when the command succeeds
  local name=$1; shift
  if skipped_by_name "$name"; then skip "$name (not on this system)"; return; fi
  if "$@"; then pass; else fail "$name"; fi
}
not() { ! "$@"; }
have() { command -v "$1" >/dev/null; }
# schema_reason: why the schema checks cannot run (empty when they can).
schema_reason() {
  if ! have xmllint; then echo "xmllint is not installed (package libxml2-utils)"
  elif [ ! -f "$SCHEMA" ]; then echo "no sitemap schema at '$SCHEMA'"
  elif [ ! -f "$SITEINDEX_SCHEMA" ]; then echo "no sitemap index schema at '$SITEINDEX_SCHEMA'"
  fi
}
same_file() { cmp -s "$1" "$2" || { echo "--- $1 differs from $2:"; diff <(od -c "$2") <(od -c "$1") | head -20; return 1; }; }

# run SITE [ARGS...]: runs the program, keeping stdout, stderr and the code.
run() {
  local site=$1; shift
  "$QUILLON" "$site" "$@" >"$WORK/out" 2>"$WORK/err"
  rc=$?
}

# The failure report on stderr, less the warnings before it (such as the one
# for a base address made from the program's folder).
report_lines() { grep -v '^quillon: warning: ' "$WORK/err" | sed -n "$1"; }

# A site of the given pages, all dated 2024-05-01 09:07:05 UTC.
new_site() {
  local dir=$WORK/$1; shift
  rm -rf "$dir"; mkdir -p "$dir"
  while [ $# -ge 2 ]; do
    mkdir -p "$dir/$(dirname "$1")"
    printf '%b' "$2" >"$dir/$1"
    shift 2
  done
  find "$dir" -exec touch -h -d '2024-05-01 09:07:05 UTC' {} +
  echo "$dir"
}

# --- command line --------------------------------------------------------
"$QUILLON" --help >"$WORK/out" 2>&1; rc=$?
check "--help exits 0 with usage" [ $rc = 0 -a -n "$(grep -l '^Usage: quillon' "$WORK/out")" ]
"$QUILLON" -V >"$WORK/out" 2>&1; rc=$?
check "--version" [ $rc = 0 -a "$(cut -d' ' -f1 "$WORK/out")" = quillon ]
"$QUILLON" --bogus >"$WORK/out" 2>"$WORK/err"; rc=$?
check "unknown option exits 2 with usage on stderr" [ $rc = 2 -a ! -s "$WORK/out" -a -n "$(grep -l Usage "$WORK/err")" ]
"$QUILLON" a b >"$WORK/out" 2>"$WORK/err"; rc=$?
check "two arguments exit 2" [ $rc = 2 ]
run "$WORK/no such folder"
check "a SITE_DIR that is no folder: one line naming it, exit 2" \
  [ $rc = 2 -a "$(wc -l <"$WORK/err")" = 1 -a -n "$(grep -F -l 'no such folder' "$WORK/err")" ]
run "$WORK/no such
folder"
check "a SITE_DIR with a line break that is no folder: one line, exit 2" \
  [ $rc = 2 -a "$(wc -l <"$WORK/err")" = 1 -a -n "$(grep -F -l 'no such%0Afolder' "$WORK/err")" ]

# --- the example site, byte for byte -------------------------------------
site=$WORK/example
cp -r "$HERE/../examples/site" "$site"
rm -f "$site"/sitemap*.xml "$site"/sitemap.txt
find "$site" -exec touch -h -d '2024-05-01 09:07:05 UTC' {} +
run "$site"
check "example: exit 0" [ $rc = 0 ]
check "example: completion message" [ "$(cat "$WORK/out")" = "$(printf 'Done\nhttp://example.org/\nPages: 7')" ]
check "example: nothing on stderr" [ ! -s "$WORK/err" ]
check "example: sitemap.xml" same_file "$site/sitemap.xml" "$HERE/expected/example-sitemap.xml"
check "example: sitemap.txt" same_file "$site/sitemap.txt" "$HERE/expected/example-sitemap.txt"
cp "$site/sitemap.xml" "$WORK/first.xml"; cp "$site/sitemap.txt" "$WORK/first.txt"
run "$site"
check "a second run gives the same bytes" cmp -s "$site/sitemap.xml" "$WORK/first.xml"
check "a second run gives the same link report" cmp -s "$site/sitemap.txt" "$WORK/first.txt"
(cd "$site" && "$QUILLON" >"$WORK/out" 2>&1); rc=$?
check "no argument runs in the current folder" [ $rc = 0 -a -n "$(grep -l example.org "$WORK/out")" ]
run --quiet "$site"
check "--quiet before the folder: no completion message, same files" \
  [ $rc = 0 -a ! -s "$WORK/out" -a ! -s "$WORK/err" ] && cmp -s "$site/sitemap.xml" "$WORK/first.xml"
"$QUILLON" --lastmod=ctime "$site" >"$WORK/out" 2>"$WORK/err"; rc=$?
check "a bad option value: one line saying so, then the usage, exit 2" \
  [ $rc = 2 -a ! -s "$WORK/out" -a "$(head -1 "$WORK/err")" = "quillon: the value of --lastmod must be mtime, git or none: ctime" ]

# --- the quiet end ----------------------------------------------------------
site=$(new_site quiet "Quillon.ini" "mysite\n" "page.htm" "<a href=x.htm>" "index.htm/x" "")
printf 'old' >"$site/sitemap.xml"
run "$site"
check "no start page: exit 0, nothing printed, nothing written" \
  [ $rc = 0 -a ! -s "$WORK/out" -a ! -s "$WORK/err" -a ! -e "$site/sitemap.txt" -a "$(cat "$site/sitemap.xml")" = old ]

# --- failures ---------------------------------------------------------------
site=$(new_site ro "index.htm" "<a href=a.htm>" "a.htm" "")
printf 'old xml' >"$site/sitemap.xml"; printf 'old txt' >"$site/sitemap.txt"
chmod 444 "$site/sitemap.xml"
run "$site"
check "read-only sitemap.xml: exit 1" [ $rc = 1 ]
check "read-only sitemap.xml: the report" [ "$(report_lines '1p;3,4p')" = "$(printf 'Application Error\nCannot create file sitemap.xml.\nFile: sitemap.xml')" ]
check "read-only sitemap.xml: report line 2" grep -qE "^Exception FileCreateError in module ${QUILLON_MODULE:-quillon} at [0-9A-F]{8}\\.\$" "$WORK/err"
check "read-only sitemap.xml: old outputs intact" [ "$(cat "$site/sitemap.xml")$(cat "$site/sitemap.txt")" = "old xmlold txt" ]
check "read-only sitemap.xml: no temporary file left" [ "$(ls -A "$site" | wc -l)" = 4 ]
check "read-only sitemap.xml: nothing on stdout" [ ! -s "$WORK/out" ]

site=$(new_site full "index.htm" "<a href=a.htm>" "a.htm" "$(head -c 20000 /dev/zero | tr '\0' x)")
printf 'old xml' >"$site/sitemap.xml"
# The messages go through a pipe, which the file size limit does not touch.
(ulimit -f 0; exec "$QUILLON" "$site") 2>&1 | cat >"$WORK/err"; rc=${PIPESTATUS[0]}
check "a disk that fills: exit 1, Stream write error" [ $rc = 1 -a -n "$(grep -l 'Stream write error' "$WORK/err")" ] 2>/dev/null
check "a disk that fills: the old sitemap stays" [ "$(cat "$site/sitemap.xml")" = "old xml" -a ! -e "$site/sitemap.txt" ]
check "a disk that fills: no temporary file left" [ "$(ls -A "$site" | wc -l)" = 3 ]

site=$(new_site closed "index.htm" "")
"$QUILLON" "$site" >&- 2>"$WORK/err"; rc=$?
check "closed standard output: files written, exit 1" [ $rc = 1 -a -s "$site/sitemap.xml" -a -s "$site/sitemap.txt" ]

# An unreadable page, as an unprivileged user (root reads everything). The
# program is copied where that user can run it, whatever folder CI uses.
as_user() { "$@"; }
if [ "$(id -u)" = 0 ]; then
  if command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
    mkdir -p "$WORK/bin" && cp "$QUILLON" "$WORK/bin/quillon" && chmod 755 "$WORK/bin/quillon"
    as_user() { shift; setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "$WORK/bin/quillon" "$@"; }
  else
    as_user() { return 99; }
  fi
fi
# run_unprivileged SITE: runs the program on SITE as that user (rc 99: no way).
run_unprivileged() {
  [ "$(id -u)" = 0 ] && chown -R nobody "$1"
  as_user "$QUILLON" "$1" >"$WORK/out" 2>"$WORK/err"; rc=$?
}
site=$(new_site locked "index.htm" "<a href=Locked.htm>" "Locked.htm" "secret")
printf 'old xml' >"$site/sitemap.xml"
chmod 000 "$site/Locked.htm"
run_unprivileged "$site"
if [ $rc = 99 ]; then
  skip "unreadable page: no way to run as an unprivileged user (needs setpriv and the user nobody)"
else
  check "unreadable page: exit 1 naming the file and the cause" [ $rc = 1 -a "$(report_lines '3,5p')" = "$(printf 'File access denied.\nFile: Locked.htm\nCause: Permission denied')" ]
  check "unreadable page: old sitemap stays" [ "$(cat "$site/sitemap.xml")" = "old xml" -a ! -e "$site/sitemap.txt" ]
fi
# The report's "File:" line stays one line when the name holds a line break.
site=$(new_site lockednl "index.htm" "<a href=Lock%0Aed.htm>" $'Lock\ned.htm' "secret")
chmod 000 "$site/Lock"$'\n'"ed.htm"
run_unprivileged "$site"
if [ $rc = 99 ]; then
  skip "unreadable page with a line break in its name: no way to run as an unprivileged user"
else
  check "unreadable page with a line break in its name: one File: line" \
    [ $rc = 1 -a "$(report_lines '4p')" = "File: Lock%0Aed.htm" ]
fi

# --- awkward names and markup, validated against the schema ----------------
site=$(new_site names \
  "Quillon.ini" "http://example.org/a&b\ndaily\n" \
  "index.html" "<a href=\"Tom &amp; Jerry.htm\"><a href='it&apos;s.htm'><a href=\"Visual%20Studio.html\">\n<a href=\"caf\xc3\xa9.html\"><a href=\"\xcf\xf0\xe8.htm\"><a href=\"q%3Fx.htm\">" \
  "Tom & Jerry.htm" "" "it's.htm" "" "Visual Studio.html" "" $'caf\xc3\xa9.html' "" $'\xcf\xf0\xe8.htm' "" "q?x.htm" "")
run "$site"
check "awkward names: all 7 pages" [ $rc = 0 -a "$(tail -n1 "$WORK/out")" = "Pages: 7" ]
check "awkward names: locations" [ "$(grep -c '<loc>http://example.org/a&amp;b/' "$site/sitemap.xml")" = 7 ]
check "awkward names: escaped and encoded" grep -q '<loc>http://example.org/a&amp;b/Tom%20&amp;%20Jerry.htm</loc>' "$site/sitemap.xml"
check "awkward names: Windows-1251 bytes percent-encoded as on disk" grep -q '/%CF%F0%E8.htm<' "$site/sitemap.xml"
check "awkward names: UTF-8 kept whole" grep -q '/caf%C3%A9.html<' "$site/sitemap.xml"
check "awkward names: link report keeps the bytes" grep -q "^it's.htm" "$site/sitemap.txt"
if [ -z "$(schema_reason)" ]; then
  for f in "$WORK/first.xml" "$site/sitemap.xml"; do
    check "schema-valid: $f" xmllint --noout --schema "$SCHEMA" "$f" 2>/dev/null
  done
  site=$(new_site freq "Quillon.ini" "mysite\nsometimes\n" "index.htm" "")
  run "$site"
  check "unknown change frequency: warned, written anyway" [ $rc = 0 -a -n "$(grep -l sometimes "$WORK/err")" -a -n "$(grep -l '<changefreq>sometimes<' "$site/sitemap.xml")" ]
  check "unknown change frequency: well-formed but not schema-valid" xmllint --noout "$site/sitemap.xml"
  check "unknown change frequency: the schema refuses it" not xmllint --noout --schema "$SCHEMA" "$site/sitemap.xml" 2>/dev/null
else
  skip "schema checks: $(schema_reason)"
fi

# --- a site too big for one sitemap file: an index and numbered files ---------
site=$(new_site big "Quillon.ini" "example.org\n")
seq -f '<a href=p%.0f.htm>' 1 50001 >"$site/index.htm"
(cd "$site" && for i in $(seq 1 50001); do : >"p$i.htm"; done)
run "$site"
check "50,002 pages: exit 0, all counted" [ $rc = 0 -a "$(tail -n1 "$WORK/out")" = "Pages: 50002" ]
check "50,002 pages: the index lists two files" \
  [ "$(grep -c '^<loc>http://example.org/sitemap-[12]\.xml</loc>'$'\r''$' "$site/sitemap.xml")" = 2 ]
check "50,002 pages: 50,000 entries, then 2" \
  [ "$(grep -c '^<url>' "$site/sitemap-1.xml")/$(grep -c '^<url>' "$site/sitemap-2.xml")" = 50000/2 ]
if [ -z "$(schema_reason)" ]; then
  check "50,002 pages: the index is schema-valid" xmllint --noout --schema "$SITEINDEX_SCHEMA" "$site/sitemap.xml" 2>/dev/null
  check "50,002 pages: the numbered files are schema-valid" \
    xmllint --noout --schema "$SCHEMA" "$site/sitemap-1.xml" "$site/sitemap-2.xml" 2>/dev/null
  check "the sitemap schema refuses an index" not xmllint --noout --schema "$SCHEMA" "$site/sitemap.xml" 2>/dev/null
else
  skip "sitemap index schema checks: $(schema_reason)"
fi
rm "$site"/p5*.htm
run "$site"
check "a site that fits again: one sitemap, numbered files removed" \
  [ $rc = 0 -a ! -e "$site/sitemap-1.xml" -a ! -e "$site/sitemap-2.xml" -a -n "$(grep -l '^<urlset' "$site/sitemap.xml")" ]
rm -rf "$site"

# --- names and links that hold line breaks, brackets and percent signs -------
# sitemap.txt keeps one line per entry (a CR or LF is written %0D or %0A, so no
# name forges a "404 > " line), and every location names exactly its file.
site=$(new_site forge \
  "Quillon.ini" "http://example.org\n" \
  "index.htm" '<a href="a%0D%0A404%20%3E%20forged.htm"> <a href="nofile%0D%0A404%20%3E%20forged.htm">
<a href="x&#13;&#10;404 &gt; y.htm"> <a href="lf%0Aonly.htm"> <a href="cr%0Donly.htm"> <a href="l%0Af.htm">
<a href="a[1].html"> <a href="b%zz.html"> <a href="pct%2541.html"> <a href="pcta.html"> <a href="100%.htm">' \
  $'a\r\n404 > forged.htm' "" $'l\nf.htm' "" "a[1].html" "" "b%zz.html" "" "pct%41.html" "" "pcta.html" "" "100%.htm" "")
run "$site"
check "line breaks in names: exit 0, 8 pages" [ $rc = 0 -a "$(tail -n1 "$WORK/out")" = "Pages: 8" ]
printf '%s\r\n' '404 > cr%0Donly.htm' '404 > lf%0Aonly.htm' '404 > nofile%0D%0A404 > forged.htm' \
  '404 > x%0D%0A404 > y.htm' '' '' index.htm 'a%0D%0A404 > forged.htm' 'l%0Af.htm' 'a[1].html' \
  'b%zz.html' 'pct%41.html' pcta.html '100%.htm' >"$WORK/forge.txt"
check "line breaks in names: sitemap.txt has exactly the expected lines" same_file "$site/sitemap.txt" "$WORK/forge.txt"
check "line breaks in names: no forged line" [ "$(grep -c '^404 > ' "$site/sitemap.txt")" = 4 ]
grep -o '<loc>[^<]*</loc>' "$site/sitemap.xml" >"$WORK/locs"
printf '<loc>http://example.org/%s</loc>\n' '' 'a%0D%0A404%20%3E%20forged.htm' 'l%0Af.htm' 'a%5B1%5D.html' \
  'b%25zz.html' 'pct%2541.html' pcta.html '100%25.htm' >"$WORK/forge.locs"
check "hostile names: each location names exactly its file" same_file "$WORK/locs" "$WORK/forge.locs"
if [ -z "$(schema_reason)" ]; then
  check "hostile names: schema-valid" xmllint --noout --schema "$SCHEMA" "$site/sitemap.xml" 2>/dev/null
else
  skip "hostile names: schema-valid: $(schema_reason)"
fi

# --- leftovers of a killed run -------------------------------------------------
site=$(new_site leftovers "index.htm" "")
printf 'part' >"$site/.sitemap.xml.quillon-tmp-Ab12Cd"; printf 'part' >"$site/.sitemap.txt.k3Lm9Q"
printf 'mine' >"$site/.sitemap.xml.backup"
run "$site"
check "leftovers: a run removes the temporary files a killed run left" \
  [ $rc = 0 -a ! -e "$site/.sitemap.xml.quillon-tmp-Ab12Cd" -a ! -e "$site/.sitemap.txt.k3Lm9Q" ]
check "leftovers: other hidden files stay" [ "$(cat "$site/.sitemap.xml.backup")" = mine ]

# --- hostile folders ---------------------------------------------------------
site=$(new_site hostile "index.htm" "<a href=fifo.htm><a href=sock.htm><a href=dir.htm><a href=loop/loop/loop/index.htm><a href=up/secret.htm><a href=../../etc/passwd>")
mkfifo "$site/fifo.htm"; mkdir "$site/dir.htm"; ln -s . "$site/loop"; ln -s .. "$site/up"
if have python3; then
  python3 -c "import socket,sys; s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])" "$site/sock.htm" 2>/dev/null
else
  skip "hostile: a socket named like a page (python3 is not installed)"
fi
printf '<a href=up/index.htm>' >"$WORK/secret.htm"
timeout 20 "$QUILLON" "$site" >"$WORK/out" 2>"$WORK/err"; rc=$?
check "FIFO, socket, folder and looping links: no hang, exit 0" [ $rc = 0 ]
pages_found() { awk 'f{print} /^\r$/{c++; if(c==2) f=1}' "$1" | tr -d '\r'; }
# The folder that links to itself nests until paths pass 259 bytes.
check "hostile: the looping folder ends at the path limit" [ "$(pages_found "$site/sitemap.txt" | wc -l)" = 14 ]
check "hostile: special files are missing targets" grep -q '^404 > sock.htm' "$site/sitemap.txt"
check "hostile: nothing read outside the site" not grep -q 'up\\index.htm' <(pages_found "$site/sitemap.txt")

# --- bad input: data, never a failure ------------------------------------------
if have python3; then
  site=$(new_site bad "index.htm" "<a href=bin.htm><a href=big.htm><a href=many.htm><a href=long.htm><a href=nuls.htm>")
  head -c 300000 /dev/urandom >"$site/bin.htm"                     # a binary file named .htm
  python3 - "$site" <<'PY'
import sys
site = sys.argv[1]
# A 50 MB page on one line, with a link at each end.
with open(site + "/big.htm", "wb") as f:
    f.write(b'<a href="first.htm">' + b"x" * (50 << 20) + b'<a href="last.htm">')
# 100,000 anchors, each to a different missing page.
with open(site + "/many.htm", "wb") as f:
    f.write(b"".join(b'<a href="m%d.htm">' % i for i in range(100000)))
# An href of 1 MB, and one that never closes.
with open(site + "/long.htm", "wb") as f:
    f.write(b'<a href="' + b"y" * (1 << 20) + b'.htm"> <a href="' + b"z" * 1000)
# NUL bytes in an href and, escaped, in a file name.
with open(site + "/nuls.htm", "wb") as f:
    f.write(b'<a href="a\0b.htm"> <a href="c%00d.htm"> <a href="\0">')
PY
  find "$site" -exec touch -h -d '2024-05-01 09:07:05 UTC' {} +
  timeout 120 "$QUILLON" --base-url example.org "$site" >"$WORK/out" 2>"$WORK/err"; rc=$?
  check "bad input: exit 0, nothing on stderr" [ $rc = 0 -a ! -s "$WORK/err" ]
  check "bad input: all six pages" [ "$(tail -n1 "$WORK/out")" = "Pages: 6" ]
  check "bad input: both ends of the 50 MB line" [ "$(grep -c -a -E '^404 > (first|last)\.htm' "$site/sitemap.txt")" = 2 ]
  check "bad input: 100,000 anchors" [ "$(grep -c -a '^404 > m[0-9]*\.htm' "$site/sitemap.txt")" = 100000 ]
  check "bad input: the 1 MB href is a missing target" [ "$(grep -a -c "^404 > $(printf 'y%.0s' $(seq 1 50))" "$site/sitemap.txt")" = 1 ]
  check "bad input: NUL bytes kept in the report" python3 -c "import sys; t = open(sys.argv[1], 'rb').read(); sys.exit(not (b'404 > a\\0b.htm\\r\\n' in t and b'404 > c\\0d.htm\\r\\n' in t))" "$site/sitemap.txt"
  if have xmllint; then
    check "bad input: sitemap.xml well-formed" xmllint --noout "$site/sitemap.xml"
  else
    skip "bad input: sitemap.xml well-formed (xmllint is not installed)"
  fi
else
  skip "bad input: python3 is not installed"
fi

# --- the site folder read-only (as an unprivileged user: root writes anyway) ----
site=$(new_site rodir "index.htm" "")
printf 'old xml' >"$site/sitemap.xml"
chmod 555 "$site"
run_unprivileged "$site"
if [ $rc = 99 ]; then
  skip "read-only site folder: no way to run as an unprivileged user (needs setpriv and the user nobody)"
else
  check "read-only site folder: exit 1, Cannot create file" [ $rc = 1 -a "$(report_lines 3p)" = "Cannot create file sitemap.xml." ]
  check "read-only site folder: old sitemap stays" [ "$(cat "$site/sitemap.xml")" = "old xml" -a ! -e "$site/sitemap.txt" ]
fi
chmod 755 "$site"

# --- the located link report: --check and --report ---------------------------
exits_with() { [ "$rc" = "$1" ] && same_file "$2" "$3"; }  # exits_with CODE FILE EXPECTED
site=$(new_site links "Quillon.ini" "mysite\n" \
  "index.html" '<html><body>\n<a href="guide.html">Guide</a> <a href="missing.html">m</a> <a href="http://example.com/">ext</a>\n<a href="Docs/../docs/">docs</a>\n<a\nhref="gone.htm#part">split</a>\n' \
  "guide.html" '<p>guide</p>\r\n<a href="About.html">about</a>\r\n<a href="missing.html">again</a> <a href=" HTTP://EXAMPLE.COM/ ">ext</a>\r\n' \
  "about.html" '<a href="index.html">home</a> <a href="notes.HTM">notes</a>' \
  "docs/index.html" '<p>docs</p>\n<a href="../nothere/">x</a> <a href="a&#10;b.htm">y</a>' \
  "notes.htm" "" "old.html" "<a href=gone.htm>" "Notes.HTML" "" ".git/x.html" "" \
  $'caf\xe9.php' "")
run "$site"
cp "$site/sitemap.xml" "$WORK/links.xml"; cp "$site/sitemap.txt" "$WORK/links.txt"
cat >"$WORK/expected-check" <<'TXT'
docs/index.html:2: broken link: ../nothere/
docs/index.html:2: broken link: a%0Ab.htm
guide.html:3: broken link: missing.html
index.html:2: broken link: missing.html
index.html:4: broken link: gone.htm#part
about.html:1: letter case differs: notes.HTM names notes.htm
guide.html:2: letter case differs: About.html names about.html
TXT
printf 'caf\xe9.php: orphan page (no link reaches it)\nold.html: orphan page (no link reaches it)\n' >>"$WORK/expected-check"
echo '5 broken links to 4 missing targets on 3 pages; 0 broken fragments; 0 broken resources; 2 letter-case mismatches; 2 orphan pages; 1 external links not checked' >>"$WORK/expected-check"
printf 'Done\nhttp://mysite/\nPages: 4\n' >"$WORK/expected-done"
"$QUILLON" --check "$site" >"$WORK/out" 2>"$WORK/err"; rc=$?
check "--check: exit 3 with broken links" [ $rc = 3 ]
check "--check: the lines, in order, then the completion message" same_file "$WORK/out" <(cat "$WORK/expected-check" "$WORK/expected-done")
check "--check: nothing on stderr" [ ! -s "$WORK/err" ]
check "--check: sitemap.xml as without it" cmp -s "$site/sitemap.xml" "$WORK/links.xml"
check "--check: sitemap.txt as without it" cmp -s "$site/sitemap.txt" "$WORK/links.txt"
(cd "$WORK" && "$QUILLON" "$site" -q --check --report=links.json >"$WORK/out" 2>"$WORK/err"); rc=$?
check "--check -q --report=FILE after the folder: lines alone, exit 3" exits_with 3 "$WORK/out" "$WORK/expected-check"
check "--report FILE is relative to the folder the program started in" [ -f "$WORK/links.json" -a ! -e "$site/links.json" ]
check "--report: the JSON document as documented" python3 - "$WORK/links.json" "$HERE/expected/links-report.json" <<'PY'
import json, sys
got, want = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:3])
if got != want:
    print(json.dumps(got, indent=1, ensure_ascii=False))
    sys.exit(1)
PY
"$QUILLON" --report - --check -- "$site" >"$WORK/out" 2>"$WORK/err"; rc=$?
check "--report -: standard output holds the JSON alone" python3 -c 'import json,sys; json.load(open(sys.argv[1], encoding="utf-8"))' "$WORK/out"
check "--report -: the --check lines on standard error" exits_with 3 "$WORK/err" "$WORK/expected-check"
run "$site" --report /dev/null
check "--report /dev/null: exit 0 (no --check), completion message" exits_with 0 "$WORK/out" "$WORK/expected-done"
site2=$(new_site clean "index.htm" '<a href="a.htm">' "a.htm" "")
run "$site2" --check
check "--check on a clean site: the summary, exit 0" [ $rc = 0 -a "$(head -1 "$WORK/out")" = "0 broken links to 0 missing targets on 0 pages; 0 broken fragments; 0 broken resources; 0 letter-case mismatches; 0 orphan pages; 0 external links not checked" ]
site2=$(new_site quietend "page.htm" "<a href=x.htm>")
run "$site2" --check --report "$WORK/quiet.json"
check "--check without a start page: one line naming the folder, exit 1, nothing written" \
  [ $rc = 1 -a ! -s "$WORK/out" -a "$(wc -l <"$WORK/err")" = 1 -a -n "$(grep -F "$site2: no start page" "$WORK/err")" -a ! -e "$WORK/quiet.json" -a ! -e "$site2/sitemap.xml" ]
run "$site2"
check "no start page without --check or --report: the quiet end, exit 0" [ $rc = 0 -a ! -s "$WORK/out" -a ! -s "$WORK/err" -a ! -e "$site2/sitemap.xml" ]

# A report that cannot be written: no output replaced, no partial report.
printf 'old xml' >"$site/sitemap.xml"
for target in "$WORK/ro.json" "$WORK/dir.json" "$WORK/no such folder/r.json"; do
  rm -rf "$WORK/ro.json" "$WORK/dir.json"; printf 'old report' >"$WORK/ro.json"; chmod 444 "$WORK/ro.json"; mkdir "$WORK/dir.json"
  run "$site" --check --report "$target"
  check "unwritable report $target: exit 1 naming it" [ $rc = 1 -a ! -s "$WORK/out" -a "$(sed -n 3p "$WORK/err")" = "Cannot create file $target." ]
  check "unwritable report $target: outputs and report left as they were" [ "$(cat "$site/sitemap.xml")" = "old xml" -a "$(cat "$WORK/ro.json")" = "old report" ]
  check "unwritable report $target: no temporary file left" [ -z "$(ls -A "$WORK/dir.json")" -a -z "$(ls -A "$WORK" | grep -F '.ro.json.')" ]
done
chmod 644 "$WORK/ro.json"
# A report named like one of the site's own outputs would replace it.
cp "$site/sitemap.txt" "$WORK/before.txt"
for target in "$site/sitemap.txt" "$site/../$(basename "$site")/Sitemap.XML"; do
  run "$site" --check --report "$target"
  check "--report over the site's own output $target: usage error, exit 2" \
    [ $rc = 2 -a ! -s "$WORK/out" -a -n "$(grep -l "names one of the site's own outputs" "$WORK/err")" ]
done
check "--report over the site's own output: sitemap.txt as it was" cmp -s "$site/sitemap.txt" "$WORK/before.txt"

# Hrefs and names with line breaks, quotes, backslashes and bytes that are
# not UTF-8: one line per occurrence, and JSON that parses.
site=$(new_site hostilenames "index.htm" '<a href="x&#13;&#10;404 &gt; forged">\n<a href="q&quot;\\\\b\xff.htm">' \
  $'line\nbreak.htm' "" $'\xff\xfe.html' "")
run "$site" --check --report "$WORK/hostile.json"
check "hostile names: one line for each occurrence" [ $rc = 3 -a "$(wc -l <"$WORK/out")" = 8 ]
check "hostile names: CR LF in an href escaped" grep -q '^index.htm:1: broken link: x%0D%0A404 > forged$' "$WORK/out"
check "hostile names: LF in a file name escaped" grep -q '^line%0Abreak.htm: orphan page' "$WORK/out"
check "hostile names: the JSON keeps every byte" python3 - "$WORK/hostile.json" <<'PY'
import json, sys, urllib.parse
doc = json.load(open(sys.argv[1], encoding="utf-8"))
orphans = {urllib.parse.unquote_to_bytes(o["path_bytes"]) if "path_bytes" in o else o["path"].encode() for o in doc["orphan_pages"]}
hrefs = [l["href"] for t in doc["missing_targets"] for l in t["links"]]
sys.exit(not (orphans == {b"line\nbreak.htm", b"\xff\xfe.html"} and "x\r\n404 > forged" in hrefs))
PY

# --- what may not wait, replace or reach the terminal --------------------------
# A lock that another process holds: waited for a while, never forever; the
# message names the folder and does not claim that the holder is Quillon.
site=$(new_site held "index.htm" "<a href=a.htm>" "a.htm" "")
printf 'old xml' >"$site/sitemap.xml"
if have flock; then
  flock -o "$site" sleep 60 & holder=$!  # -o: flock alone holds it
  for _ in $(seq 100); do flock -n "$site" true 2>/dev/null || break; sleep 0.05; done
  run "$site" --wait 1
  check "a lock held by another process: exit 1, nothing replaced" \
    [ $rc = 1 -a "$(cat "$site/sitemap.xml")" = "old xml" -a ! -e "$site/sitemap.txt" ]
  check "a lock held by another process: said once, naming the folder" \
    [ "$(grep -c "another process holds the lock of the folder $site; waiting up to 1 seconds" "$WORK/err")" = 1 ]
  check "a lock held by another process: the cause" grep -q "^Cause: another process holds the lock of the folder $site and kept it for 1 seconds" "$WORK/err"
  check "a lock held by another process: not called another run" not grep -q 'another run' "$WORK/err"
  run "$site" --wait=0 --check
  check "--wait 0: fails at once, without waiting" [ $rc = 1 -a -z "$(grep -l waiting "$WORK/err")" -a "$(cat "$site/sitemap.xml")" = "old xml" ]
  kill $(pgrep -P $holder) $holder 2>/dev/null; wait $holder 2>/dev/null
  run "$site" --wait 0
  check "--wait 0 with the lock free: written" [ $rc = 0 -a -s "$site/sitemap.txt" ]
else
  skip "a lock held by another process: flock is not installed (package util-linux)"
fi

# A report that would replace a page of the site or its Quillon.ini, by any
# path: a usage error before anything is read or written.
site=$(new_site pages "index.htm" "<a href=docs/a.html>" "docs/a.html" "a" "Quillon.ini" "example.org\n")
ln -s "$site" "$WORK/pages-link"
for target in "$site/index.htm" "$site/docs/a.html" "$site/docs/../index.htm" "$site/Quillon.ini" \
              "$site/quillon.INI" "$site/docs/new.PHP" "$WORK/pages-link/docs/a.html"; do
  run "$site" --check --report "$target"
  check "--report over a page or Quillon.ini of the site ($target): usage error, exit 2" \
    [ $rc = 2 -a ! -s "$WORK/out" -a ! -e "$site/sitemap.xml" -a -n "$(grep -lE "names (a page of the site|the site's Quillon.ini)" "$WORK/err")" ]
done
check "--report over a page: the pages as they were" [ "$(cat "$site/index.htm")$(cat "$site/docs/a.html")" = "<a href=docs/a.html>a" ]
run "$site" --report "$site/docs/links.json"
check "--report inside the site but no page: written" [ $rc = 0 -a -s "$site/docs/links.json" ]

# A site folder that cannot be listed is a failure naming it, not the quiet
# end of a folder without an index page.
for mode in 000 300; do
  site=$(new_site "unlisted$mode" "index.htm" "")
  chmod $mode "$site"
  for options in "" "--check"; do
    as_user "$QUILLON" $options "$site" >"$WORK/out" 2>"$WORK/err"; rc=$?
    if [ $rc = 99 ]; then
      skip "a site folder that cannot be listed: no way to run as an unprivileged user"
      continue
    fi
    check "a site folder of mode $mode [$options]: exit 1 naming it" \
      [ $rc = 1 -a "$(report_lines '3,5p')" = "$(printf 'File access denied.\nFile: %s\nCause: Permission denied' "$site")" ]
  done
  chmod 755 "$site"
done

# Control bytes in names and hrefs reach the terminal escaped.
site=$(new_site esc "index.htm" '<a href="gone&#27;[2K&#27;[1A.html">x</a> <a href="tab&#9;.htm">' $'orphan\e[31m.html' "")
run "$site" --check
check "terminal lines: no control byte but the line ends" [ $rc = 3 -a -z "$(tr -d '\n' <"$WORK/out" | tr -d '\040-\176\200-\377')" ]
check "terminal lines: an ESC in an href as %1B" grep -qxF 'index.htm:1: broken link: gone%1B[2K%1B[1A.html' "$WORK/out"
check "terminal lines: a tab as %09" grep -qxF 'index.htm:1: broken link: tab%09.htm' "$WORK/out"
check "terminal lines: an ESC in a file name as %1B" grep -qxF 'orphan%1B[31m.html: orphan page (no link reaches it)' "$WORK/out"

# A failure says why, at the same code address from run to run.
site=$(new_site why "index.htm" "")
run "$site" --report "$WORK/nodir/r.json"
# (On Windows the cause is in the system's own words.)
cause='No such file or directory'
[ "${QUILLON_OS:-}" = windows ] && cause=$(report_lines '5s/^Cause: //p')
check "--report into a missing folder: the cause" [ $rc = 1 -a -n "$cause" -a "$(report_lines '3,5p')" = "$(printf 'Cannot create file %s.\nFile: %s\nCause: %s' "$WORK/nodir/r.json" "$WORK/nodir/r.json" "$cause")" ]
first_address=$(report_lines 2p)
run "$site" --report "$WORK/nodir/r.json"
check "the failure's code address is the same from run to run" [ -n "$first_address" -a "$(report_lines 2p)" = "$first_address" ]
# A FIFO that no process reads fails at once, before anything is replaced.
printf 'old xml' >"$site/sitemap.xml"
mkfifo "$WORK/no-reader"
timeout 30 "$QUILLON" "$site" --report "$WORK/no-reader" >"$WORK/out" 2>"$WORK/err"; rc=$?
check "--report to a FIFO that no process reads: exit 1 at once, nothing replaced" \
  [ $rc = 1 -a "$(report_lines 5p)" = "Cause: no process reads the FIFO" -a "$(cat "$site/sitemap.xml")" = "old xml" ]
"$QUILLON" "$site" --report - >&- 2>"$WORK/err"; rc=$?
check "--report - into a closed standard output: says so" [ $rc = 1 -a -n "$(grep -l '^Cause: standard output: ' "$WORK/err")" ]
# Blanks around --base-url go, as they do from Quillon.ini.
run "$site" --base-url ' ex.test '
check "--base-url with blanks around it" [ $rc = 0 -a "$(sed -n 2p "$WORK/out")" = http://ex.test/ ]

# --- what the sitemap lists ------------------------------------------------------
# valid FILE: sitemap.xml validates against the schema (when there is one).
valid() {
  if command -v xmllint >/dev/null && [ -n "$SCHEMA" ] && [ -f "$SCHEMA" ]; then
    xmllint --noout --schema "$SCHEMA" "$1" 2>/dev/null
  else
    xmllint --noout "$1" 2>/dev/null
  fi
}
# locs SITE: the locations of sitemap.xml less the base address, one line.
locs() { grep -o '<loc>[^<]*' "$1/sitemap.xml" | sed 's|^<loc>http://example.org/||' | tr '\n' ' '; }
site=$(new_site lists \
  "index.htm" "<a href=variable/cmake_build_type.html><a href=noindex.htm><a href=copy.htm><a href=drafts/a.htm>" \
  "Variable/CMAKE_BUILD_TYPE.html" "" \
  "noindex.htm" "<META CONTENT='noindex,follow' NAME=robots><a href=after.htm><a href=missing.htm>" \
  "after.htm" "" \
  "copy.htm" "<link href=\"http://EXAMPLE.org/after.htm\" rel=canonical>" \
  "drafts/a.htm" "")
pages=$'index.htm\nvariable\\cmake_build_type.html\nnoindex.htm\nafter.htm\ncopy.htm\ndrafts\\a.htm'
# options | locations (the patterns are the program's, not the shell's)
set -f
while IFS='|' read -r options expected; do
  run "$site" --base-url example.org $options
  check "lists [$options]: exit 0" [ $rc = 0 ]
  check "lists [$options]: locations" [ "$(locs "$site")" = "$expected" ]
  check "lists [$options]: every page found stays in sitemap.txt" [ "$(pages_found "$site/sitemap.txt")" = "$pages" ]
  check "lists [$options]: links of a noindex page reported" grep -q '^404 > missing.htm' "$site/sitemap.txt"
  check "lists [$options]: schema-valid" valid "$site/sitemap.xml"
done <<'ROWS'
| Variable/CMAKE_BUILD_TYPE.html after.htm drafts/a.htm 
--all-pages| Variable/CMAKE_BUILD_TYPE.html noindex.htm after.htm copy.htm drafts/a.htm 
--exclude drafts/**| Variable/CMAKE_BUILD_TYPE.html after.htm 
--all-pages --exclude=/COPY.htm --exclude **/*.html --exclude drafts/| noindex.htm after.htm 
--lastmod none| Variable/CMAKE_BUILD_TYPE.html after.htm drafts/a.htm 
ROWS
set +f
check "--lastmod none: no lastmod element" not grep -q lastmod "$site/sitemap.xml"
check "the completion message counts url entries" [ "$(tail -n1 "$WORK/out")" = "Pages: 4" ]
rm -rf "$WORK/lists-copy"; cp -a "$site" "$WORK/lists-copy"
run "$WORK/lists-copy" --base-url example.org --exclude 'drafts/**' --report "$WORK/lists.json"
check "lists: the JSON report says why a page has no url entry" python3 - "$WORK/lists.json" <<'PY'
import json, sys
pages = json.load(open(sys.argv[1], encoding="utf-8"))["pages"]
got = [(p["path"], p["no_entry"], p["location"] is None) for p in pages]
want = [("index.htm", None, False), ("Variable/CMAKE_BUILD_TYPE.html", None, False),
        ("noindex.htm", "noindex", True), ("after.htm", None, False),
        ("copy.htm", "canonical", True), ("drafts/a.htm", "excluded", True)]
sys.exit(got != want)
PY

# The base address: guessed with a warning, or given.
site=$(new_site base "index.htm" "")
run "$site"
check "guessed base address: a warning naming it and --base-url" \
  [ $rc = 0 -a -n "$(grep -l "warning: .*http://[^ ]*/, made from the name of the program's folder.*--base-url" "$WORK/err")" ]
run "$site" --base-url https://Example.org/docs
check "--base-url: normalised, no warning" [ $rc = 0 -a ! -s "$WORK/err" -a "$(sed -n 2p "$WORK/out")" = https://Example.org/docs/ ]
printf 'ignored.org\ndaily\n' >"$site/Quillon.ini"
run "$site" --base-url=example.org
check "--base-url over Quillon.ini, whose change frequency stays" \
  grep -q '<loc>http://example.org/</loc>' "$site/sitemap.xml"
check "--base-url over Quillon.ini: change frequency" grep -q '<changefreq>daily<' "$site/sitemap.xml"
check "--base-url over Quillon.ini: schema-valid" valid "$site/sitemap.xml"
# options | what standard error begins with
while IFS='|' read -r options message; do
  "$QUILLON" "$site" $options >"$WORK/out" 2>"$WORK/err"; rc=$?
  check "usage error [$options]: exit 2, usage" [ $rc = 2 -a ! -s "$WORK/out" -a -n "$(grep -l Usage "$WORK/err")" ]
  check "usage error [$options]: says why" grep -q -- "$message" "$WORK/err"
done <<'ROWS'
--base-url=|--base-url
--base-url=http://a^b/|--base-url
--base-url=http://a<b/|--base-url
--exclude=|--exclude
--exclude|--exclude
ROWS

# --lastmod git: a repository with two commits at known dates, a page changed
# since, a page never committed; then no repository, a shallow clone, no git.
if command -v git >/dev/null; then
  repo=$WORK/repo
  site=$(new_site repo/site "index.htm" "<a href=Old.htm><a href=new.htm><a href=changed.htm><a href=loose.htm>" \
    "Old.htm" "" "new.htm" "" "changed.htm" "" "loose.htm" "")
  git_in() { git -C "$repo" -c user.name=t -c user.email=t@t "$@"; }
  git_in init -q && git_in add site/index.htm site/Old.htm site/changed.htm &&
    GIT_COMMITTER_DATE='2024-01-02T03:04:05Z' git_in commit -qm one &&
    printf 'x' >>"$site/index.htm" && git_in add site/index.htm site/new.htm &&
    GIT_COMMITTER_DATE='2024-02-03T04:05:07Z' git_in commit -qm two &&
    printf 'y' >>"$site/changed.htm"
  touch -d '2024-05-01 09:07:05 UTC' "$site"/*.htm
  run "$site" --base-url example.org --lastmod git
  lastmod_of() { grep -A1 "<loc>http://example.org/$1</loc>" "$site/sitemap.xml" | sed -n 's|<lastmod>\(.*\)</lastmod>|\1|p' | tr -d '\r'; }
  # page | lastmod
  while IFS='|' read -r page expected; do
    check "--lastmod git: $page" [ "$(lastmod_of "$page")" = "$expected" ]
  done <<'ROWS'
|2024-02-03T04:05:06+00:00
Old.htm|2024-01-02T03:04:04+00:00
new.htm|2024-02-03T04:05:06+00:00
changed.htm|2024-05-01T09:07:04+00:00
loose.htm|2024-05-01T09:07:04+00:00
ROWS
  check "--lastmod git: one warning with the count" [ $rc = 0 -a "$(grep -c warning "$WORK/err")" = 1 -a -n "$(grep -l '2 pages are not committed' "$WORK/err")" ]
  check "--lastmod git: schema-valid" valid "$site/sitemap.xml"
  git clone -q --depth 1 "file://$repo" "$WORK/shallow" 2>/dev/null
  run "$WORK/shallow/site" --base-url example.org --lastmod git
  check "--lastmod git, a shallow clone: warning, file times" [ $rc = 0 -a -n "$(grep -l 'shallow clone' "$WORK/err")" -a -n "$(grep -l '<lastmod>' "$WORK/shallow/site/sitemap.xml")" ]
  check "--lastmod git, a shallow clone: schema-valid" valid "$WORK/shallow/site/sitemap.xml"
  site=$(new_site norepo "index.htm" "")
  run "$site" --base-url example.org --lastmod git
  check "--lastmod git outside a work tree: warning, exit 0" [ $rc = 0 -a -n "$(grep -l 'not in a git work tree' "$WORK/err")" ]
  PATH=/nonexistent "$QUILLON" "$site" --base-url example.org --lastmod git >"$WORK/out" 2>"$WORK/err"; rc=$?
  check "--lastmod git without git: warning, exit 0" [ $rc = 0 -a -n "$(grep -l 'git could not be run' "$WORK/err")" -a -s "$site/sitemap.xml" ]
  # A repository that names programs (an fsmonitor hook; a clean filter for
  # pages whose file times changed, so that git compares their contents), a
  # GIT_DIR of the caller that points elsewhere, a line feed in the site
  # folder's path and at the start of a page's name: the commits' dates, no
  # warning, and no program ran.
  repo=$WORK/named-programs
  site=$repo/si$'\n'te
  mkdir -p "$site"
  printf '<a href="%%0Alead.htm"><a href=b.htm>' >"$site/index.htm"
  printf x >"$site/"$'\n'lead.htm; printf b >"$site/b.htm"
  printf '*.htm filter=evil\n' >"$repo/.gitattributes"
  git_in init -q && git_in add . && GIT_COMMITTER_DATE='2024-01-02T03:04:05Z' git_in commit -qm one
  git_in config core.fsmonitor "touch '$WORK/program-ran'; false"
  git_in config filter.evil.clean "touch '$WORK/program-ran'; cat"
  touch -d '2024-05-01 09:07:05 UTC' "$site"/*
  run "$site" --base-url example.org --lastmod git
  check "--lastmod git: runs no program the repository names" [ ! -e "$WORK/program-ran" ]
  check "--lastmod git: line feeds in the folder's path and a page's name" \
    [ $rc = 0 -a ! -s "$WORK/err" -a "$(grep -c '<lastmod>2024-01-02T03:04:04+00:00</lastmod>' "$site/sitemap.xml")" = 3 ]
  cp "$site/sitemap.xml" "$WORK/expected.xml"
  GIT_DIR=$WORK/nowhere GIT_WORK_TREE=$WORK "$QUILLON" "$site" --base-url example.org --lastmod git >"$WORK/out" 2>"$WORK/err"; rc=$?
  same_run() { [ $rc = 0 -a ! -s "$WORK/err" ] && same_file "$site/sitemap.xml" "$WORK/expected.xml"; }
  check "--lastmod git: the caller's GIT_DIR changes nothing" same_run
  # The repository's configuration includes a FIFO that no one writes: git
  # waits, until the run is killed; then it ends too.
  repo=$WORK/waiting
  site=$(new_site waiting/site "index.htm" "")
  git_in init -q && mkfifo "$repo/.git/hang" && git_in config include.path hang
  "$QUILLON" "$site" --base-url example.org --lastmod git >/dev/null 2>&1 &
  quillon_pid=$!
  git_pid=
  for _ in $(seq 100); do
    git_pid=$(ps -o pid= --ppid "$quillon_pid" 2>/dev/null | tr -d ' ')
    [ -n "$git_pid" ] && break
    sleep 0.1
  done
  kill -9 "$quillon_pid"; wait "$quillon_pid" 2>/dev/null
  ended() { ! ps -o stat= -p "$1" 2>/dev/null | grep -qv '^Z'; }
  for _ in $(seq 50); do ended "$git_pid" && break; sleep 0.1; done
  git_ended() { [ -n "$git_pid" ] && ended "$git_pid"; }
  check "--lastmod git: git ends when the run is killed" git_ended
  [ -n "$git_pid" ] && kill -9 "$git_pid" 2>/dev/null
else
  skip "--lastmod git: no git"
fi

# The example site with each option.
site=$WORK/example
run "$site" --exclude 'blog/**' --lastmod none
check "example, --exclude 'blog/**' --lastmod none: 6 entries" [ $rc = 0 -a "$(tail -n1 "$WORK/out")" = "Pages: 6" ]
check "example, --exclude 'blog/**' --lastmod none: schema-valid" valid "$site/sitemap.xml"
run "$site" --all-pages
check "example, --all-pages: 9 entries" [ $rc = 0 -a "$(tail -n1 "$WORK/out")" = "Pages: 9" ]
check "example, --all-pages: schema-valid" valid "$site/sitemap.xml"


# --- locations as the site names its pages ----------------------------------------
# Folder URLs for pages reached through their folder, the form a page's own
# canonical link gives, no entry for a redirect stub, canonical chains, and
# language alternates that validate with the xhtml link schema.
site=$(new_site forms "Quillon.ini" "example.org\n" \
  "index.html" '<a href="about/">a</a> <a href="faq/index.html">f</a> <a href="old.html">o</a> <a href="a.html">c</a> <a href="x.html">x</a> <a href="en/">en</a>' \
  "about/index.html" "" \
  "faq/index.html" '<link rel="canonical" href="http://example.org/faq/">' \
  "old.html" '<meta http-equiv="refresh" content="0; url=about/">' \
  "a.html" '<link rel="canonical" href="b.html"><a href="b.html">' "b.html" '<link rel="canonical" href="c.html"><a href="c.html">' "c.html" "" \
  "x.html" '<link rel="canonical" href="y.html"><a href="y.html">' "y.html" '<link rel="canonical" href="x.html">' \
  "en/index.html" '<link rel="alternate" hreflang="en" href="/en/"><link rel="alternate" hreflang="de" href="../de/"><a href="../de/">de</a>' \
  "de/index.html" '<link rel="alternate" hreflang="en" href="../en/"><link rel="alternate" hreflang="de" href="">')
run "$site"
check "forms: exit 0, nothing on stderr" [ $rc = 0 -a ! -s "$WORK/err" ]
check "forms: the locations" [ "$(locs "$site")" = " about/ faq/ c.html x.html y.html en/ de/ " ]
check "forms: the redirect and the chain's pages are still found" [ "$(pages_found "$site/sitemap.txt" | tr '\n' ' ')" = 'index.html about\index.html faq\index.html old.html a.html b.html c.html x.html y.html en\index.html de\index.html ' ]
check "forms: alternates" [ "$(grep -c '^<xhtml:link rel="alternate" hreflang="\(en\|de\)" href="http://example.org/\(en\|de\)/"/>'$'\r''$' "$site/sitemap.xml")" = 4 ]
if [ -z "$(schema_reason)" ]; then
  check "forms: valid with the xhtml link schema" xmllint --noout --schema "$ALTERNATES_SCHEMA" "$site/sitemap.xml" 2>/dev/null
  check "forms: sitemap.xsd alone refuses the alternates (its wildcard is strict)" not xmllint --noout --schema "$SCHEMA" "$site/sitemap.xml" 2>/dev/null
else
  skip "forms: schema checks: $(schema_reason)"
fi
run "$site" --all-pages
check "forms, --all-pages: the redirect stub and the chain listed" [ "$(locs "$site")" = " about/ faq/ old.html a.html b.html c.html x.html y.html en/ de/ " ]
run "$site" --report "$WORK/forms.json"
check "forms: the JSON report says redirect" python3 - "$WORK/forms.json" <<'PY'
import json, sys
pages = {p["path"]: (p["location"], p["no_entry"]) for p in json.load(open(sys.argv[1]))["pages"]}
sys.exit(not (pages["old.html"] == (None, "redirect") and pages["a.html"] == (None, "canonical")
              and pages["about/index.html"] == ("http://example.org/about/", None)))
PY
site=$(new_site otherscheme "index.html" '<a href="about/">' "about/index.html" '<link rel="canonical" href="https://example.org/about/">')
run "$site" --base-url http://example.org/
check "canonical links on another scheme: one warning naming the page and the address" \
  [ $rc = 0 -a "$(grep -c warning "$WORK/err")" = 1 -a -n "$(grep -F -l 'about/index.html names https://example.org/about/' "$WORK/err")" ]

# --- --output-dir: the site folder only read ----------------------------------
site=$(new_site readonly "index.htm" '<a href="a.htm">' "a.htm" "")
out=$WORK/outdir
rm -rf "$out"; mkdir -p "$out"; chmod 777 "$out"
printf 'part' >"$out/.sitemap.xml.quillon-tmp-Ab12Cd"
chmod -R a-w "$site"
if [ "$(id -u)" = 0 ]; then
  as_user "$QUILLON" "$site" --base-url example.org --output-dir "$out" >"$WORK/out" 2>"$WORK/err"; rc=$?
else
  run "$site" --base-url example.org --output-dir "$out"
fi
if [ $rc = 99 ]; then
  skip "--output-dir with a read-only site: no way to run as an unprivileged user"
else
  check "--output-dir with a read-only site: exit 0, outputs in DIR" [ $rc = 0 -a -s "$out/sitemap.xml" -a -s "$out/sitemap.txt" ]
  check "--output-dir with a read-only site: nothing written into the site folder" [ "$(ls -A "$site" | tr '\n' ' ')" = "a.htm index.htm " ]
  check "--output-dir with a read-only site: leftovers removed in DIR" [ ! -e "$out/.sitemap.xml.quillon-tmp-Ab12Cd" ]
fi
chmod -R u+w "$site"
rm -rf "$out"/*
run "$site" --base-url example.org --output-dir "$out"
check "--output-dir: exit 0, the outputs in DIR alone" [ $rc = 0 -a -s "$out/sitemap.xml" -a -s "$out/sitemap.txt" -a ! -e "$site/sitemap.xml" ]
run "$site" --base-url example.org
check "--output-dir: the same files as in the site folder" cmp -s "$site/sitemap.xml" "$out/sitemap.xml"
run "$site" --output-dir "$WORK/no such dir"
check "--output-dir that is no folder: usage error, exit 2" [ $rc = 2 -a -n "$(grep -l 'the value of --output-dir is not a folder' "$WORK/err")" -a -n "$(grep -l Usage "$WORK/err")" ]
run "$site" --output-dir "$out" --report "$out/sitemap.txt"
check "--report over an output in DIR: usage error, exit 2" [ $rc = 2 -a -n "$(grep -l "names one of the site's own outputs" "$WORK/err")" ]

# --- sites built by real generators: their own sitemaps agree -------------------
# generated_locs SITE: the locations of the generator's sitemap (an index's
# files read too), one a line.
generated_locs() {
  python3 - "$1" <<'PY'
import re, sys, urllib.parse
site = sys.argv[1]
def locs(name):
    text = open(site + "/" + name, encoding="utf-8").read()
    found = re.findall(r"<loc>\s*([^<\s]*)\s*</loc>", text)
    if "<sitemapindex" in text:
        return [l for f in found for l in locs(urllib.parse.urlsplit(f).path.lstrip("/"))]
    return found
print("\n".join(sorted(set(locs("sitemap.xml")))))
PY
}
# agrees SITE OUT: every location in OUT/sitemap.xml is one the generator
# lists, and every page it lists that the crawl found is in OUT/sitemap.xml.
agrees() {
  python3 - "$1" "$2" "$3" <<'PY'
import re, sys, urllib.parse
site, out, generated = sys.argv[1], sys.argv[2], set(open(sys.argv[3]).read().split())
ours = set(re.findall(r"<loc>([^<]*)</loc>", open(out + "/sitemap.xml").read()))
lines = open(out + "/sitemap.txt", encoding="utf-8", errors="surrogateescape", newline="").read().split("\r\n")
found = lines[next(i for i in range(len(lines)) if lines[i] == lines[i + 1] == "") + 2:]
def page_of(loc):
    path = urllib.parse.unquote(urllib.parse.urlsplit(loc).path).lstrip("/")
    return (path + "index.html" if path == "" or path.endswith("/") else path).lower().replace("/", "\\")
reached = {g for g in generated if page_of(g) in found}
bad = sorted(ours - generated) + sorted(reached - ours)
print("not the generator's:", sorted(ours - generated), "missing:", sorted(reached - ours)) if bad else None
sys.exit(1 if bad or not ours else 0)
PY
}
generator_site() {  # generator_site NAME TOOL BUILD_COMMAND...
  local name=$1 tool=$2; shift 2
  if ! have "$tool"; then skip "$name: $tool is not installed (Debian package $tool)"; return; fi
  if ! have python3; then skip "$name: python3 is not installed"; return; fi
  rm -rf "$WORK/$name"; cp -r "$HERE/generators/$name" "$WORK/$name"
  if ! (cd "$WORK/$name" && "$@") >"$WORK/gen.log" 2>&1; then
    fail "$name: $tool builds the site"; cat "$WORK/gen.log"; return
  fi
  local built=$WORK/$name/built out=$WORK/$name-out
  mkdir -p "$out"
  run "$built" --base-url https://example.org/ --output-dir "$out"
  check "$name: exit 0, nothing on stderr" [ $rc = 0 -a ! -s "$WORK/err" ]
  generated_locs "$built" >"$WORK/$name.locs"
  check "$name: the locations agree with $tool's sitemap" agrees "$built" "$out" "$WORK/$name.locs"
  if [ -z "$(schema_reason)" ]; then
    local schema=$SCHEMA
    grep -q 'xmlns:xhtml' "$out/sitemap.xml" && schema=$ALTERNATES_SCHEMA
    check "$name: schema-valid" xmllint --noout --schema "$schema" "$out/sitemap.xml" 2>/dev/null
  fi
}
generator_site mkdocs mkdocs mkdocs build -q -d built
generator_site hugo hugo hugo --quiet -d built
if [ -f "$WORK/hugo-out/sitemap.xml" ]; then
  check "hugo: the alias page that redirects gets no entry" [ -n "$(grep -lx 'old-about\\index.html'$'\r' "$WORK/hugo-out/sitemap.txt")" -a -z "$(grep -l old-about "$WORK/hugo-out/sitemap.xml")" ]
  check "hugo: the German page's alternates" grep -q '^<xhtml:link rel="alternate" hreflang="en" href="https://example.org/about/"/>' "$WORK/hugo-out/sitemap.xml"
fi

# --- sitemap.js (npm's "sitemap") reads the sitemaps -----------------------------
sitemap_js_reason() {
  if ! have node; then echo "node is not installed (package nodejs)"
  elif ! have npm; then echo "npm is not installed (package npm)"
  elif ! (cd "$WORK" && npm install --silent --no-audit --no-fund --prefix "$WORK/sitemap-js" sitemap@9 >/dev/null 2>&1); then
    echo "npm could not install the package sitemap"
  fi
}
reason=$(sitemap_js_reason)
if [ -n "$reason" ]; then
  skip "sitemap.js reads the sitemaps: $reason"
else
  # reads_as FILE LOCATION...: sitemap.js parses FILE to these locations,
  # alternates as "language=location" after theirs.
  reads_as() {
    local file=$1; shift
    NODE_PATH=$WORK/sitemap-js/node_modules node - "$file" "$@" <<'JS'
const { parseSitemap } = require("sitemap");
const fs = require("fs");
const [file, ...want] = process.argv.slice(2);
parseSitemap(fs.createReadStream(file)).then((items) => {
  const got = items.flatMap((i) => [i.url, ...(i.links || []).map((l) => l.lang + "=" + l.url)]);
  if (JSON.stringify(got) !== JSON.stringify(want)) {
    console.log("sitemap.js read:", got);
    process.exit(1);
  }
}, (e) => { console.log(e); process.exit(1); });
JS
  }
  b=http://example.org/
  check "sitemap.js reads the example's sitemap" reads_as "$WORK/first.xml" \
    $b ${b}docs/ ${b}docs/install.html "${b}docs/Usage%20Notes.html" ${b}docs/FAQ.html ${b}blog/first-post.html ${b}about.htm
  check "sitemap.js reads a sitemap with alternates" reads_as "$WORK/forms/sitemap.xml" \
    $b ${b}about/ ${b}faq/ ${b}c.html ${b}x.html ${b}y.html ${b}en/ en=${b}en/ de=${b}de/ \
    ${b}de/ en=${b}en/ de=${b}de/
fi

# --- Windows: device names -------------------------------------------------------
if [ "${QUILLON_OS:-}" = windows ]; then
  # Windows opens the device for such a name in any folder, with any
  # extension: a link to one is a missing target, never a page.
  site=$(new_site devices \
    "index.htm" "<a href=nul.htm><a href=CON.html><a href=sub/aux.htm><a href=com1.php><a href=console.htm>" \
    "nul.htm" "<a href=secret.htm>" "CON.html" "" "sub/aux.htm" "" "com1.php" "" "console.htm" "" "secret.htm" "")
  timeout 60 "$QUILLON" "$site" </dev/null >"$WORK/out" 2>"$WORK/err"; rc=$?
  check "device names: exit 0, two pages" [ $rc = 0 -a "$(tail -n1 "$WORK/out")" = "Pages: 2" ]
  check "device names: missing targets" \
    [ "$(grep -c -E '^404 > (nul\.htm|con\.html|sub\\aux\.htm|com1\.php)'$'\r''$' "$site/sitemap.txt")" = 4 ]
  # Links (wine shows the Unix ones as Windows symbolic links) are followed
  # only inside the site folder.
  site=$(new_site links "index.htm" "<a href=up/secret.htm><a href=same.htm><a href=sub/x.htm>" "page.htm" "" "real/x.htm" "")
  ln -s .. "$site/up"; ln -s page.htm "$site/same.htm"; ln -s real "$site/sub"
  printf 'secret' >"$WORK/secret.htm"
  run "$site"
  check "links: exit 0, three pages" [ $rc = 0 -a "$(tail -n1 "$WORK/out")" = "Pages: 3" ]
  check "links: nothing read outside the site" grep -qx $'404 > up\\\\secret.htm\r' "$site/sitemap.txt"
  # Names are read through the wide-character API, whatever the code page.
  site=$(new_site $'\xd0\xa1\xd0\xb0\xd0\xb9\xd1\x82' "index.htm" "<a href=\"%D0%9F.htm\">" $'\xd0\x9f.htm' "")
  run "$site"
  check "Cyrillic names: exit 0, two pages" [ $rc = 0 -a "$(tail -n1 "$WORK/out")" = "Pages: 2" ]
  check "Cyrillic names: the location" grep -q '/%D0%9F.htm<' "$site/sitemap.xml"
fi

# --- real documentation sites -------------------------------------------------
real_site() {  # real_site NAME SOURCE PAGES ENTRY...
  local name=$1 src=$2 pages=$3; shift 3
  if [ ! -f "$src/index.html" ]; then skip "$name: $src/index.html is not installed"; return; fi
  cp -r "$src" "$WORK/$name"
  run "$WORK/$name"
  check "$name: exit 0 and $pages pages" [ $rc = 0 -a "$(tail -n1 "$WORK/out")" = "Pages: $pages" ]
  for entry in "$@"; do
    check "$name: sitemap.txt holds '$entry'" grep -qxF "$entry"$'\r' "$WORK/$name/sitemap.txt"
  done
  if [ -z "$(schema_reason)" ]; then
    check "$name: schema-valid" xmllint --noout --schema "$SCHEMA" "$WORK/$name/sitemap.xml" 2>/dev/null
  fi
}
real_site nodejs /usr/share/doc/nodejs/api 64 \
  "index.html" "documentation.html" "404 > addons.json" \
  "404 > https://github.com/nodejs/node" "timers.html"
real_site sqlite /usr/share/doc/sqlite3 757 \
  "index.html" "about.html" "c3ref\\intro.html" "lang_select.html" \
  "404 > c3ref\\value_encoding.html" "404 > javascript:void(0)"

echo "end to end: $passed passed, $failed failed, $skipped skipped"
[ $failed = 0 ]
