#!/bin/sh
# Installs the build into a temporary DESTDIR with prefix /usr, as a
# package would, and checks the installed tree.
#
#   install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -eu
cmake=$1
build=$2
src=$3
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest "$cmake" --install "$build" --prefix /usr >/dev/null
sh "$src/tests/check_installed.sh" "$dest" "$src"
