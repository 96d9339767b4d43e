#!/usr/bin/env bash
# build_windows.sh SOURCE_DIR BUILD_DIR [cmake args...]: configures and builds
# the Windows cross build (orvelle.exe and the test programs) with MinGW-w64,
# then checks that orvelle.exe imports nothing but the system's DLLs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_common.sh"
source_dir=$1
build_dir=$2
shift 2

# Nothing stale for the tests that use these, should this build not happen.
rm -f "$build_dir/app/orvelle.exe" "$build_dir/tests/windows/shade_check.exe" \
    "$build_dir/tests/windows/frame_dump.exe"
need_commands x86_64-w64-mingw32-g++ x86_64-w64-mingw32-windres x86_64-w64-mingw32-objdump

started=$SECONDS
cmake -S "$source_dir" -B "$build_dir" \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64.cmake" -DORVELLE_BENCH=OFF "$@" >/dev/null
cmake --build "$build_dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-4}" \
    --target orvelle shade_check frame_dump
echo "cross build took $((SECONDS - started)) s"

exe=$build_dir/app/orvelle.exe
headers=$(x86_64-w64-mingw32-objdump -f -p "$exe")
grep -q 'file format pei-x86-64' <<<"$headers" ||
    { echo "$exe is no x86_64 Windows executable"; exit 1; }
# Subsystem 2 is the Windows GUI (no console window).
grep -Eq '^Subsystem[[:space:]]+0*2[[:space:]]' <<<"$headers" ||
    { echo "$exe is not built for the GUI subsystem"; exit 1; }

# Only DLLs every Windows has; the C and C++ runtimes are linked in.
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
echo "orvelle.exe imports: $(echo $imports)"
bad=$(echo "$imports" | grep -Eiv '^(kernel32|user32|gdi32|shell32|msvcrt)\.dll$' || true)
if [ -n "$bad" ]; then
    echo "orvelle.exe needs DLLs a bare Windows lacks: $(echo $bad)"
    exit 1
fi

# The application manifest asks for GDI scaling (Wine ignores it: here only
# its presence and form can be checked; windows_program runs the program).
python3 "$here/manifest_check.py" "$exe"
