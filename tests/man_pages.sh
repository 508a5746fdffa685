#!/bin/sh
# Checks the manual pages in docs/.
#
#   man_pages.sh render SOURCE_DIR    every page formats without a warning
#   man_pages.sh messages SOURCE_DIR  every message the programs can print
#                                     is listed in a page and in the
#                                     README's table
#
# The messages are those of the table in tilelib/core/messages.h, which
# names for each the pages that must list it. Their fixed parts (split at
# conversions such as %d and at \n, \t) must all appear there, and in the
# README; and no source may write a message out in place of its name.
set -eu
mode=$1
src=$2
docs=$src/docs
pages="$docs/sheetcut.1 $docs/sheetpaint.1 $docs/tilediff.1 $docs/tilemerge.1 $docs/tiletext.5"

fail=0

render() {
    if ! command -v groff >/dev/null; then
        echo "SKIP: groff is not installed (Debian package groff-base)"
        exit 77
    fi
    for page in $pages; do
        out=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
        if [ -n "$out" ]; then
            echo "FAIL: groff warns about $page:"
            echo "$out"
            fail=1
        fi
        # man(1) formats with its own settings and preprocessors; a page
        # must pass there too, as that is how users will read it.
        if command -v man >/dev/null; then
            out=$(LC_ALL=C MANWIDTH=80 man --warnings -P cat -l "$page" 2>&1 >/dev/null)
            if [ -n "$out" ]; then
                echo "FAIL: man warns about $page:"
                echo "$out"
                fail=1
            fi
        fi
    done
}

# The page as plain text on one line, blanks squeezed, so that a message
# that the formatter broke over two lines is still found.
flat_text() {
    groff -man -Tascii -P-cbu -rLL=500n -rHY=0 "$@" 2>/dev/null | tr -s ' \t\n' '   '
}

table=$src/tilelib/core/messages.h

# The messages of the table under the heading given ("" for all), one
# fixed part a line.
message_parts() {
    awk -v want="$1" '
        /^\/\/ In .*:$/ { heading = substr($0, 7, length($0) - 7); next }
        /^#define MSG_/ && (want == "" || heading == want) { print }
    ' "$table" |
        sed -E 's/^[^"]*"//; s/"[^"]*$//; s/" *"//g' |
        sed -E 's/%[-+ #0-9.*]*(hh|ll|[hlzjt])?[a-z]|\\[nt]/\n/g' |
        sed -E 's/^ +//; s/ +$//; s/  +/ /g' |
        grep -E '[^ ]{3}' | LC_ALL=C sort -u || true
}

# check_messages WHERE TEXT HEADING: the messages of the table under
# HEADING are all in TEXT, the formatted WHERE.
check_messages() {
    where=$1
    text=$2
    count=0
    parts=$(message_parts "$3")
    # Split the list at line ends only: parts have blanks of their own.
    set -f
    old_ifs=$IFS
    IFS='
'
    for part in $parts; do
        count=$((count + 1))
        case "$text" in
        *"$part"*) ;;
        *)
            echo "FAIL: \"$part\", part of a message, is not in $where"
            fail=1
            ;;
        esac
    done
    IFS=$old_ifs
    set +f
    if [ "$count" -eq 0 ]; then
        echo "FAIL: found no messages for $where in $table"
        fail=1
    fi
}

# A message written out where it is printed or returned, not named from
# the table, would escape the check.
check_in_table() {
    found=$(grep -nE '(fputs\("([^"\\]|\\.)*", stderr|fprintf\(stderr, "|(failure|vfailure|warnf?|format_message|say)\("|problem\([a-z0-9_ -]+, "|usage_message\[\] = ")' \
        "$src"/sheetcut/*.cpp "$src"/sheetpaint/*.cpp "$src"/tilediff/*.cpp "$src"/tilemerge/*.cpp \
        "$src"/tilelib/*/*.cpp "$src"/tilelib/codec/*/*.cpp || true)
    if [ -n "$found" ]; then
        echo "FAIL: messages written out in place, not named from $table:"
        echo "$found"
        fail=1
    fi
}

messages() {
    if ! command -v groff >/dev/null; then
        echo "SKIP: groff is not installed (Debian package groff-base)"
        exit 77
    fi
    headings=$(sed -n 's|^// In \(.*\):$|\1|p' "$table")
    set -f
    old_ifs=$IFS
    IFS='
'
    for heading in $headings; do
        IFS=$old_ifs
        case $heading in
        *" or "*)
            text=
            for page in $(echo "$heading" | sed 's/ or / /g'); do
                text="$text $(flat_text "$docs/$page")"
            done
            check_messages "docs/$(echo "$heading" | sed 's| or | or docs/|g')" "$text" "$heading"
            ;;
        *)
            for page in $(echo "$heading" | sed 's/ and / /g'); do
                check_messages "docs/$page" "$(flat_text "$docs/$page")" "$heading"
            done
            ;;
        esac
    done
    IFS=$old_ifs
    set +f
    check_messages "the README" "$(tr -d '`' <"$src/README.md" | tr -s ' \t\n' '   ')" ""
    check_in_table
}

case $mode in
render) render ;;
messages) messages ;;
*)
    echo "usage: man_pages.sh render|messages SOURCE_DIR" >&2
    exit 2
    ;;
esac
if [ "$fail" -ne 0 ]; then
    exit 1
fi
echo "ok"
