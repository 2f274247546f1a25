#!/bin/sh
# install_test.sh BUILD BINDIR DATADIR DOCDIR SOURCE - installs BUILD into a temporary prefix
# and checks what lands where (SOURCE's documentation included, with its links whole), that
# the installed program renders a frame with its own data (no --data, started from an
# unrelated folder), that it still does once the installed tree has moved, and that cpack
# makes a .deb naming what it depends on and holding the documentation.
set -eu
build=$1 bindir=$2 datadir=$3 docdir=$4 source=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/kv-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
for f in "$bindir/kordalvimmer" "$bindir/avfs" "$bindir/imgconv" \
         "$datadir/kordalvimmer/data.avfs" "$datadir/kordalvimmer/music.mp3" \
         "$docdir/README.md" "$docdir/LICENSE"; do
  [ -f "$work/prefix/$f" ] || fail "$f was not installed"
done
# The documentation: every page and picture of docs/ installed beside the front page as in
# the source tree, and every link of the installed pages leading to an installed file (a
# link into the source tree, which is not installed, fails here).
doc=$work/prefix/$docdir
for f in "$source"/docs/*.md "$source"/docs/*.png; do
  cmp -s "$f" "$doc/docs/${f##*/}" || fail "docs/${f##*/} was not installed"
done
for page in "$doc/README.md" "$doc"/docs/*.md; do
  for target in $(grep -o '](\([^)]*\))' "$page" | sed 's/^](//; s/)$//; s/#.*//'); do
    case "$target" in '' | *://* | mailto:*) continue ;; esac
    [ -e "$(dirname "$page")/$target" ] || fail "${page#"$doc"/} links to $target, which is not installed"
  done
done
for tool in kordalvimmer avfs; do
  "$work/prefix/$bindir/$tool" --version >/dev/null || fail "$tool --version failed"
done

# Renders one frame from the installed copy at PREFIX, started in an empty folder.
render() {
  mkdir -p "$work/elsewhere"
  rm -rf "$work/frames"
  (cd "$work/elsewhere" && "$1/$bindir/kordalvimmer" --render "$work/frames" --at 2.5) >"$work/render.log" 2>&1 \
    || { cat "$work/render.log" >&2; fail "the program installed in $1 did not render"; }
  [ -s "$work/frames/at_2.500.png" ] || fail "no frame from the program installed in $1"
}
render "$work/prefix"
mv "$work/prefix" "$work/moved"
render "$work/moved"

# With the data gone the installed program says where it looked, and opens nothing.
rm "$work/moved/$datadir/kordalvimmer/data.avfs"
status=0
(cd "$work/elsewhere" && "$work/moved/$bindir/kordalvimmer" --render "$work/frames" --at 2.5) >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 1 ] || fail "missing data: status $status, not 1"
grep -q "data.avfs not found or unreadable (looked in $work/moved/$bindir, $work/moved/$bindir/.*share/kordalvimmer, .)" "$work/err" \
  || fail "missing data: unexpected message: $(cat "$work/err")"
# The package: the same files, and the libraries they need named as dependencies.
if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
  cpack --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
  deb=$(ls "$work"/deb/kordalvimmer_*.deb) || fail "cpack made no .deb"
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in libsdl2 libmpg123 libglew zlib1g; do
    case "$depends" in *"$library"*) ;; *) fail "the .deb does not depend on $library: $depends" ;; esac
  done
  dpkg-deb -c "$deb" >"$work/contents"
  grep -q "/usr/share/kordalvimmer/data.avfs" "$work/contents" || fail "the .deb lacks data.avfs"
  for f in README.md $(cd "$source" && ls docs/*.md); do
    grep -q "/usr/$docdir/$f\$" "$work/contents" || fail "the .deb lacks $f"
  done
fi
echo "install_test: installed with its documentation, rendered, moved, rendered again, packaged"
