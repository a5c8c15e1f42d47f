#!/usr/bin/env bash
# Installs into a scratch prefix and validates what a desktop expects to find there.
set -euo pipefail
build=$1 id=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
for f in "$prefix/bin/tabulon-samples" "$share/applications/$id.desktop" "$share/metainfo/$id.metainfo.xml" \
         "$share/icons/hicolor/scalable/apps/$id.svg" "$share/icons/hicolor/48x48/apps/$id.png" \
         "$share/doc/tabulon-samples/form-files.md"; do
  [ -e "$f" ] || { echo "not installed: ${f#$prefix/}"; exit 1; }
done
# The tone player module, where the program looks for it.
ls "$prefix"/lib*/tabulon-samples/libtabulon_tones.so >/dev/null 2>&1 || { echo "not installed: the tone module"; exit 1; }
desktop-file-validate "$share/applications/$id.desktop"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml"
# The 48 px icon really is 48 px.
size=$(od -An -tu1 -j16 -N8 "$share/icons/hicolor/48x48/apps/$id.png" | awk '{print $3*256+$4 "x" $7*256+$8}')
[ "$size" = "48x48" ] || { echo "the 48 px icon is $size"; exit 1; }
"$prefix/bin/tabulon-samples" --version | grep -q '^tabulon-samples '
echo "installed files are valid"
