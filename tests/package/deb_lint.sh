#!/usr/bin/env bash
# deb_lint.sh BUILD_DIR VERSION: the Debian package checked by the desktop's
# and Debian's own tools, and for the one version everywhere:
#  - lintian: no error and no warning (a warning that has to stay would get
#    a lintian override in the package, usr/share/lintian/overrides/orvelle,
#    with its reason above it);
#  - desktop-file-validate on the desktop entry, appstreamcli on the
#    AppStream file, man and groff on the manual page: not one complaint;
#  - the package, the AppStream release, the manual page, the changelog and
#    the program's --version all name VERSION.
set -euo pipefail
build_dir=$1
version=$2
for command in lintian desktop-file-validate appstreamcli man groff dpkg-deb setpriv; do
    command -v "$command" >/dev/null || {
        echo "SKIPPED: '$command' not found (Debian: apt-get install lintian desktop-file-utils appstream man-db groff-base)"
        exit 77
    }
done
shopt -s nullglob
packages=("$build_dir"/orvelle_*.deb)
[ ${#packages[@]} -eq 1 ] || { echo "SKIPPED: no package in $build_dir (its build failed)"; exit 77; }
package=${packages[0]}

work=$(mktemp -d "${TMPDIR:-/tmp}/orvelle-lint.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# lintian as a plain user (it warns about root), on a copy that user can read.
cp "$package" "$work/"
mkdir "$work/home"
chmod 755 "$work"
chmod 644 "$work/$(basename "$package")"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$work/home"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
echo "lintian $(lintian --print-version):"
if ! (cd "$work" && HOME=$work/home "${as_user[@]}" lintian --fail-on error,warning \
    --display-info --pedantic "$(basename "$package")"); then
    fail "lintian found errors or warnings"
fi

dpkg-deb -x "$package" "$work/root"
root=$work/root
output=$(desktop-file-validate "$root/usr/share/applications/orvelle.desktop" 2>&1) ||
    fail "desktop-file-validate failed"
[ -z "$output" ] || fail "desktop-file-validate: $output"

# The AppStream id stands under the reserved .example domain until the
# project has an address of its own, and the validator knows no such
# top-level domain: that one remark, and no other, is expected.
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
[ ${#metainfo[@]} -eq 1 ] || fail "expected one AppStream file, found ${#metainfo[@]}"
output=$(appstreamcli validate --no-net --pedantic "${metainfo[0]}" 2>&1) ||
    fail "appstreamcli validate failed: $output"
remarks=$(grep -E '^[EWIP]: ' <<<"$output" | grep -Ev '^I: [^ ]+ cid-maybe-not-rdns example\.' || true)
[ -z "$remarks" ] || fail "appstreamcli: $remarks"
echo "appstreamcli: $(tail -n1 <<<"$output")"

page=$root/usr/share/man/man6/orvelle.6.gz
output=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -E UTF-8 -l "$page" 2>&1 >/dev/null)
[ -z "$output" ] || fail "man -l: $output"
output=$(zcat "$page" | groff -ww -man -Tutf8 -z 2>&1)
[ -z "$output" ] || fail "groff -ww: $output"

# One version everywhere.
expect_version() {
    local what=$1 got=$2
    [ "$got" = "$version" ] && echo "$what: $got" || fail "$what says '$got', not '$version'"
}
expect_version "package" "$(dpkg-deb --field "$package" Version)"
expect_version "AppStream release" \
    "$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "${metainfo[0]}" | head -n1)"
expect_version "manual page" "$(zcat "$page" | sed -n 's/^\.TH .* "ORVELLE \([^"]*\)".*/\1/p')"
expect_version "changelog" \
    "$(zcat "$root/usr/share/doc/orvelle/changelog.gz" | sed -n '1s/^orvelle (\([^)]*\)).*/\1/p')"
expect_version "orvelle --version" "$("$root/usr/bin/orvelle" --version | sed -n 's/^orvelle //p')"

[ "$failures" -eq 0 ] || exit 1
echo "the package passes lintian, desktop-file-validate, appstreamcli and man"
