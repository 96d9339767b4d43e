#!/usr/bin/env bash
# Settings files under kill -9: a process saves the five settings for ever
# (profile_bench --saves) and is killed at a random moment, again and
# again, on a file on disk with one name (replaced by rename) and on one
# with two names (updated in place). After every kill the settings as a
# start reads them must be whole (five values, none missing); the file
# with one name must itself be whole; a save afterwards (the next clean
# run) must leave no temporary file and the file whole, still one file
# with both names.
#
# Usage: bench/profile_kill.sh [path/to/profile_bench] [kills per file]
# Prints one line per file: kills, how often the file itself was caught
# half written (only the file with two names may be), how often leftovers
# of the killed writer were there, and the result.
set -euo pipefail

binary=${1:-build/bench/profile_bench}
kills=${2:-300}
[ -x "$binary" ] || { echo "profile_kill: no program at $binary (build the profile_bench target)" >&2; exit 1; }
binary=$(realpath "$binary")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The file as the saver writes it, the keys of two saves possibly mixed.
whole='\[Prefs\]
ColorID=-?[0-9]+
Top=-?[0-9]+
Left=-?[0-9]+
SizeY=-?[0-9]+
SizeX=-?[0-9]+
'

is_whole() {
    [[ "$(cat "$1"; echo x)" =~ ^${whole}x$ ]]
}

reads_whole() {
    local read
    read=$("$binary" --read "$1")
    [ "$(grep -c '=' <<<"$read")" -eq 5 ] && ! grep -q '=32767$' <<<"$read"
}

leftovers() {
    find "$(dirname "$1")" -maxdepth 1 -name ".$(basename "$1").*" | wc -l
}

failed=0
for names in 1 2; do
    folder="$work/names$names"
    mkdir -p "$folder"
    file="$folder/orvelle.ini"
    "$binary" --save "$file"
    [ "$names" -eq 2 ] && ln "$file" "$folder/second-name.ini"
    half=0
    left=0
    bad=0
    for ((i = 1; i <= kills; i++)); do
        "$binary" --saves "$file" &
        pid=$!
        sleep "$(printf '0.%03d' $((RANDOM % 40 + 5)))"
        kill -9 "$pid"
        wait "$pid" 2>/dev/null || true
        is_whole "$file" || half=$((half + 1))
        [ "$(leftovers "$file")" -eq 0 ] || left=$((left + 1))
        if ! reads_whole "$file"; then
            bad=$((bad + 1))
            echo "profile_kill: after kill $i of a file with $names name(s) a start reads:" >&2
            "$binary" --read "$file" >&2
        fi
    done
    "$binary" --save "$file"
    result=ok
    [ "$bad" -eq 0 ] || result="read $bad times not whole"
    [ "$names" -eq 2 ] || [ "$half" -eq 0 ] || result="file $half times half written"
    is_whole "$file" || result="not whole after a clean save"
    [ "$(leftovers "$file")" -eq 0 ] || result="leftovers after a clean save: $(ls -a "$folder" | tr '\n' ' ')"
    if [ "$names" -eq 2 ] && [ "$(stat -c %i "$file")" != "$(stat -c %i "$folder/second-name.ini")" ]; then
        result="the two names became two files"
    fi
    printf '%d name(s): %d kills, file half written after %d, leftovers after %d: %s\n' \
        "$names" "$kills" "$half" "$left" "$result"
    [ "$result" = ok ] || failed=1
done
exit "$failed"
