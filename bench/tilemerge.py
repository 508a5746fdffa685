#!/usr/bin/env python3
"""Times tilemerge on three 40,000-tile versions, beside tilediff on two.

    tilemerge.py BUILD_DIR

Run by bench/run.sh (`make bench`) after tilediff.py. The base is gen.py's
16-colour tile text file with every tile named "tile N"; ours and theirs
each make a few changes of their own to it (tiles redrawn, added, removed,
renamed, moved), and a second pair also redraws three tiles differently on
both sides, which the merge keeps as conflicts. Each merge is checked
against the file that the two sides' changes must give, built here; then
hyperfine times it (ours copied afresh before each run, as the merge
replaces it) beside `tilediff base.txt ours.txt`, and GNU time gives both
peak memories. Then the target at 200,000 tiles, on tmpfs (/dev/shm):
ours is the base with tile 1,000 redrawn and a tile inserted at 150,000,
theirs the base with tile 100,000 redrawn; the merge, checked, is timed
by hyperfine without a shell (20 runs) beside reading two of the files
(`sheetpaint out.ppm base.txt ours.txt`, tilediff's bar) and all three,
and must take at most the time of reading two and under 150 MiB. The
tables go to standard output and to BUILD_DIR/bench/tilemerge/results.txt.
"""
import json
import os
import re
import shlex
import shutil
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import tilediff as td  # noqa: E402  (gen.py's files, hyperfine and GNU time as tilediff.py has them)

TILES = td.TILES


def tile(block):
    """A block as (name, body): body from its "{" line on."""
    header, body = block.split(b"\n", 1)
    return re.match(rb"# tile \d+ \((.*)\)$", header).group(1), body


def text(head, tiles):
    return head + b"".join(b"# tile %d (%s)\n%s" % (n, name, body) for n, (name, body) in enumerate(tiles))


def redrawn(t, key):
    """The tile with its first pixel in colour `key` (not its own)."""
    name, body = t
    at = body.index(b"{\n  ") + 4
    if body[at:at + 1] == key:
        key = b"B" if key == b"A" else b"A"
    return name, body[:at] + key + body[at + 1:]


def extra(name):
    return name, td.EXTRA.split(b"\n", 1)[1]


