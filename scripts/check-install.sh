#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed program from there while the
# build tree is out of reach; validates the desktop entry and the AppStream file, and builds the
# .deb and has lintian check it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
work=$(mktemp -d)
build_away="$BUILD_DIR.away-$$"
restore() {
  [ -d "$build_away" ] && mv "$build_away" "$BUILD_DIR"
  rm -rf "$work"
}
trap restore EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

# DESTDIR is honoured: nothing goes to the prefix itself.
prefix=/opt/velmora-check
DESTDIR="$work/stage" cmake --install "$BUILD_DIR" --prefix "$prefix" >/dev/null
[ ! -e "$prefix" ] || fail "the install wrote into $prefix itself"
root="$work/stage$prefix"
for f in bin/velmora share/velmora/lens.xml share/velmora/VTload.js \
         share/applications/example.velmora.Velmora.desktop \
         share/metainfo/example.velmora.Velmora.metainfo.xml \
         share/icons/hicolor/48x48/apps/velmora.png share/icons/hicolor/scalable/apps/velmora.svg \
         share/man/man1/velmora.1.gz share/doc/velmora/copyright share/doc/velmora/LICENSE \
         bin/velmora-stitch share/man/man1/velmora-stitch.1.gz \
         share/bash-completion/completions/velmora-stitch; do
  [ -e "$root/$f" ] || fail "missing from the install: $f"
done

desktop-file-validate "$root/share/applications/example.velmora.Velmora.desktop"
appstreamcli validate --no-net --explain "$root/share/metainfo/example.velmora.Velmora.metainfo.xml"
if command -v man >/dev/null; then
  man -l "$root/share/man/man1/velmora.1.gz" >/dev/null 2>"$work/man.err" || fail "man page: $(cat "$work/man.err")"
fi

if command -v lintian >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
  (cd "$BUILD_DIR" && cpack -G DEB -B "$work/deb" >/dev/null)
  deb=$(ls "$work"/deb/velmora_*.deb)
  dpkg-deb -f "$deb" Depends
  # Errors fail the check; warnings are shown.
  lintian --fail-on error "$deb"
fi

# The installed program runs with the build tree gone.
mv "$BUILD_DIR" "$build_away"
velmora="$root/bin/velmora"
[ "$("$velmora" --version)" = "$(sed -n 's/^project(velmora VERSION \([0-9.]*\).*/velmora \1/p' CMakeLists.txt)" ] \
  || fail "velmora --version says '$("$velmora" --version)'"
"$velmora" --help | grep -q '^Usage: velmora' || fail "velmora --help"
set +e
"$velmora" --no-such-option 2>/dev/null
code=$?
set -e
[ "$code" = 2 ] || fail "an unknown option ends with $code, not 2"
"$root/bin/velmora-stitch" --help >/dev/null || fail "velmora-stitch --help"
"$root/bin/velmora-stitch" --version | grep -q MIT || fail "velmora-stitch --version names no licence"
# The installed completion offers the lens kinds after --lens.
lenses=$(bash -c 'source "$1"; COMP_WORDS=(velmora-stitch --lens f); COMP_CWORD=2; _velmora_stitch
                  echo "${COMPREPLY[*]}"' _ "$root/share/bash-completion/completions/velmora-stitch")
[ "$lenses" = fullframe ] || fail "the bash completion offers '$lenses' after --lens f"

# Started with photos as "open with" starts it: still up after a while, the photos loaded and
# their camera looked up in the installed lens database.
home="$work/home"
mkdir -p "$home"
photos="$PWD/../shared/data/photos/pairs"
set +e
VELMORA_HOME="$home" timeout 20 xvfb-run -a "$velmora" "$photos/roofs1.jpg" "$photos/roofs2.jpg" \
  >"$work/run.out" 2>&1
code=$?
set -e
[ "$code" = 124 ] || fail "the installed program ended by itself ($code): $(cat "$work/run.out")"
grep -q "Images Load over" "$home/app.log" || fail "the photos were not loaded: $(cat "$home/app.log")"
! grep "lens database" "$home/app.log" || fail "the installed lens database was not found"
echo "check-install: the installed program runs from $prefix without the build tree"
