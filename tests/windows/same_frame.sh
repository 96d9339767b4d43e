#!/usr/bin/env bash
# same_frame.sh FRAME_TOOL FRAME_DUMP.exe OUT_DIR: the same frames drawn by
# our layer (FRAME_TOOL, on Linux) and by the real GDI (frame_dump.exe under
# Wine), compared pixel for pixel: frames of the star, and single triangles.
# Frames that differ stay in OUT_DIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_common.sh"
tool=$1
dump=$2
out=$3
find_wine
[ -f "$dump" ] || skip "$dump not built (the cross build was skipped or failed)"
make_prefix
rm -rf "$out"
mkdir -p "$out"

# width height first-frame frame-count scheme: the first frame of a new
# window, a whole turn of the animation (the angles repeat after 360 steps),
# and frames of other sizes (odd sides, wide, tall, tiny), poses and schemes.
cases=(
    "400 400 1 1 102"
    "160 120 1 360 102"
    "640 480 37 1 105"
    "301 257 100 1 101"
    "257 401 71 1 111"
    "1000 700 250 1 109"
    "96 64 13 5 103"
    "7 5 3 1 114"
)
failed=0
total=0
for case in "${cases[@]}"; do
    read -r width height first count scheme <<<"$case"
    name=${width}x${height}-from${first}-x${count}-scheme${scheme}
    "$tool" render "$width" "$height" "$first" "$count" "$scheme" "$out/$name-linux.ppm"
    "$WINE64" "$dump" "$width" "$height" "$first" "$count" "$scheme" "Z:$out/$name-windows.ppm"
    status=0
    report=$("$tool" compare "$out/$name-linux.ppm" "$out/$name-windows.ppm") || status=$?
    echo "$name: $(echo "$report" | tail -n1)"
    if [ "$status" -ne 0 ]; then
        echo "  (first: our layer; second: the real GDI under Wine)"
        echo "$report" | head -n -1 | head -n 60
        failed=1
        count=$(echo "$report" | tail -n1 | cut -d' ' -f1)
        total=$((total + ${count:-0}))
    else
        rm -f "$out/$name-linux.ppm" "$out/$name-windows.ppm"
    fi
done
# Single triangles, filled as the faces are, at the corners, edges and
# clipping that the star's frames hit only now and then.
name=triangles-seed1-x20000
"$tool" triangles 1 20000 "$out/$name-linux.ppm" >"$out/$name.txt"
"$WINE64" "$dump" triangles 1 20000 "Z:$out/$name-windows.ppm"
status=0
report=$("$tool" compare "$out/$name-linux.ppm" "$out/$name-windows.ppm") || status=$?
echo "$name: $(echo "$report" | tail -n1)"
if [ "$status" -ne 0 ]; then
    # Each differing pixel with the corners of its triangle.
    echo "  (first: our layer; second: the real GDI under Wine)"
    echo "$report" | head -n -1 | head -n 60 | while read -r _ frame rest; do
        echo "  frame $frame $rest  <- $(grep -m1 "^frame $frame:" "$out/$name.txt" | cut -d: -f2)"
    done
    failed=1
    count=$(echo "$report" | tail -n1 | cut -d' ' -f1)
    total=$((total + ${count:-0}))
else
    rm -f "$out/$name-linux.ppm" "$out/$name-windows.ppm" "$out/$name.txt"
fi

echo "differing pixels in all frames: $total"
exit "$failed"
