#!/usr/bin/env python3
"""What putting an output in place costs: the rename over an old file, and
--if-changed.

    replace.py BUILD_DIR

Run by bench/run.sh (`make bench`). sheetcut and sheetpaint write every
output beside its target and rename it over the target once the run has
succeeded. On ext4 (auto_da_alloc, its default) a rename over an existing
file starts the writing out of the new file's blocks at once, and the
run waits for it; a file made new, or one written in place through a
shell redirect as the peers are, is left to the page cache.

Two outputs, each timed in the build's folder (BUILD_DIR/bench/replace)
and in a tmpfs folder (BENCH_TMPFS, default /dev/shm), where no rename
flushes:
- a 1,300-tile text file: `sheetcut sheet.gif out.txt` (428 KB), beside
  `giftopnm sheet.gif > peer.ppm`;
- a 40,000-tile PPM sheet: `sheetpaint out.ppm tiles.txt` (30 MB),
  beside `xpmtoppm sheet.xpm > peer.ppm`;
each made new (the target removed before every run), replaced (the same
bytes renamed over it), with --if-changed over the same bytes (left
untouched: the script checks that its time stays), the peer, and `cat` of
the same bytes through a redirect. All the commands of one output and one
folder run side by side in one hyperfine run (BENCH_RUNS runs each,
default 20), medians in milliseconds; the load average is printed with
each. The table goes to standard output and to
BUILD_DIR/bench/replace/results.txt.
"""
import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def run(args, **kwargs):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
    if result.returncode != 0:
        sys.exit("%s failed (exit %d):\n%s" % (" ".join(map(str, args)), result.returncode,
                                               result.stderr.decode(errors="replace")))
    return result


def file_system(path):
    """The type of the file system that holds `path`, from /proc/mounts."""
    path = os.path.realpath(path)
    best, kind = "", "?"
    with open("/proc/mounts") as mounts:
        for line in mounts:
            fields = line.split()
            point = fields[1].replace("\\040", " ")
            inside = path == point or path.startswith(point.rstrip("/") + "/")
            if inside and len(point) >= len(best):
                best, kind = point, fields[2]
    return kind


def inputs(d, tiles, with_gif):
    """gen.py's sheet of `tiles` tiles in `d`, and its GIF if asked."""
    if not os.path.exists(os.path.join(d, "tiles.txt")):
        run([sys.executable, os.path.join(HERE, "gen.py"), str(tiles), "16", "20", d])
    gif = os.path.join(d, "sheet.gif")
    if with_gif and not os.path.exists(gif):
        with open(gif, "wb") as out:
            subprocess.run(["pamtogif", os.path.join(d, "sheet.ppm")], stdout=out,
                           stderr=subprocess.DEVNULL, check=True)


def timed(rows, d, runs, json_path):
    """Median milliseconds of each (label, command, prepare) in `rows`, side
    by side in one hyperfine run in `d`."""
    args = ["hyperfine", "--warmup", "2", "--runs", str(runs), "--export-json", json_path]
    for _, _, prepare in rows:
        args += ["--prepare", prepare]
    args += [command for _, command, _ in rows]
    run(args, cwd=d)
    with open(json_path) as f:
        results = json.load(f)["results"]
    return [statistics.median(r["times"]) * 1000 for r in results]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: replace.py BUILD_DIR")
    build = os.path.abspath(sys.argv[1])
    sheetcut = shlex.quote(os.path.join(build, "sheetcut"))
    sheetpaint = shlex.quote(os.path.join(build, "sheetpaint"))
    runs = int(os.environ.get("BENCH_RUNS", "20"))
    top = os.path.join(build, "bench", "replace")
    scratch = os.path.join(os.environ.get("BENCH_TMPFS", "/dev/shm"), "tilesheets-replace-%d" % os.getuid())
    source = os.path.join(top, "inputs")
    inputs(os.path.join(source, "t1300"), 1300, True)
    inputs(os.path.join(source, "t40000"), 40000, False)

    outputs = [
        ("text file, 1,300 tiles", "t1300", "out.txt",
         "%s sheet.gif %%s" % sheetcut, "%s --if-changed sheet.gif out.txt" % sheetcut,
         "giftopnm sheet.gif > peer.ppm", "tiles.txt"),
        ("ppm sheet, 40,000 tiles", "t40000", "out.ppm",
         "%s %%s tiles.txt" % sheetpaint, "%s --if-changed out.ppm tiles.txt" % sheetpaint,
         "xpmtoppm sheet.xpm > peer.ppm", "sheet.ppm"),
    ]
    lines = ["load average %.2f %.2f %.2f at the start; medians of %d runs, ms" % (os.getloadavg() + (runs,)),
             "",
             "| output | folder | made new | replaced | --if-changed, same bytes | peer > file | cat > file |",
             "|---|---|---:|---:|---:|---:|---:|"]
    for label, name, target, ours, if_changed, peer, same_bytes in outputs:
        for folder in (top, scratch):
            d = os.path.join(source, name)
            if folder != top:
                d = os.path.join(folder, name)
                shutil.copytree(os.path.join(source, name), d, dirs_exist_ok=True)
            run(shlex.split(ours % target), cwd=d)
            # What is timed must be what it claims: the same bytes, left
            # untouched with their time.
            before = os.stat(os.path.join(d, target)).st_mtime_ns
            run(shlex.split(if_changed), cwd=d)
            if os.stat(os.path.join(d, target)).st_mtime_ns != before:
                sys.exit("replace: --if-changed touched %s in %s" % (target, d))
            new = "new" + os.path.splitext(target)[1]
            rows = [
                ("made new", ours % new, "rm -f " + new),
                ("replaced", ours % target, ":"),
                ("--if-changed", if_changed, ":"),
                ("peer", peer, ":"),
                ("cat", "cat %s > copy" % same_bytes, ":"),
            ]
            medians = timed(rows, d, runs, os.path.join(top, "%s-%s.json" % (name, file_system(d))))
            lines.append("| %s | %s (%s) | %s |" % (label, "build" if folder == top else "tmpfs",
                                                    file_system(d), " | ".join("%.1f" % m for m in medians)))
        shutil.rmtree(os.path.join(scratch, name), ignore_errors=True)
    lines.append("load average %.2f %.2f %.2f at the end" % os.getloadavg())
    text = "\n".join(lines) + "\n"
    print("putting an output in place (bench/replace.py)")
    print(text, end="")
    with open(os.path.join(top, "results.txt"), "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
