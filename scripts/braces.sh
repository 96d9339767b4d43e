#!/usr/bin/env bash
# Puts braces around every body of if/else/for/while/do that lacks them, the
# tree's one brace rule (clang-format 14 cannot insert braces), with
# clang-tidy's readability-braces-around-statements, then formats the tree.
#   bash scripts/braces.sh [build-dir]   (default build-braces; made if missing)
# clang-tidy leaves alone what stands inside a macro's arguments (a test's
# EXPECT_* around a lambda): look at `git diff` and brace those by hand.
# Needs clang-tidy (Debian's clang-tidy) and, for the page's and the Windows
# build's own files, the Emscripten and MinGW-w64 headers the tests use.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-braces}
command -v run-clang-tidy >/dev/null || { echo "braces.sh: needs clang-tidy (apt-get install clang-tidy)" >&2; exit 77; }
cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null # the generated headers the sources include
check='-*,readability-braces-around-statements'
run-clang-tidy -p "$build" -j "$(nproc)" -checks="$check" -quiet -fix \
    -header-filter="$PWD/(app|render|scene|platform|tests|bench)/.*" >/dev/null 2>&1
# Files no Linux build compiles: the page's (Emscripten) and the Windows build's.
# Their system headers are parsed as well as clang can without the real
# compiler's driver, hence -fix-errors; the builds of the test run check them.
sysroot=/usr/share/emscripten/cache/sysroot
common=(-std=c++20 -Iapp -Irender -Iscene -Iplatform/include -Iplatform/core -I"$build/app")
for f in $(git ls-files 'platform/web/*.cpp' 'app/web/*.cpp'); do
    clang-tidy -checks="$check" -quiet -fix-errors "$f" -- --target=wasm32-unknown-emscripten \
        --sysroot="$sysroot" -nostdinc -isystem "$sysroot/include/c++/v1" -isystem "$sysroot/include" \
        -isystem "$(clang -print-resource-dir 2>/dev/null || echo /usr/lib/llvm-14/lib/clang/14.0.6)/include" \
        -D__EMSCRIPTEN__ -Iplatform/web "${common[@]}" >/dev/null 2>&1 || true
done
for f in $(git ls-files 'tests/windows/*.cpp'); do
    clang-tidy -checks="$check" -quiet -fix-errors "$f" -- --target=x86_64-w64-mingw32 \
        -Itests/windows "${common[@]}" >/dev/null 2>&1 || true
done
git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i
