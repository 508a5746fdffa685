#!/usr/bin/env python3
"""Times tilediff on two versions of a 40,000-tile and a 200,000-tile file.

    tilediff.py BUILD_DIR

Run by bench/run.sh (`make bench`) after bench.py. The files are gen.py's
16-colour tile text files (every name "unknown", many tiles alike), and
the same tiles named "tile N", so that tilediff's alignment is timed by
pixels, by names once every tile is redrawn, and with names given again
by position after an insertion. Each case's new file is made from the old
one here; its lines are checked against what the edit must give, then
hyperfine times it and GNU time gives its peak memory.

At 200,000 tiles each case is timed beside the cost of reading the same
two files: `sheetpaint out.ppm old.txt new.txt`, which reads them with the
same reader and writes their pixels out as one sheet, and which holds one
strip of pixels at a time rather than every tile; inputs and outputs on
tmpfs (/dev/shm), where there is one. The first case is the target: the
new file is the old one with tile 1,000 redrawn and a tile inserted at
150,000, timed by hyperfine without a shell, 20 runs of both side by side;
tilediff must take at most the reading's time and under 150 MiB.
tilediff's peak memory beyond the tiles it holds (each pixel its colour
line's number, 4 bits at 16 colours: 128 bytes a tile of each file) is
given a tile. The tables go to standard output and to
BUILD_DIR/bench/tilediff/results.txt.
"""
import json
import os
import re
import shlex
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TILES = 40000
LARGE = 200000
# gen.py's sheets are at most 65,535 rows high: 200,000 tiles 80 across.
ACROSS = {TILES: 20, LARGE: 80}
# A tile held: 256 pixels of 4 bits, the number of one of 16 colour lines.
TILE_BYTES = 128
# The target's bound on tilediff's (and tilemerge's) peak memory.
MOST_MIB = 150


def tmpfs(top, name):
    """A directory for large inputs and outputs: on /dev/shm where there is
    one, so that neither the disk nor a rename's flush is timed."""
    if os.path.isdir("/dev/shm"):
        d = os.path.join("/dev/shm", "tiles-bench-%d" % os.getuid(), name)
    else:
        d = os.path.join(top, name)
    os.makedirs(d, exist_ok=True)
    return d


def run(args, ok=(0,), **kwargs):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
    if result.returncode not in ok:
        sys.exit("%s failed (exit %d):\n%s" % (" ".join(map(str, args)), result.returncode,
                                               result.stderr.decode(errors="replace")))
    return result


def blocks(path):
    """The colour lines and the tile blocks, each from its header on."""
    with open(path, "rb") as f:
        data = f.read()
    first = data.index(b"# tile")
    parts = data[first:].split(b"# tile")[1:]
    return data[:first], [b"# tile" + p for p in parts]


def named(block, n):
    return re.sub(rb"^# tile \d+ \([^)]*\)", b"# tile %d (tile %d)" % (n, n), block)


def write(path, head, tiles):
    with open(path, "wb") as f:
        f.write(head + b"".join(tiles))


