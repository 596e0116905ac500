#!/usr/bin/env bash
# Checks what a user installs: `cmake --install` into a temporary prefix and
# the Debian package from `cpack -G DEB` must hold the stripped program, the
# compressed manual page, the copyright file and every file of examples/;
# the package also its changelog, with lintian finding no error in it; and
# the installed program must replay each installed example session byte for
# byte; where the build made the Python module, it must be installed and
# run a scan from there.
#
#   scripts/package_check.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/deps.sh lintian dpkg-dev
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "package check: $*" >&2; failures=$((failures + 1)); }

doc=share/doc/mirdal
mapfile -t examples < <(find examples -type f | sort)
# The files every installation holds, relative to its prefix.
expected=(bin/mirdal share/man/man1/mirdal.1.gz "$doc/copyright" "${examples[@]/#/$doc/}")

# check_tree ROOT: the expected files, a stripped program, a manual page that
# unpacks to mirdal.1 and examples equal to those of the source.
check_tree() {
    local root=$1 f sections
    for f in "${expected[@]}"; do
        [ -f "$root/$f" ] || fail "$root: $f is missing"
    done
    sections=$(readelf --section-headers --wide "$root/bin/mirdal")
    if grep -qE '\.symtab|\.debug_' <<<"$sections"; then
        fail "$root/bin/mirdal is not stripped"
    fi
    gzip -dc "$root/share/man/man1/mirdal.1.gz" | cmp -s - mirdal.1 || fail "$root: mirdal.1.gz is not mirdal.1"
    for f in "${examples[@]}"; do
        cmp -s "$f" "$root/$doc/$f" || fail "$root: $doc/$f differs from $f"
    done
    # The Python module, where the build made one: importable from where it
    # was installed, and running a command there.
    if [ -d build/python/mirdal ] || [ -d "$build/python/mirdal" ]; then
        local packages
        packages=$(find "$root/lib" -path '*-packages/mirdal/__init__.py' -printf '%h\n' 2>/dev/null | head -n 1)
        if [ -z "$packages" ]; then
            fail "$root: the Python module is missing"
        elif ! (example=$PWD/examples/demo_fet.s2p && cd "$work" && PYTHONPATH=$(dirname "$packages") /usr/bin/python3 \
                -c 'import mirdal, sys; assert len(mirdal.scan(sys.argv[1])) == 33' "$example" 2>/dev/null); then
            fail "$root: the installed Python module does not run"
        fi
    fi
}

# replay ROOT: each installed NAME.in, typed into the installed program in a
# fresh directory, gives the installed NAME.console and NAME.prn exactly.
replay() {
    local root=$1 in name run replayed=0
    for in in "$root/$doc"/examples/*.in; do
        name=${in%.in}
        [ -f "$name.console" ] && [ -f "$name.prn" ] || continue
        run=$(mktemp -d "$work/replay.XXXXXX")
        (cd "$run" && timeout 60 "$root/bin/mirdal" < "$in" > console) || fail "replay of $in: exit status $?"
        cmp -s "$run/console" "$name.console" || fail "replay of $in: console differs from $name.console"
        cmp -s "$run/PRN" "$name.prn" || fail "replay of $in: PRN differs from $name.prn"
        replayed=$((replayed + 1))
    done
    [ "$replayed" -gt 0 ] || fail "$root: no example replayed"
}

# 1. cmake --install into a temporary prefix.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
check_tree "$prefix"
replay "$prefix"

# 2. The Debian package.
rm -f "$build"/mirdal_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/mirdal_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { fail "cpack made no mirdal_*.deb"; exit 1; }
dpkg-deb -c "$deb" | awk '{ print $6 }' > "$work/contents"
for f in "${expected[@]}" "$doc/changelog.Debian.gz" share/lintian/overrides/mirdal; do
    grep -qxF "./usr/$f" "$work/contents" || fail "$deb lacks /usr/$f"
done
unpacked=$work/deb
dpkg-deb -x "$deb" "$unpacked"
check_tree "$unpacked/usr"
changelog_version=$(gzip -dc "$unpacked/usr/$doc/changelog.Debian.gz" | dpkg-parsechangelog -l - -S Version)
package_version=$(dpkg-deb -f "$deb" Version)
[ "$changelog_version" = "$package_version" ] ||
    fail "debian/changelog is at $changelog_version, the package at $package_version: add a changelog entry"
lintian --fail-on error "$deb" || fail "lintian reports errors in $deb"

if [ "$failures" -gt 0 ]; then
    echo "package check: $failures failed" >&2
    exit 1
fi
echo "package check: $deb and the installed tree are complete; every installed example replays"
