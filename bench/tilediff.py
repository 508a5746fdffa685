#!/usr/bin/env python3
"""Times tilediff on two versions of a 40,000-tile file.

    tilediff.py BUILD_DIR

Run by bench/run.sh (`make bench`) after bench.py. The file is gen.py's
40,000-tile, 16-colour tile text file (every name "unknown", many tiles
alike), and the same tiles named "tile N", so that both of tilediff's
alignments are timed: by whole tiles, and by names once every tile is
redrawn. Each case's new file is made from the old one here; its lines
are checked against what the edit must give, then hyperfine times it and
GNU time gives its peak memory. The table goes to standard output and to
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


def main():
    build = sys.argv[1]
    tilediff = os.path.abspath(os.path.join(build, "tilediff"))
    top = os.path.abspath(os.path.join(build, "bench", "tilediff"))
    os.makedirs(top, exist_ok=True)
    source = os.path.join(top, "gen")
    if not os.path.exists(os.path.join(source, "tiles.txt")):
        run([sys.executable, os.path.join(HERE, "gen.py"), str(TILES), "16", "20", source])
    head, tiles = blocks(os.path.join(source, "tiles.txt"))
    names = [named(b, n) for n, b in enumerate(tiles)]
    # A new tile, unlike any other: a row of all 16 colours, which no
    # design of gen.py (2 x 2 blocks) has.
    extra = b"# tile 0 (new)\n{\n" + b"".join(b"  PONMLKJIHGFEDCBA\n" for _ in range(16)) + b"}\n"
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
        ("1,000 inserted, 1,000 removed: past the cap, paired by position", (head, tiles),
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
        out = run([tilediff, "old.txt", "new.txt"], ok=(0, 1), cwd=d).stdout.decode()
        last = out.splitlines()[-1]
        if summary and not last.startswith(summary):
            sys.exit("tilediff on %r: %r, expected %r" % (label, last, summary))
        command = "%s old.txt new.txt >/dev/null" % shlex.quote(tilediff)
        page_command = "%s old.txt new.txt page.html >/dev/null" % shlex.quote(tilediff)
        json_path = os.path.join(d, "hyperfine.json")
        run(["hyperfine", "--ignore-failure", "--warmup", "1", "--runs", "5", "--export-json", json_path,
             "--style", "none", command, page_command], cwd=d)
        with open(json_path) as f:
            medians = [r["median"] for r in json.load(f)["results"]]
        rss = run(["/usr/bin/time", "-v", "sh", "-c", command], ok=(0, 1), cwd=d).stderr
        kib = int(re.search(rb"Maximum resident set size \(kbytes\): (\d+)", rss).group(1))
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
    with open(os.path.join(top, "results.txt"), "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