def spread(count, total):
    """`count` positions spread evenly over 0 .. total - 1, highest first."""
    return sorted((total * (2 * i + 1) // (2 * count) for i in range(count)), reverse=True)


# A new tile, unlike any other: a row of all 16 colours, which no design
# of gen.py (2 x 2 blocks) has.
EXTRA = b"# tile 0 (new)\n{\n" + b"".join(b"  PONMLKJIHGFEDCBA\n" for _ in range(16)) + b"}\n"


def source(top, count):
    """gen.py's file of `count` tiles: its colour lines and its blocks."""
    d = os.path.join(top, "gen" if count == TILES else "gen%d" % count)
    if not os.path.exists(os.path.join(d, "tiles.txt")):
        run([sys.executable, os.path.join(HERE, "gen.py"), str(count), "16", str(ACROSS[count]), d])
    return blocks(os.path.join(d, "tiles.txt"))


def first_key_changed(block):
    """The block with its first pixel's key another colour."""
    body = block.index(b"{\n  ") + 4
    key = block[body:body + 1]
    return block[:body] + (b"B" if key == b"A" else b"A") + block[body + 1:]


def check(out, summary, label):
    last = out.splitlines()[-1]
    if summary and not last.startswith(summary):
        sys.exit("tilediff on %r: %r, expected %r" % (label, last, summary))
    return last


def timed(commands, d, json_name, shell=True):
    """hyperfine's median of each command, warm cache; without a shell, 20
    runs after 2 warm-ups."""
    json_path = os.path.join(d, json_name)
    rounds = ["--warmup", "1", "--runs", "5"] if shell else ["-N", "--warmup", "2", "--runs", "20"]
    run(["hyperfine", "--ignore-failure"] + rounds + ["--export-json", json_path, "--style", "none"] + commands,
        cwd=d)
    with open(json_path) as f:
        return [r["median"] for r in json.load(f)["results"]]


def peak_kib(command, d):
    rss = run(["/usr/bin/time", "-v", "sh", "-c", command], ok=(0, 1), cwd=d).stderr
    return int(re.search(rb"Maximum resident set size \(kbytes\): (\d+)", rss).group(1))


def target_edit(tiles):
    """The target's new version: tile 1,000 redrawn and a new tile inserted
    at 150,000 (of the old file's positions)."""
    new = list(tiles)
    new[1000] = first_key_changed(new[1000])
    new.insert(150000, EXTRA)
    return new


def large(build, top):
    """Two 200,000-tile files, against the time of reading them."""
    tilediff = os.path.abspath(os.path.join(build, "tilediff"))
    sheetpaint = os.path.abspath(os.path.join(build, "sheetpaint"))
    head, tiles = source(top, LARGE)
    names = [named(b, n) for n, b in enumerate(tiles)]
    changed = list(tiles)
    changed[LARGE // 2] = first_key_changed(changed[LARGE // 2])
    # Painted and cut back after a tile was inserted first: the names by
    # position slide along, so no tile but the first is equal in name and
    # pixels and the whole file is aligned by its pixels.
    slid = [named(b, n) for n, b in enumerate([EXTRA] + tiles)]
    cases = [
        ("the target: tile 1,000 redrawn, 1 inserted at 150,000", tiles, target_edit(tiles),
         "1 changed, 1 added, 0 removed:"),
        ("the same", tiles, tiles, "0 changed, 0 added, 0 removed:"),
        ("1 tile changed in the middle", tiles, changed, "1 changed, 0 added, 0 removed:"),
        ("1 tile inserted first, names given again by position", names, slid,
         "0 changed, 1 added, 0 removed, %d renamed:" % LARGE),
    ]
    results = []
    for i, (label, old, new, summary) in enumerate(cases):
        d = tmpfs(top, "large%d" % i)
        write(os.path.join(d, "old.txt"), head, old)
        write(os.path.join(d, "new.txt"), head, new)
        last = check(run([tilediff, "old.txt", "new.txt"], ok=(0, 1), cwd=d).stdout.decode(), summary, label)
        command = "%s old.txt new.txt" % shlex.quote(tilediff)
        reading = "%s -w 80 out.ppm old.txt new.txt" % shlex.quote(sheetpaint)
        t, read_t = timed([command, reading], d, "hyperfine.json", shell=i > 0)
        kib, read_kib = peak_kib(command + " >/dev/null", d), peak_kib(reading, d)
        pixels = (len(old) + len(new)) * TILE_BYTES
        beyond = (kib * 1024 - pixels) / (len(old) + len(new))
        # "the same" pairs every tile as a common prefix, before anything
        # is numbered: what the others take beyond it is their alignment's
        # (and their longer list of lines).
        over_same = (kib - results[1][3]) * 1024 / (len(old) + len(new)) if i > 1 else 0
        results.append((label, last, t, kib, read_t, read_kib, beyond, over_same))
        os.remove(os.path.join(d, "out.ppm"))

    label, last, t, kib, read_t, read_kib = results[0][:6]
    held = t <= read_t and kib < MOST_MIB * 1024
    lines = ["The target, tilediff at most the reading's time and under %d MiB: %s (%.0f ms against %.0f ms,"
             " %.1f MiB)" % (MOST_MIB, "holds" if held else "FAILS", t * 1000, read_t * 1000, kib / 1024), "",
             "tilediff on %d tiles against reading the two files (`sheetpaint -w 80 out.ppm old.txt new.txt`);"
             " medians of 5 hyperfine runs (the target's: of 20, without a shell), warm cache;"
             " peak RSS from GNU time -v" % LARGE,
             "| case | summary line | tilediff | reading | ratio | tilediff peak RSS | beyond the tiles held, a tile"
             " | beyond the same, a tile | sheetpaint peak RSS |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|"]
    for label, last, t, kib, read_t, read_kib, beyond, over_same in results:
        lines.append("| %s | `%s` | %.0f ms | %.0f ms | %.2f | %.1f MiB | %.0f bytes | %.1f bytes | %.1f MiB |" % (
            label, last, t * 1000, read_t * 1000, t / read_t, kib / 1024, beyond, over_same, read_kib / 1024))
    return "\n".join(lines) + "\n"


def main():
    build = sys.argv[1]
    tilediff = os.path.abspath(os.path.join(build, "tilediff"))
    top = os.path.abspath(os.path.join(build, "bench", "tilediff"))
    os.makedirs(top, exist_ok=True)
    head, tiles = source(top, TILES)
    names = [named(b, n) for n, b in enumerate(tiles)]
    extra = EXTRA
    # Colour A in another shade: every tile that uses it is redrawn.
    head_new = re.sub(rb"^A = \([^)]*\)", b"A = (1, 2, 3)", head, count=1, flags=re.M)
    assert head_new != head

    def inserted(seq, count):
        seq = list(seq)
        for at in spread(count, len(seq)):
            seq.insert(at, extra)
        return seq

    def moved(seq, count):
        """`count` tiles inserted and `count` removed, all apart."""
        seq = list(seq)
        for at in spread(count, len(seq)):
            del seq[at + 1]
            seq.insert(at, extra)
        return seq

    cases = [
        # label, old (head, tiles), new (head, tiles), expected summary
        ("the same", (head, tiles), (head, tiles), "0 changed, 0 added, 0 removed"),
        ("1 tile inserted in the middle", (head, tiles), (head, inserted(tiles, 1)),
         "0 changed, 1 added, 0 removed"),
        ("250 inserted, 250 removed, apart", (head, tiles), (head, moved(tiles, 250)),
         "0 changed, 250 added, 250 removed"),
        ("500 inserted, 500 removed (1,000 edits, the cap 1,024)", (head, tiles),
         (head, moved(tiles, 500)), "0 changed, 500 added, 500 removed"),
        ("1,000 inserted, 1,000 removed: past the cap, anchored on rare pictures", (head, tiles),
         (head, moved(tiles, 1000)), None),
        ("a colour changed (most tiles redrawn), names all alike", (head, tiles), (head_new, tiles), None),
        ("a colour changed and 1 inserted first, tiles named", (head, names),
         (head_new, [extra] + names), None),
    ]
    results = []
    for i, (label, old, new, summary) in enumerate(cases):
        d = os.path.join(top, "case%d" % i)
        os.makedirs(d, exist_ok=True)
        write(os.path.join(d, "old.txt"), *old)
        write(os.path.join(d, "new.txt"), *new)
        last = check(run([tilediff, "old.txt", "new.txt"], ok=(0, 1), cwd=d).stdout.decode(), summary, label)
        command = "%s old.txt new.txt >/dev/null" % shlex.quote(tilediff)
        page_command = "%s old.txt new.txt page.html >/dev/null" % shlex.quote(tilediff)
        medians = timed([command, page_command], d, "hyperfine.json")
        kib = peak_kib(command, d)
        page = os.path.getsize(os.path.join(d, "page.html"))
        results.append((label, last, medians[0], kib, medians[1], page))

    lines = ["tilediff on %d tiles (medians of 5 hyperfine runs, warm cache; peak RSS from GNU time -v)" % TILES,
             "| case | summary line | time | peak RSS | with page | page size |",
             "|---|---|---:|---:|---:|---:|"]
    for label, last, t, kib, page_t, page in results:
        lines.append("| %s | `%s` | %.0f ms | %.1f MiB | %.0f ms | %.1f MiB |" % (
            label, last, t * 1000, kib / 1024, page_t * 1000, page / 1048576))
    text = "\n".join(lines) + "\n"
    print(text, end="")
    large_text = large(build, top)
    print("\n" + large_text, end="")
    with open(os.path.join(top, "results.txt"), "w") as f:
        f.write(text + "\n" + large_text)


if __name__ == "__main__":
    main()
