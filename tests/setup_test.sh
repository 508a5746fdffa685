#!/bin/sh
# Checks setup/dependencies.sh without installing anything: it runs with a
# PATH of links to every command here but a few, so that their packages
# are missing, and with stand-ins for id (root or not), apt-get (which
# logs what it is asked and, when told, brings the commands back) and npm
# (which logs, and when told makes the browser checks' node modules in a
# folder of this test's own).
#
#   setup_test.sh SOURCE_DIR
set -eu
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# run UID HIDDEN GROUP...: the script under a PATH without the commands
# HIDDEN, as user UID; its status in $status, its output in $out.
run() {
    uid=$1
    hidden=$2
    shift 2
    bin=$work/bin
    rm -rf "$bin" "$work/apt.log" "$work/npm.log"
    mkdir "$bin"
    old_ifs=$IFS
    IFS=:
    for dir in $PATH; do
        if [ -d "$dir" ]; then
            # A command found twice keeps its first place: ln refuses the rest.
            ln -s "$dir"/* "$bin"/ 2>/dev/null || true
        fi
    done
    IFS=$old_ifs
    for command in $hidden; do
        rm -f "$bin/$command"
    done
    rm -f "$bin/id" "$bin/apt-get" "$bin/npm"
    printf '#!/bin/sh\necho %s\n' "$uid" >"$bin/id"
    cat >"$bin/apt-get" <<'SHIM'
#!/bin/sh
echo "apt-get $*" >>"$SHIM_LOG"
[ "$1" = install ] && [ "$SHIM_BRINGS_BACK" = yes ] || exit 0
for word in "$@"; do
    case $word in
    install | -*) ;;
    *) printf '#!/bin/sh\n' >"$SHIM_BIN/$word" && chmod +x "$SHIM_BIN/$word" ;;
    esac
done
SHIM
    cat >"$bin/npm" <<'SHIM'
#!/bin/sh
echo "npm $*" >>"$SHIM_NPM_LOG"
[ "$SHIM_BRINGS_BACK" = yes ] || exit 0
mkdir -p "$TILES_BROWSER_DIR/node_modules/puppeteer-core" &&
    echo '{}' >"$TILES_BROWSER_DIR/node_modules/puppeteer-core/package.json"
SHIM
    chmod +x "$bin/id" "$bin/apt-get" "$bin/npm"
    status=0
    out=$(SHIM_LOG=$work/apt.log SHIM_NPM_LOG=$work/npm.log SHIM_BIN=$bin PATH=$bin \
        TILES_BROWSER_DIR=$work/browser sh "$src/setup/dependencies.sh" "$@" 2>&1) ||
        status=$?
}

# The node modules, as npm ci leaves them, or not.
modules() {
    rm -rf "$work/browser"
    if [ "$1" = present ]; then
        mkdir -p "$work/browser/node_modules/puppeteer-core"
        echo '{}' >"$work/browser/node_modules/puppeteer-core/package.json"
    fi
}
modules present

# Everything the test group needs must be here to begin with, or what
# follows cannot tell the script's doing from the machine's.
run 1000 "" test
if [ "$status" -ne 0 ]; then
    echo "SKIP: this machine lacks packages of the test group:"
    echo "$out"
    exit 77
fi
[ -z "$out" ] || fail "with nothing missing the script printed: $out"

# Not root: the one apt-get command, naming each missing package once even
# where two groups need it, and failure.
run 1000 "pkg-config gifsicle pngcheck" build test
[ "$status" -eq 1 ] || fail "not root, packages missing: status $status, expected 1"
case $out in
*"
    sudo apt-get install --no-install-recommends pkg-config gifsicle pngcheck"*) ;;
*) fail "not root, packages missing: no apt-get command for exactly them in: $out" ;;
esac
[ ! -e "$work/apt.log" ] || fail "not root, the script ran apt-get: $(cat "$work/apt.log")"

# Root: apt-get installs exactly the missing packages, after an update.
SHIM_BRINGS_BACK=yes
export SHIM_BRINGS_BACK
run 0 "gifsicle pngcheck" test
[ "$status" -eq 0 ] || fail "root, the install succeeding: status $status: $out"
expected='apt-get update -qq
apt-get install -y -qq --no-install-recommends gifsicle pngcheck'
[ "$(cat "$work/apt.log")" = "$expected" ] ||
    fail "root: apt-get was asked '$(cat "$work/apt.log")', expected '$expected'"

# Root, but the packages leave the commands missing: a failure that says so,
# rather than a success that installs them again on every run.
SHIM_BRINGS_BACK=no
run 0 "gifsicle" test
[ "$status" -eq 1 ] || fail "root, the command still missing after the install: status $status"
case $out in
*"still missing: gifsicle"*) ;;
*) fail "root, the command still missing after the install: $out" ;;
esac

# The browser checks' node modules missing: not root, the npm ci command
# and failure; root, npm ci after the packages, in the browser checks'
# folder; a build alone never needs them.
modules missing
SHIM_BRINGS_BACK=yes
run 1000 "" test
[ "$status" -eq 1 ] || fail "not root, node modules missing: status $status, expected 1"
case $out in
*"
    npm ci --prefix '$work/browser' --no-audit --no-fund"*) ;;
*) fail "not root, node modules missing: no npm ci command in: $out" ;;
esac
[ ! -e "$work/npm.log" ] || fail "not root, the script ran npm: $(cat "$work/npm.log")"
run 0 "gifsicle" test
[ "$status" -eq 0 ] || fail "root, node modules and a package missing: status $status: $out"
[ "$(cat "$work/apt.log")" = 'apt-get update -qq
apt-get install -y -qq --no-install-recommends gifsicle' ] ||
    fail "root, node modules and a package missing: apt-get was asked '$(cat "$work/apt.log")'"
[ "$(cat "$work/npm.log")" = "npm ci --prefix $work/browser --no-audit --no-fund" ] ||
    fail "root, node modules missing: npm was asked '$(cat "$work/npm.log" 2>/dev/null)'"
modules missing
run 1000 "" build
[ "$status" -eq 0 ] && [ -z "$out" ] || fail "build, node modules missing: status $status: $out"
modules present

# An unknown group is a usage error, whatever is installed.
run 1000 "" tset
[ "$status" -eq 2 ] || fail "unknown group: status $status, expected 2"
echo "ok: setup/dependencies.sh installs, or names, exactly what is missing"