def cases(base):
    """(label, ours, theirs, merged, conflicts) over the base's tiles."""
    n = len(base)
    at = td.spread(12, n)[::-1]  # twelve places far apart, lowest first
    ours = list(base)
    ours[at[0]] = redrawn(ours[at[0]], b"A")
    ours[at[1]] = redrawn(ours[at[1]], b"A")
    ours[at[2]] = (b"renamed on ours", ours[at[2]][1])
    theirs = list(base)
    theirs[at[4]] = redrawn(theirs[at[4]], b"C")
    theirs[at[5]] = redrawn(theirs[at[5]], b"C")
    theirs[at[6]] = (b"renamed on theirs", theirs[at[6]][1])
    merged = list(base)
    for i in (0, 1, 2):
        merged[at[i]] = ours[at[i]]
    for i in (4, 5, 6):
        merged[at[i]] = theirs[at[i]]
    # Removals, additions and a move, highest place first so that the
    # places below stay put: theirs moves the tile at at[11] to before
    # at[9], removes at[8]; ours adds before at[7], removes at[3].
    moved = theirs.pop(at[11])
    merged.pop(at[11])
    theirs.insert(at[9], moved)
    merged.insert(at[9], moved)
    del theirs[at[8]], merged[at[8]]
    ours.insert(at[7], extra(b"added on ours"))
    merged.insert(at[7], extra(b"added on ours"))
    del ours[at[3]], merged[at[3]]
    clean = ("a few changes on each side", ours, theirs, merged, 0)

    # The same, and three tiles redrawn differently on both sides: each
    # kept as both versions, marked.
    # Below at[0] nothing was added, removed or moved: k is the same place
    # in every version.
    ours2, theirs2, merged2 = list(ours), list(theirs), list(merged)
    for k in (at[0] // 4, at[0] // 2, 3 * at[0] // 4):
        ours2[k], theirs2[k] = redrawn(ours2[k], b"D"), redrawn(theirs2[k], b"E")
    for k in (3 * at[0] // 4, at[0] // 2, at[0] // 4):
        name = base[k][0]
        merged2[k:k + 1] = [(name + b" [conflict: ours]", ours2[k][1]), (name + b" [conflict: theirs]", theirs2[k][1])]
    conflicts = ("the same, and 3 tiles redrawn differently on both", ours2, theirs2, merged2, 3)
    return [clean, conflicts]


def timed(commands, d, rounds=6, runs=5):
    """Median elapsed and mean CPU (user and system) seconds of each
    command, over `rounds` hyperfine runs of both side by side, so that what
    else the machine does falls on both alike. The merge aligns ours on a
    thread of its own while theirs is read, which its elapsed time hides
    and its CPU time shows."""
    times = [[] for _ in commands]
    cpu = [[] for _ in commands]
    json_path = os.path.join(d, "hyperfine.json")
    for r in range(rounds):
        # Without a shell, which would cost a third of tilediff's time;
        # hyperfine drops the output itself.
        td.run(["hyperfine", "-N", "--ignore-failure", "--warmup", "1" if r == 0 else "0", "--runs", str(runs),
                "--prepare", "cp ours.orig ours.txt", "--export-json", json_path, "--style", "none"] + commands,
               cwd=d)
        with open(json_path) as f:
            for i, result in enumerate(json.load(f)["results"]):
                times[i].extend(result["times"])
                cpu[i].append(result["user"] + result["system"])
    medians = [statistics.median(t) for t in times]
    means = [statistics.mean(c) for c in cpu]
    return medians[0], medians[1], means[0], means[1]


def large(build, top):
    """The target: three versions of 200,000 tiles, against reading them."""
    tilemerge = os.path.abspath(os.path.join(build, "tilemerge"))
    sheetpaint = os.path.abspath(os.path.join(build, "sheetpaint"))
    head, blocks = td.source(top, td.LARGE)
    base = [tile(b) for b in blocks]
    ours = list(base)
    ours[1000] = redrawn(ours[1000], b"A")
    ours.insert(150000, extra(b"new"))
    theirs = list(base)
    theirs[100000] = redrawn(theirs[100000], b"C")
    merged = list(ours)
    merged[100000] = theirs[100000]
    d = td.tmpfs(top, "merge-large")
    for name, tiles in (("base.txt", base), ("ours.orig", ours), ("theirs.txt", theirs)):
        with open(os.path.join(d, name), "wb") as f:
            f.write(text(head, tiles))
    shutil.copy(os.path.join(d, "ours.orig"), os.path.join(d, "ours.txt"))
    td.run([tilemerge, "base.txt", "ours.txt", "theirs.txt"], cwd=d)
    with open(os.path.join(d, "ours.txt"), "rb") as f:
        if f.read() != text(head, merged):
            sys.exit("tilemerge on %d tiles: not the expected merge" % td.LARGE)
    merge = "%s base.txt ours.txt theirs.txt" % tilemerge
    two = "%s -w 80 out.ppm base.txt ours.orig" % sheetpaint
    three = "%s -w 80 out.ppm base.txt ours.orig theirs.txt" % sheetpaint
    json_path = os.path.join(d, "hyperfine.json")
    td.run(["hyperfine", "-N", "--warmup", "2", "--runs", "20", "--prepare", "cp ours.orig ours.txt",
            "--export-json", json_path, "--style", "none", merge, two, three], cwd=d)
    with open(json_path) as f:
        merge_t, two_t, three_t = [r["median"] for r in json.load(f)["results"]]
    kib = td.peak_kib("cp ours.orig ours.txt && %s" % merge, d)
    os.remove(os.path.join(d, "out.ppm"))
    held = merge_t <= two_t and kib < td.MOST_MIB * 1024
    return ("The target, tilemerge on three versions of %d tiles at most the time of reading two"
            " (`sheetpaint -w 80 out.ppm base.txt ours.txt`) and under %d MiB: %s\n"
            "| tilemerge | reading two | ratio | reading three | ratio | tilemerge peak RSS |\n"
            "|---:|---:|---:|---:|---:|---:|\n"
            "| %.0f ms | %.0f ms | %.2f | %.0f ms | %.2f | %.1f MiB |\n" % (
                td.LARGE, td.MOST_MIB, "holds" if held else "FAILS", merge_t * 1000, two_t * 1000,
                merge_t / two_t, three_t * 1000, merge_t / three_t, kib / 1024))


def main():
    build = sys.argv[1]
    tilemerge = os.path.abspath(os.path.join(build, "tilemerge"))
    tilediff = os.path.abspath(os.path.join(build, "tilediff"))
    top = os.path.abspath(os.path.join(build, "bench", "tilemerge"))
    os.makedirs(top, exist_ok=True)
    head, blocks = td.source(os.path.join(build, "bench", "tilediff"), TILES)
    base = [(b"tile %d" % n, tile(b)[1]) for n, b in enumerate(blocks)]

    results = []
    for i, (label, ours, theirs, merged, conflicts) in enumerate(cases(base)):
        d = os.path.join(top, "case%d" % i)
        os.makedirs(d, exist_ok=True)
        for name, tiles in (("base.txt", base), ("ours.orig", ours), ("theirs.txt", theirs)):
            with open(os.path.join(d, name), "wb") as f:
                f.write(text(head, tiles))
        shutil.copy(os.path.join(d, "ours.orig"), os.path.join(d, "ours.txt"))
        r = td.run([tilemerge, "base.txt", "ours.txt", "theirs.txt"], ok=(0, 1), cwd=d)
        lines = r.stderr.decode().splitlines()
        with open(os.path.join(d, "ours.txt"), "rb") as f:
            if f.read() != text(head, merged) or len(lines) != conflicts or r.returncode != (conflicts > 0):
                sys.exit("tilemerge on %r: not the expected merge (exit %d, %r)" % (label, r.returncode, lines))
        # tilediff on two of the three: the base and ours as it was.
        merge = "%s base.txt ours.txt theirs.txt" % shlex.quote(tilemerge)
        diff = "%s base.txt ours.orig" % shlex.quote(tilediff)
        merge_t, diff_t, merge_cpu, diff_cpu = timed([merge, diff], d)
        merge_kib = td.peak_kib("cp ours.orig ours.txt && %s 2>/dev/null" % merge, d)
        diff_kib = td.peak_kib(diff + " >/dev/null", d)
        results.append((label, merge_t, diff_t, merge_cpu, diff_cpu, merge_kib, diff_kib))

    out = ["tilemerge on three versions of %d tiles against tilediff on two of them (base and ours);"
           " elapsed: medians of 6 rounds of 5 hyperfine runs; CPU time (user and system): means;"
           " warm cache; peak RSS from GNU time -v" % TILES,
           "| case | tilemerge | tilediff | ratio | CPU time, tilemerge | tilediff | ratio"
           " | peak RSS, tilemerge | tilediff | ratio |",
           "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for label, merge_t, diff_t, merge_cpu, diff_cpu, merge_kib, diff_kib in results:
        out.append("| %s | %.0f ms | %.0f ms | %.2f | %.0f ms | %.0f ms | %.2f | %.1f MiB | %.1f MiB | %.2f |" % (
            label, merge_t * 1000, diff_t * 1000, merge_t / diff_t, merge_cpu * 1000, diff_cpu * 1000,
            merge_cpu / diff_cpu, merge_kib / 1024, diff_kib / 1024, merge_kib / diff_kib))
    table = "\n".join(out) + "\n"
    print(table, end="")
    large_table = large(build, os.path.join(build, "bench", "tilediff"))
    print("\n" + large_table, end="")
    table += "\n" + large_table
    with open(os.path.join(top, "results.txt"), "w") as f:
        f.write(table)


if __name__ == "__main__":
    main()
