#!/usr/bin/env bash
# wine_run.sh PROGRAM.exe [args...]: runs a console test program of the cross
# build under Wine in a fresh, private prefix; its exit code is the test's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_common.sh"
exe=$1
shift
find_wine
[ -f "$exe" ] || skip "$exe not built (the cross build was skipped or failed)"
make_prefix
status=0
"$WINE64" "$exe" "$@" || status=$?
exit "$status"
