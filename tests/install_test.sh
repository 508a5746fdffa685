#!/bin/sh
# Installs the build into a temporary DESTDIR with prefix /usr, as a
# package would, and checks the installed tree; then once more stripped,
# as `make install-strip` does.
#
#   install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -eu
cmake=$1
build=$2
src=$3
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest/plain "$cmake" --install "$build" --prefix /usr >/dev/null
sh "$src/tests/check_installed.sh" "$dest/plain" "$src"
DESTDIR=$dest/stripped "$cmake" --install "$build" --prefix /usr --strip >/dev/null
sh "$src/tests/check_installed.sh" "$dest/stripped" "$src" stripped
