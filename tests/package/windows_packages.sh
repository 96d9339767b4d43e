#!/usr/bin/env bash
# windows_packages.sh WINDOWS_BUILD_DIR VERSION: makes the installer and the
# portable zip in the Windows cross build and checks what needs no Windows:
# orvelle.exe and the installer carry VERSION in their version resources,
# the packages' orvelle.exe is the build's without its debugging sections,
# and the zip holds exactly that orvelle.exe and a readme with Windows line
# ends.
set -euo pipefail
build_dir=$1
version=$2
for command in makensis zip python3 x86_64-w64-mingw32-objdump; do
    command -v "$command" >/dev/null ||
        { echo "SKIPPED: '$command' not found (Debian: apt-get install nsis zip python3)"; exit 77; }
done
exe=$build_dir/app/orvelle.exe
[ -f "$exe" ] || { echo "SKIPPED: $exe not built (the cross build was skipped or failed)"; exit 77; }
folder=$build_dir/packaging/windows
setup=$folder/orvelle-$version-setup.exe
zip=$folder/orvelle-$version-windows-x64.zip
packaged=$folder/portable/orvelle.exe
rm -f "$setup" "$zip" "$packaged"
cmake --build "$build_dir" --target installer portable >/dev/null
# The same program: the same code, only no symbols and no debugging sections.
sections() {
    x86_64-w64-mingw32-objdump -h "$1" | awk '$1 ~ /^[0-9]+$/ { print $2, $3 }'
}
grep -q '\.debug_' <(sections "$packaged") && { echo "FAILED: the packaged orvelle.exe has debugging sections"; exit 1; }
[ "$(sections "$packaged")" = "$(sections "$exe" | grep -v '^\.debug_')" ] ||
    { echo "FAILED: the packaged orvelle.exe is not the build's less its debugging sections"; exit 1; }
echo "packaged orvelle.exe: $(stat -c %s "$packaged") bytes (the build's: $(stat -c %s "$exe"))"
echo "$(basename "$setup"): $(stat -c %s "$setup") bytes"
echo "$(basename "$zip"): $(stat -c %s "$zip") bytes"

python3 - "$packaged" "$setup" "$zip" "$version" <<'PYTHON'
import sys
import zipfile

exe, setup, archive, version = sys.argv[1:]


def version_string(path, key):
    """A string of the file's version resource: the UTF-16 key, padding to a
    4-byte boundary, then the value up to its terminator."""
    data = open(path, "rb").read()
    start = data.find(key.encode("utf-16-le") + b"\0\0")
    if start < 0:
        return None
    at = start + 2 * len(key) + 2
    at += -at % 4
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


failures = []
expected = {
    exe: {"ProductName": "ORVELLE", "ProductVersion": version, "FileVersion": version,
          "FileDescription": "ORVELLE desktop ornament", "OriginalFilename": "orvelle.exe"},
    setup: {"ProductName": "ORVELLE", "ProductVersion": version},
}
for path, strings in expected.items():
    for key, want in strings.items():
        got = version_string(path, key)
        if got != want:
            failures.append("%s: %s is %r, not %r" % (path, key, got, want))
        else:
            print("%s: %s = %s" % (path.rsplit("/", 1)[-1], key, got))

with zipfile.ZipFile(archive) as opened:
    names = sorted(opened.namelist())
    if names != ["README.txt", "orvelle.exe"]:
        failures.append("the zip holds %s" % names)
    else:
        if opened.read("orvelle.exe") != open(exe, "rb").read():
            failures.append("the zip's orvelle.exe is not the packaged one")
        readme = opened.read("README.txt")
        if not readme.startswith(("ORVELLE %s\r\n" % version).encode()):
            failures.append("the readme starts %r" % readme[:40])
        if readme.count(b"\n") != readme.count(b"\r\n") or readme.count(b"\n") < 5:
            failures.append("the readme's lines do not all end in CR LF")
        print("zip: orvelle.exe and README.txt (%d lines)" % readme.count(b"\n"))
for failure in failures:
    print("FAILED: " + failure)
sys.exit(1 if failures else 0)
PYTHON
