#!/bin/bash
# Runs the Windows build of quillon under wine, so that tests/end_to_end.sh
# can check it as it checks the Linux build:
#
#   QUILLON_EXE=build-win64/quillon.exe QUILLON=tests/wine_quillon.sh \
#     bash tests/end_to_end.sh
#
# Unix paths reach the program as they are: wine's current drive is the Unix
# root (Z:), so "/tmp/site" is Z:\tmp\site. File names on the Unix side are
# read as UTF-8 whatever the caller's locale.
exe=${QUILLON_EXE:?set QUILLON_EXE to quillon.exe}
export WINEDEBUG=${WINEDEBUG:--all}
# A check may empty PATH to hide git from the program; wine itself, which
# takes the Windows PATH from its own prefix, must still be found.
PATH=$PATH:/usr/bin:/bin
# wine may say something of its own on standard error (that it created or
# updated its prefix, that its server was busy): those lines are wine's, not
# the program's, and are left out. The program's own lines keep their order.
err=$(mktemp)
trap 'rm -f "$err"' EXIT
LC_ALL=C.UTF-8 "${WINE:-wine}" "$exe" "$@" 2>"$err"
rc=$?
grep -a -v -E '^(wine|wineserver|wineboot)(: |:[a-z])|^[0-9a-f]{4}:(fixme|err|warn|trace):' "$err" >&2
exit $rc
