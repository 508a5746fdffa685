#!/bin/sh
# Installs the Debian packages that one part of the work needs, where they
# are missing:
#
#   setup/dependencies.sh GROUP...
#
#   build    the programs: make, make install
#   demo     build, and the encoder the demo re-saves a sheet with: make demo
#   test     build, and every test: make test
#   fuzz     build, and the fuzz targets with clang's libFuzzer: make fuzz
#   bench    build, and the benchmarks: make bench
#   package  build, and the Debian package: make package
#   ci       test, fuzz and package, and lintian for the package: .ci/run
#   all      everything above
#
# Each package is looked for by a file or a command it brings, so a run that
# finds everything takes no time and needs no network. As root, the missing
# packages are installed with apt-get; otherwise the script prints the
# apt-get command that installs them and fails. The browser checks' node
# modules (tests/browser, puppeteer-core as its lock file pins it) are
# installed the same way after the packages, with npm ci.
set -eu

# Where the browser checks and their node modules live; a test of this
# script points it elsewhere.
browser=${TILES_BROWSER_DIR:-$(cd "$(dirname "$0")/.." && pwd)/tests/browser}

usage="usage: setup/dependencies.sh build|demo|test|fuzz|bench|package|ci|all ..."

missing=
modules_missing=
add() {
    case " $missing " in
    *" $1 "*) ;;
    *) missing=${missing:+$missing }$1 ;;
    esac
}
# need PACKAGE CHECK...: PACKAGE is missing unless CHECK succeeds.
need() {
    package=$1
    shift
    "$@" || add "$package"
}
have() { command -v "$1" >/dev/null 2>&1; }
# any PATH...: one of the paths exists (a glob that matches nothing stays
# as written, a path that does not exist).
any() {
    for path in "$@"; do
        [ -e "$path" ] && return 0
    done
    return 1
}

build() {
    need make have make
    need cmake have cmake
    need g++ have g++
    # libspng for reading PNG, zlib for writing it, and giflib for writing
    # GIF, found through pkg-config or CMake.
    need pkg-config have pkg-config
    need libspng-dev any /usr/include/spng.h
    need zlib1g-dev any /usr/include/zlib.h
    need libgif-dev any /usr/include/gif_lib.h
}

tests() {
    build
    # Where only googletest, its sources, is there, the tests build it.
    need libgtest-dev any /usr/include/gtest/gtest.h /usr/src/googletest/googletest/CMakeLists.txt
    # The encoders and decoders that the interop tests hold the tools to,
    # and the PNG checkers.
    need netpbm have pamtogif
    need python3-pil any /usr/lib/python3/dist-packages/PIL/__init__.py
    # ImageMagick's own program: a stand-in called convert may come first
    # on PATH.
    need imagemagick any /usr/bin/convert-im6.q16 /usr/bin/magick
    need gifsicle have gifsicle
    need giflib-tools have giftext
    need pngcheck have pngcheck
    need optipng have optipng
    # Tiled's own renderer of maps, which the tileset's test draws with.
    need tiled have tmxrasterizer
    # tilediff's tests run it from git, as diff driver and difftool.
    need git have git
    # The manual pages' checks, and man finding the installed pages.
    need groff-base have groff
    need man-db have man
    # The pages in a real browser: Debian's chromium, driven from node by
    # puppeteer-core, which never downloads a browser of its own.
    need chromium any /usr/bin/chromium
    need nodejs have node
    need npm have npm
    any "$browser/node_modules/puppeteer-core/package.json" || modules_missing=yes
}

demo() {
    build
    # The outside encoder of the edit loop: pnmtopng saves a sheet with its
    # palette in an order of its own, as an editor does.
    need netpbm have pnmtopng
}

fuzz() {
    build
    need clang have clang++
    need libclang-rt-dev any \
        /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a \
        /usr/lib/llvm-*/lib/clang/*/lib/*-linux-gnu/libclang_rt.fuzzer.a
}

bench() {
    build
    need netpbm have pamtogif
    need hyperfine have hyperfine
    # The instruction count of each command, which the load does not move.
    need valgrind have valgrind
    # GNU time, for the peak memory of each run.
    need time any /usr/bin/time
    need python3 any /usr/bin/python3
    need libbenchmark-dev any /usr/include/benchmark/benchmark.h
    # The peers of sheetcut beside giftopnm: giflib's gif2rgb, and
    # stb_image, which bench/stbgif.c decodes with.
    need giflib-tools have gif2rgb
    need libstb-dev any /usr/include/stb/stb_image.h
}

package() {
    build
    need dpkg have dpkg-deb
    # CPack works out the package's Depends with dpkg-shlibdeps, and picks
    # the programs to give it with file.
    need dpkg-dev have dpkg-shlibdeps
    need file have file
}

check() {
    case $1 in
    build) build ;;
    demo) demo ;;
    test) tests ;;
    fuzz) fuzz ;;
    bench) bench ;;
    package) package ;;
    ci)
        tests
        fuzz
        package
        need lintian have lintian
        ;;
    all)
        check ci
        bench
        ;;
    *)
        echo "$usage" >&2
        exit 2
        ;;
    esac
}

[ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }
groups="$*"
for group in "$@"; do
    check "$group"
done
[ -n "$missing$modules_missing" ] || exit 0

npm_ci="npm ci --prefix '$browser' --no-audit --no-fund"
if [ "$(id -u)" -ne 0 ] || { [ -n "$missing" ] && ! have apt-get; }; then
    {
        if [ -n "$missing" ]; then
            echo "setup: '$groups' needs Debian packages that are missing: $missing"
            echo "setup: install them, then run the same command again:"
            echo "    sudo apt-get install --no-install-recommends $missing"
        fi
        if [ -n "$modules_missing" ]; then
            echo "setup: '$groups' needs the node modules of the browser checks; install them with:"
            echo "    $npm_ci"
        fi
    } >&2
    exit 1
fi

if [ -n "$missing" ]; then
    echo "setup: installing for '$groups': $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # The names are words of their own.
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
if [ -n "$modules_missing" ]; then
    echo "setup: installing the node modules of the browser checks: $npm_ci"
    npm ci --prefix "$browser" --no-audit --no-fund >/dev/null
fi

# A package that installed but left its file or command missing would be
# installed again on every run: say so now instead.
installed=$missing${modules_missing:+ (and the node modules)}
missing=
modules_missing=
for group in "$@"; do
    check "$group"
done
if [ -n "$missing$modules_missing" ]; then
    echo "setup: installed $installed, but still missing: $missing${modules_missing:+ the node modules of $browser}" >&2
    exit 1
fi
