#!/usr/bin/env bash
# Builds the Debian package in a build directory of its own, unpacks it with
# dpkg -x into a scratch folder and assembles the PWM example with the
# unpacked zelkor: the run must end with exit code 0 and leave an S-record
# file. The package's control fields and its manual page are checked too.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZELKOR_PACKAGE_BUILD:-$root/build-package}"

fail() {
  echo "package test FAILED: $*" >&2
  exit 1
}

echo "== building the package in $build =="
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZELKOR_TESTS=OFF \
  -DZELKOR_SANITIZE=OFF -DZELKOR_FUZZ=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target zelkor >/dev/null
rm -f "$build"/zelkor_*.deb
(cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log"; fail "cpack failed"; }
debs=("$build"/zelkor_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no zelkor_*.deb"
deb="${debs[0]}"

[ "$(dpkg-deb -f "$deb" Package)" = zelkor ] || fail "package name is not zelkor"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "ZELKOR developers" ] || fail "wrong maintainer"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no description"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/root"
for file in usr/bin/zelkor usr/share/man/man1/zelkor.1 usr/share/doc/zelkor/language.md \
  usr/share/doc/zelkor/examples/PWM.ASC; do
  [ -f "$scratch/root/$file" ] || fail "$file is missing from the package"
done
if command -v groff >/dev/null; then
  warnings="$(groff -man -Tutf8 -ww -z "$scratch/root/usr/share/man/man1/zelkor.1" 2>&1)"
  [ -z "$warnings" ] || fail "the manual page does not render cleanly: $warnings"
fi

echo "== assembling PWM.ASC with the unpacked zelkor =="
mkdir "$scratch/work"
cp "$scratch/root/usr/share/doc/zelkor/examples/"* "$scratch/work/"
status=0
(cd "$scratch/work" && "$scratch/root/usr/bin/zelkor" PWM) || status=$?
[ "$status" -eq 0 ] || fail "zelkor PWM ended with exit code $status"
[ -s "$scratch/work/PWM.S19" ] || fail "no PWM.S19 was written"
echo "package test passed: $(basename "$deb")"
