#!/bin/sh
# Checks setup/dependencies.sh without installing anything: it runs with a
# PATH of links to every command here but a few, so that their packages
# are missing, and with stand-ins for id (root or not) and apt-get (which
# logs what it is asked and, when told, brings the commands back).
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
    rm -rf "$bin" "$work/apt.log"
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
    rm -f "$bin/id" "$bin/apt-get"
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
    chmod +x "$bin/id" "$bin/apt-get"
    status=0
    out=$(SHIM_LOG=$work/apt.log SHIM_BIN=$bin PATH=$bin sh "$src/setup/dependencies.sh" "$@" 2>&1) ||
        status=$?
}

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

# An unknown group is a usage error, whatever is installed.
run 1000 "" tset
[ "$status" -eq 2 ] || fail "unknown group: status $status, expected 2"
echo "ok: setup/dependencies.sh installs, or names, exactly what is missing"
