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
LC_ALL=C.UTF-8 exec "${WINE:-wine}" "$exe" "$@"
