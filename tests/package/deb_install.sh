#!/usr/bin/env bash
# deb_install.sh BUILD_DIR VERSION DESKTOP_TEST: the Debian package installed
# as a user installs it (`apt-get install ./orvelle_….deb`, as root), used,
# and purged again:
#  - /usr/bin/orvelle --version names VERSION, and its manual page is found;
#  - /usr/bin/orvelle on a private X server shows the star (DESKTOP_TEST,
#    the desktop tests' first start);
#  - `apt-get purge orvelle` leaves no file of it behind.
# Whatever happens, the machine is left as it was found: the package goes
# again on every way out, and the test touches nothing when the package or
# any of its files is already there, or when installing it would bring in
# other packages. Runs of this test on one machine take turns (a lock).
set -euo pipefail
build_dir=$1
version=$2
desktop_test=$3
skip() {
    echo "SKIPPED: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for command in apt-get dpkg dpkg-deb flock python3 Xvfb xdotool xclip import convert xprop man; do
    command -v "$command" >/dev/null || skip "'$command' not found"
done
shopt -s nullglob
packages=("$build_dir"/orvelle_*.deb)
[ ${#packages[@]} -eq 1 ] || skip "no package in $build_dir (its build failed)"

exec 9>/run/lock/orvelle-package-test.lock
flock --timeout 240 9 || { echo "FAILED: another run of this test held the lock for 4 minutes"; exit 1; }

apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 -q "$@"
}
installed() {
    local status
    status=$(dpkg-query -W -f='${db:Status-Status}' orvelle 2>/dev/null || true)
    [ -n "$status" ] && [ "$status" != "not-installed" ]
}
mark=/var/tmp/orvelle-package-test.installed
work=$(mktemp -d "${TMPDIR:-/tmp}/orvelle-deb.XXXXXX")
# On every way out: the package goes again if this test put it there.
restore() {
    local status=$?
    if [ -e "$mark" ] && installed; then
        apt_get purge -y orvelle >/dev/null 2>&1 || dpkg --purge orvelle >/dev/null 2>&1 || true
    fi
    installed || rm -f "$mark"
    rm -rf "$work"
    exit "$status"
}
trap restore EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# apt reads a local package as its own unprivileged user: a copy it can read.
chmod 755 "$work"
package=$work/$(basename "${packages[0]}")
cp "${packages[0]}" "$package"
chmod 644 "$package"

# A run that was killed outright (no trap runs then) left its mark: that
# package is the test's own, and goes first.
if [ -e "$mark" ]; then
    installed && { apt_get purge -y orvelle >/dev/null 2>&1 || dpkg --purge orvelle >/dev/null; }
    rm -f "$mark"
fi
installed && skip "orvelle is installed on this machine; the test leaves it alone"

# Every path the package holds, and whether it was there before.
mapfile -t paths < <(dpkg-deb --fsys-tarfile "$package" | tar -t | sed 's|^\./|/|; s|/$||' |
    grep -v '^$')
declare -A before
for path in "${paths[@]}"; do
    if [ -e "$path" ] || [ -L "$path" ]; then
        [ -d "$path" ] || skip "$path is already on this machine; the test leaves it alone"
        before[$path]=1
    fi
done

# Only this package: anything else it would bring in could not be put back.
others=$(apt_get -s install --no-install-recommends "$package" | sed -n 's/^Inst \([^ ]*\).*/\1/p' |
    grep -vx orvelle || true)
[ -z "$others" ] || skip "installing the package would also install: $(echo $others)"


fail() {
    echo "FAILED: $*"
    exit 1
}

started=$SECONDS
touch "$mark"
apt_get install -y --no-install-recommends "$package" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "apt-get install failed"; }
echo "installed $(basename "$package") in $((SECONDS - started)) s"
[ -x /usr/bin/orvelle ] || fail "no /usr/bin/orvelle after the install"
answer=$(/usr/bin/orvelle --version)
[ "$answer" = "orvelle $version" ] || fail "/usr/bin/orvelle --version says '$answer'"
echo "/usr/bin/orvelle --version: $answer"
page=$(man -w orvelle 2>/dev/null || true)
[ "$page" = /usr/share/man/man6/orvelle.6.gz ] || fail "man -w orvelle finds '$page'"

python3 "$desktop_test" /usr/bin/orvelle first_start || fail "/usr/bin/orvelle did not show the star"
echo "/usr/bin/orvelle shows the star"

started=$SECONDS
apt_get purge -y orvelle >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "apt-get purge failed"; }
echo "purged in $((SECONDS - started)) s"
installed && fail "dpkg still knows orvelle after the purge"
left=()
for path in "${paths[@]}"; do
    if [ -e "$path" ] || [ -L "$path" ]; then
        [ -n "${before[$path]:-}" ] || left+=("$path")
    fi
done
[ ${#left[@]} -eq 0 ] || fail "left behind after the purge: ${left[*]}"
echo "nothing of the package is left (${#paths[@]} paths checked)"
