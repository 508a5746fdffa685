#!/usr/bin/env python3
"""Times sheetcut and sheetpaint against the tools a user would reach for
instead, each row with its target where one is set:

- sheetcut of a GIF against netpbm's giftopnm (target 0.2 at 40,000 tiles
  and more), giflib's gif2rgb, stb_image (bench_stbgif) and `cat` of the
  same bytes (the floor), plain and interlaced;
- sheetcut of an indexed PNG (painted by sheetpaint, and saved interlaced
  by pnmtopng -interlace) against pngtopnm (target 0.12), and of the same
  sheet saved as truecolour by pamtopng, plain and -interlace (target 0.3);
- sheetpaint to PNG against sheetpaint to PPM then pnmtopng (target 0.3,
  and a file no larger than pnmtopng's), with a line of its peak memory at
  1,300, 40,000 and 200,000 tiles (target: within 10 %);
- sheetpaint to PPM against xpmtoppm and its floor;
- start-up: a 1,300-tile run of each tool against its --version and an
  empty process (/bin/true).

    bench.py BUILD_DIR

Run by bench/run.sh (`make bench`), which has checked that the outside
tools are there. The sheets are made in BUILD_DIR/bench (kept between
runs, remade when gen.py or pamtogif change): 1,300 tiles of art, 40,000
of art and of noise, 16 and 32 colours; with BENCH_LARGE=1 also 200,000 of
art. Every timed command reads and writes on tmpfs (a folder of the run's
own under /dev/shm, removed at the end), so that no disk flush falls on
one command and not another. Checks once that our tools and every peer
give back every tile and pixel, then times each row's commands side by
side in rounds of hyperfine runs and takes medians over the rounds; peak
memory from GNU time; instruction counts from callgrind, one run of each
command, several at once (they do not depend on the load).

Environment:
  BENCH_LARGE=1       the 200,000-tile sheets too
  BENCH_QUICK=1       one round of 3 runs a row, and no instruction counts
                      unless BENCH_COUNTS=1
  BENCH_COUNTS=0      no instruction counts (1: counts even when quick)
  BENCH_COUNT_JOBS=N  callgrind runs at once (default: the cores, at most 6)
  BENCH_TMP=DIR       where the run's folder goes instead of /dev/shm
  BENCH_BEFORE=DIR    another build (the one before a change) timed in each
                      row beside ours, as the peer "before": its outputs
                      must be byte for byte ours, and its medians within
                      BEFORE_SPREAD of ours

The table goes to standard output and to BUILD_DIR/bench/results.txt, the
figures to BUILD_DIR/bench/results.json.
"""
import concurrent.futures
import datetime
import hashlib
import json
import os
import re
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
COLOURS = (16, 32)
QUICK = os.environ.get("BENCH_QUICK") == "1"
LARGE = os.environ.get("BENCH_LARGE") == "1"
COUNTS = os.environ.get("BENCH_COUNTS", "0" if QUICK else "1") != "0"
# tiles, tiles across, style, warmup runs, runs a round, rounds. A GIF is
# at most 65,535 rows high, so the largest sheet is 80 tiles across (1280 x
# 40000) instead of 20 (320 x 160000); sheetpaint paints it with -w 80.
SIZES = [
    (1300, 20, "art", 3, 5, 4),
    (40000, 20, "art", 1, 3, 3),
    (40000, 20, "random", 1, 3, 3),
]
if LARGE:
    SIZES.append((200000, 80, "art", 1, 2, 2))
if QUICK:
    SIZES = [(t, a, s, 1, 3, 1) for t, a, s, _, _, _ in SIZES]
# The sheet of the memory line, made whatever BENCH_LARGE says: only its
# text is needed.
MEMORY_SHEET = (200000, 80, "art", 16)
# The targets hold from this many tiles on; smaller sheets are mostly
# start-up, which the start-up rows show.
TARGET_TILES = 40000
MEMORY_SPREAD = 1.10
# A rework that changes no output is to cost no more than this, a row's
# median against the build before it in the same run.
BEFORE_SPREAD = 1.03
BEFORE = os.path.abspath(os.environ["BENCH_BEFORE"]) if os.environ.get("BENCH_BEFORE") else None
# What each kind of row writes, compared with the build before's.
OUTPUT_OF = {"cut": "out.txt", "paint": "out.ppm", "paint-png": "out.png"}

# What the sheet's folder holds once made, beside gen.py's sheet.ppm,
# tiles.txt and sheet.xpm: (name, command, PNG colour type it must have).
# The PNGs other than the painted one come from outside encoders and do not
# change with the build, so they are kept with the sheet.
DERIVED = [
    ("plain.gif", "pamtogif sheet.ppm > plain.gif", None),
    ("interlaced.gif", "pamtogif -interlace sheet.ppm > interlaced.gif", None),
    # pnmtopng keeps a palette at these colour counts.
    ("interlaced.png", "pnmtopng -interlace sheet.ppm > interlaced.png", 3),
    # As an editor without palettes saves the sheet.
    ("rgb.png", "pamtopng sheet.ppm > rgb.png", 2),
    ("rgb-interlaced.png", "pamtopng -interlace sheet.ppm > rgb-interlaced.png", 2),
]
INPUTS = ["sheet.ppm", "tiles.txt", "sheet.xpm"] + [name for name, _, _ in DERIVED]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class BenchError(Exception):
    pass


def run(args, **kwargs):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
    if result.returncode != 0:
        raise BenchError("%s failed (exit %d):\n%s" % (
            " ".join(map(str, args)), result.returncode, result.stderr.decode(errors="replace")))
    return result


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def now():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC")


def raster(path):
    """The pixel bytes of a binary PPM, after its header, with its size."""
    with open(path, "rb") as f:
        data = f.read()
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    if not m or m.group(3) != b"255":
        raise BenchError("%s is no 8-bit binary PPM" % path)
    return (int(m.group(1)), int(m.group(2))), data[m.end():]


def same_pixels(path, reference, what):
    size, pixels = raster(path)
    ref_size, ref_pixels = raster(reference)
    if size != ref_size:
        raise BenchError("%s: %d x %d, but the sheet is %d x %d" % (what, *size, *ref_size))
    if pixels != ref_pixels:
        raise BenchError("%s: the pixels differ from %s" % (what, reference))


def png_colour_type(path):
    """The colour type of a PNG's header (2 truecolour, 3 indexed)."""
    with open(path, "rb") as f:
        head = f.read(26)
    if len(head) < 26 or not head.startswith(PNG_SIGNATURE) or head[12:16] != b"IHDR":
        raise BenchError("%s is no PNG" % path)
    return head[25]


def stamp():
    versions = b""
    for tool in ("pamtogif", "pnmtopng", "pamtopng"):
        versions += subprocess.run([tool, "--version"], stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT).stdout
    with open(os.path.join(HERE, "gen.py"), "rb") as f:
        return hashlib.sha256(f.read() + versions).hexdigest()


def make_sheet(tiles, colours, across, style, outdir, want_stamp, text_only=False):
    """Generates one sheet and the files made from it unless they are
    there already; True if anything was made."""
    stamp_file = os.path.join(outdir, "stamp")
    want = "%s %d %d %d %s" % (want_stamp, tiles, colours, across, style)
    try:
        with open(stamp_file) as f:
            fresh = f.read() == want
    except FileNotFoundError:
        fresh = False
    made = False
    if not fresh:
        shutil.rmtree(outdir, ignore_errors=True)
        run([sys.executable, os.path.join(HERE, "gen.py"), str(tiles), str(colours), str(across),
             outdir, style])
        with open(stamp_file, "w") as f:
            f.write(want)
        made = True
    if text_only:
        return made
    for name, command, colour_type in DERIVED:
        path = os.path.join(outdir, name)
        if os.path.exists(path):
            continue
        run(["sh", "-c", command.replace(name, name + ".part")], cwd=outdir)
        if colour_type is not None and png_colour_type(path + ".part") != colour_type:
            raise BenchError("%s in %s: PNG colour type %d, not %d" % (
                command, outdir, png_colour_type(path + ".part"), colour_type))
        os.replace(path + ".part", path)
        made = True
    return made


def paint_command(sheetpaint, across, sheet="out.ppm", text="tiles.txt"):
    """sheetpaint with its default width where the sheet has it."""
    width = "" if across == 20 else " -w %d" % across
    return "%s%s %s %s" % (shlex.quote(sheetpaint), width, sheet, text)


def peak_rss(command, cwd):
    """Runs `command` (a shell line) once under GNU time: its peak RSS in
    KiB, or the failure as a string."""
    result = subprocess.run(["/usr/bin/time", "-v", "sh", "-c", command], cwd=cwd,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        lines = [line for line in result.stderr.decode(errors="replace").splitlines()
                 if not line.startswith(("\t", "Command exited"))]
        return "exit %d: %s" % (result.returncode, lines[0] if lines else "no message")
    m = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", result.stderr)
    if not m:
        raise BenchError("GNU time gave no peak memory for: " + command)
    return int(m.group(1))


def hyperfine(commands, cwd, warmup, runs, rounds, json_path, log):
    """Median seconds of each command: `rounds` hyperfine runs of all of
    them side by side, `runs` timed runs each, so that what else the
    machine does falls on every command alike; medians over all runs."""
    times = [[] for _ in commands]
    for r in range(rounds):
        args = ["hyperfine", "--warmup", str(warmup if r == 0 else 0), "--runs", str(runs),
                "--export-json", json_path, "--style", "basic", *commands]
        log.write("\n$ " + " ".join(shlex.quote(a) for a in args) + "\n")
        log.flush()
        result = subprocess.run(args, cwd=cwd, stdout=log, stderr=subprocess.STDOUT)
        if result.returncode != 0:
            raise BenchError("hyperfine failed; see " + log.name)
        with open(json_path) as f:
            for i, res in enumerate(json.load(f)["results"]):
                times[i].extend(res["times"])
    return [statistics.median(t) for t in times]


def instructions(command, sheet_dir, scratch):
    """Instructions of one run of `command` (a shell line) in a folder of
    its own that links to the sheet's inputs, summed over the programs it
    runs; the shell that runs them is left out, as it is of the timings."""
    os.makedirs(scratch)
    for name in os.listdir(sheet_dir):
        if name in INPUTS or name in ("painted.png", "tiles2.txt", "ours.txt"):
            os.symlink(os.path.join(sheet_dir, name), os.path.join(scratch, name))
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                             "--trace-children=yes", "sh", "-c", command],
                            cwd=scratch, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    shutil.rmtree(scratch, ignore_errors=True)
    text = result.stderr.decode(errors="replace")
    if result.returncode != 0:
        raise BenchError("callgrind of %s failed (exit %d):\n%s" % (command, result.returncode, text))
    commands = dict(re.findall(r"^==(\d+)== Command: (.*)$", text, re.M))
    total = 0
    for pid, count in re.findall(r"^==(\d+)== Collected : (\d+)$", text, re.M):
        if not commands.get(pid, "").startswith("sh -c "):
            total += int(count)
    return total


def seconds(t):
    return "%.1f ms" % (t * 1000) if t < 1 else "%.2f s" % t


def mib(kib):
    return "%.1f MiB" % (kib / 1024)


def mega(n):
    return "" if n is None else "{:,.1f} M".format(n / 1e6)


def count_tiles(path):
    with open(path, "rb") as f:
        return sum(1 for line in f if line.startswith(b"# tile "))


def tmpfs_root():
    """The folder the run's own goes in, and whether it is on tmpfs."""
    root = os.environ.get("BENCH_TMP") or "/dev/shm"
    if not os.path.isdir(root) or not os.access(root, os.W_OK):
        root = tempfile.gettempdir()
    fs = ""
    try:
        fs = subprocess.run(["stat", "-f", "-c", "%T", root], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL).stdout.decode().strip()
    except OSError:
        pass
    return root, fs == "tmpfs"


class Group:
    """One row of commands timed side by side: ours first, then peers.
    `target` is (peer name, ratio) where a target is set."""

    def __init__(self, task, form, commands, target=None, check=None):
        self.task, self.form, self.commands, self.target, self.check = task, form, commands, target, check


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: bench.py BUILD_DIR")
    build = os.path.abspath(sys.argv[1])
    sheetcut = shlex.quote(os.path.join(build, "sheetcut"))
    sheetpaint = os.path.join(build, "sheetpaint")
    tools = {name: os.path.join(build, name) for name in ("sheetcut", "sheetpaint", "tilediff", "tilemerge")}
    stbgif = os.path.join(build, "bench_stbgif")
    have_stb = os.access(stbgif, os.X_OK)
    counts = COUNTS and shutil.which("valgrind") is not None
    top = os.path.join(build, "bench")
    os.makedirs(top, exist_ok=True)
    started = {"date": now(), "load": loadavg()}
    print("bench.py %s, load average %s" % (started["date"], started["load"]), flush=True)

    sheets = [(tiles, colours, across, style, warmup, runs, rounds,
               os.path.join(top, "t%d-c%d%s" % (tiles, colours, "" if style == "art" else "-" + style)))
              for tiles, across, style, warmup, runs, rounds in SIZES for colours in COLOURS]
    mem_tiles, mem_across, mem_style, mem_colours = MEMORY_SHEET
    mem_dir = os.path.join(top, "t%d-c%d" % (mem_tiles, mem_colours))
    want = stamp()
    print("making %d sheets in %s (gen.py; pamtogif, pnmtopng and pamtopng, plain and interlaced) ..." % (
        len(sheets), top), flush=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 2)) as pool:
        jobs = [pool.submit(make_sheet, t, c, a, st, d, want) for t, c, a, st, _, _, _, d in sheets]
        if not any(d == mem_dir for *_, d in sheets):
            jobs.append(pool.submit(make_sheet, mem_tiles, mem_colours, mem_across, mem_style, mem_dir,
                                    want, True))
        made = sum(job.result() for job in jobs)
    print("  %d made, %d up to date" % (made, len(jobs) - made), flush=True)
    skipped = []
    if not have_stb:
        skipped.append("%s is not built (Debian package libstb-dev): no stb_image rows" % stbgif)
        print("  " + skipped[-1], flush=True)
    if not counts:
        why = "BENCH_COUNTS=0 or BENCH_QUICK=1" if shutil.which("valgrind") else "valgrind is not installed"
        skipped.append("no instruction counts (%s)" % why)
        print("  " + skipped[-1], flush=True)

    root, on_tmpfs = tmpfs_root()
    work = tempfile.mkdtemp(prefix="tiles-bench.", dir=root)
    print("inputs and outputs in %s%s" % (work, "" if on_tmpfs else " (not tmpfs: the disk's flushes fall on the timings)"),
          flush=True)
    try:
        result = measure(build, tools, sheetcut, sheetpaint, stbgif, have_stb, counts, top, sheets,
                         mem_dir, work, skipped)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    rows, memory, skipped_rows = result
    ended = {"date": now(), "load": loadavg()}
    report(top, rows, memory, skipped, skipped_rows, started, ended, on_tmpfs)


def groups(tools, sheetcut, sheetpaint, stbgif, have_stb, tiles, across, style, colours, build):
    """The rows of one sheet, each with the build before's run of ours
    second where BENCH_BEFORE is set."""
    result = sheet_groups(tools, sheetcut, sheetpaint, stbgif, have_stb, tiles, across, style, colours)
    if BEFORE:
        for g in result:
            ours = g.commands[0][1]
            g.commands.insert(1, ("before", ours.replace(build + "/", BEFORE + "/")))
    return result


def sheet_groups(tools, sheetcut, sheetpaint, stbgif, have_stb, tiles, across, style, colours):
    big = tiles >= TARGET_TILES
    result = []
    for gif in ("plain", "interlaced"):
        commands = [("ours", "%s %s.gif out.txt" % (sheetcut, gif)),
                    ("giftopnm", "giftopnm %s.gif > peer.ppm" % gif),
                    ("gif2rgb", "gif2rgb -1 -o peer.rgb %s.gif" % gif)]
        if have_stb:
            commands.append(("stb_image", "%s %s.gif peer.ppm" % (shlex.quote(stbgif), gif)))
        commands.append(("cat (floor)", "cat %s.gif tiles.txt > floor.out" % gif))
        result.append(Group("sheetcut gif", gif, commands, ("giftopnm", 0.2) if big else None, "cut"))
    for task, plain, interlaced, target in (("sheetcut png", "painted.png", "interlaced.png", 0.12),
                                            ("sheetcut rgb png", "rgb.png", "rgb-interlaced.png", 0.3)):
        for form, png in (("plain", plain), ("interlaced", interlaced)):
            result.append(Group(task, form, [
                ("ours", "%s %s out.txt" % (sheetcut, png)),
                ("pngtopnm", "pngtopnm %s > peer.ppm" % png)], ("pngtopnm", target) if big else None, "cut"))
    result.append(Group("sheetpaint png", "", [
        ("ours", paint_command(sheetpaint, across, "out.png")),
        ("ppm+pnmtopng", "%s && pnmtopng out.ppm > peer.png" % paint_command(sheetpaint, across))],
        ("ppm+pnmtopng", 0.3) if big else None, "paint-png"))
    result.append(Group("sheetpaint ppm", "", [
        ("ours", paint_command(sheetpaint, across)),
        ("xpmtoppm", "xpmtoppm sheet.xpm > peer.ppm"),
        ("cat (floor)", "cat tiles.txt sheet.ppm > floor.out")], None, "paint"))
    if tiles == 1300 and style == "art" and colours == COLOURS[0]:
        # What start-up costs: the tool's run against its --version, which
        # loads and starts it and does nothing else, and an empty process.
        runs = {"sheetcut": "%s plain.gif out.txt" % sheetcut,
                "sheetpaint": paint_command(sheetpaint, across),
                "tilediff": "%s tiles.txt tiles2.txt" % shlex.quote(tools["tilediff"]),
                "tilemerge": "%s tiles.txt ours.txt tiles2.txt" % shlex.quote(tools["tilemerge"])}
        for name, command in runs.items():
            result.append(Group("start-up " + name, "", [
                ("ours", command),
                ("--version", "%s --version" % shlex.quote(tools[name])),
                ("empty process", "/bin/true")], None, "start-up"))
    return result


def measure(build, tools, sheetcut, sheetpaint, stbgif, have_stb, counts, top, sheets, mem_dir, work,
            skipped):
    # Every tool is first run once on each sheet: every tile and pixel
    # comes back, from our tools and from the peers alike, and the peak
    # memory of each command. A row whose tool is missing or fails (a
    # build without the feature) is skipped with a line saying so.
    print("checking tiles and pixels, measuring peak memory ...", flush=True)
    rss = {}
    plan = []
    skipped_rows = []  # (task, tiles) of each row group left out
    for tiles, colours, across, style, warmup, runs, rounds, cache in sheets:
        d = os.path.join(work, os.path.basename(cache))
        os.makedirs(d)
        for name in INPUTS:
            shutil.copyfile(os.path.join(cache, name), os.path.join(d, name))
        ppm = os.path.join(d, "sheet.ppm")
        run(["sh", "-c", paint_command(sheetpaint, across, "painted.png")], cwd=d)
        if png_colour_type(os.path.join(d, "painted.png")) != 3:
            raise BenchError("%s in %s: the painted PNG is not indexed" % (sheetpaint, d))
        shutil.copyfile(os.path.join(d, "tiles.txt"), os.path.join(d, "tiles2.txt"))
        for g in groups(tools, sheetcut, sheetpaint, stbgif, have_stb, tiles, across, style, colours, build):
            if g.check == "start-up":
                shutil.copyfile(os.path.join(d, "tiles.txt"), os.path.join(d, "ours.txt"))
            what = "%s, %d tiles, %d colours, %s%s" % (g.task, tiles, colours, style,
                                                       ", " + g.form if g.form else "")
            tool = g.task.split()[-1] if g.check == "start-up" else g.task.split()[0]
            if not os.access(tools[tool], os.X_OK):
                skipped.append("%s: %s is not built" % (what, tools[tool]))
                skipped_rows.append((g.task, tiles))
                print("  skipped: " + skipped[-1], flush=True)
                continue
            failed = None
            for peer, command in g.commands:
                got = peak_rss(command, d)
                if isinstance(got, str):
                    if peer != "ours":
                        raise BenchError("%s in %s: %s" % (command, d, got))
                    failed = got
                    break
                rss[(d, g.task, g.form, peer)] = got
                check(g, peer, command, d, ppm, tiles, across, sheetpaint)
                if g.check in OUTPUT_OF and peer in ("ours", "before"):
                    same_output(os.path.join(d, OUTPUT_OF[g.check]), peer, command)
            if failed:
                skipped.append("%s: %s failed (%s)" % (what, g.commands[0][1], failed))
                skipped_rows.append((g.task, tiles))
                print("  skipped: " + skipped[-1], flush=True)
                continue
            plan.append((g, d, tiles, colours, across, style, warmup, runs, rounds))
    print("  all tiles and pixels come back", flush=True)

    # The memory line: sheetpaint's PNG at each size, one untimed run each.
    memory = []
    for tiles, across, cache in ((1300, 20, os.path.join(top, "t1300-c16")),
                                 (40000, 20, os.path.join(top, "t40000-c16")),
                                 (200000, 80, mem_dir)):
        d = os.path.join(work, "memory-%d" % tiles)
        os.makedirs(d)
        shutil.copyfile(os.path.join(cache, "tiles.txt"), os.path.join(d, "tiles.txt"))
        got = peak_rss(paint_command(sheetpaint, across, "out.png"), d)
        if isinstance(got, str):
            raise BenchError("%s in %s: %s" % (paint_command(sheetpaint, across, "out.png"), d, got))
        memory.append((tiles, got))
        shutil.rmtree(d)

    rows = []
    log_path = os.path.join(top, "hyperfine.log")
    with open(log_path, "w") as log:
        for g, d, tiles, colours, across, style, warmup, runs, rounds in plan:
            peers = g.commands
            print("timing %-19s %6d tiles, %d colours, %-6s %-10s against %s (%d rounds of %d runs) ..." % (
                g.task, tiles, colours, style, g.form, ", ".join(p for p, _ in peers[1:]), rounds, runs),
                flush=True)
            load = loadavg()
            if g.check == "start-up":
                shutil.copyfile(os.path.join(d, "tiles.txt"), os.path.join(d, "ours.txt"))
            medians = hyperfine([c for _, c in peers], d, warmup, runs, rounds,
                                os.path.join(d, "times.json"), log)
            sizes = None
            if g.check == "paint-png":
                sizes = (os.path.getsize(os.path.join(d, "out.png")), os.path.getsize(os.path.join(d, "peer.png")))
            for (peer, command), median in list(zip(peers, medians))[1:]:
                target = g.target[1] if g.target and g.target[0] == peer else None
                ratio = medians[0] / median
                rows.append({"task": g.task, "form": g.form, "peer": peer, "tiles": tiles,
                             "colours": colours, "style": style,
                             "width": across * 16, "height": tiles // across * 16,
                             "ours_command": peers[0][1], "peer_command": command,
                             "ours_median_s": medians[0], "peer_median_s": median,
                             "ratio": ratio, "target": target,
                             "holds": None if target is None else ratio <= target,
                             "png_bytes": sizes,
                             "ours_rss_kib": rss[(d, g.task, g.form, "ours")],
                             "peer_rss_kib": rss[(d, g.task, g.form, peer)],
                             "ours_instructions": None, "peer_instructions": None,
                             "runs": runs * rounds, "load": load, "dir": d})

    if counts:
        jobs = {}
        for r in rows:
            for which in ("ours", "peer"):
                jobs.setdefault((r["dir"], r[which + "_command"]), None)
        workers = int(os.environ.get("BENCH_COUNT_JOBS") or min(6, os.cpu_count() or 1))
        print("counting instructions (callgrind, %d commands, %d at once) ..." % (len(jobs), workers), flush=True)
        with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
            futures = {key: pool.submit(instructions, key[1], key[0], os.path.join(work, "count-%d" % n))
                       for n, key in enumerate(jobs)}
            for key, future in futures.items():
                jobs[key] = future.result()
        for r in rows:
            r["ours_instructions"] = jobs[(r["dir"], r["ours_command"])]
            r["peer_instructions"] = jobs[(r["dir"], r["peer_command"])]
    for r in rows:
        del r["dir"]
    return rows, memory, skipped_rows


def same_output(path, peer, command):
    """Keeps ours' output, and checks the build before's against it."""
    kept = path + ".ours"
    if peer == "ours":
        shutil.copyfile(path, kept)
        return
    with open(path, "rb") as a, open(kept, "rb") as b:
        if a.read() != b.read():
            raise BenchError("%s: its output %s differs from ours" % (command, os.path.basename(path)))
    os.remove(kept)


def check(g, peer, command, d, ppm, tiles, across, sheetpaint):
    """That the command just run gave back every tile and pixel."""
    what = "%s in %s" % (command, d)
    if peer == "ours" and g.check == "cut":
        if count_tiles(os.path.join(d, "out.txt")) != tiles:
            raise BenchError("%s: not %d tiles" % (what, tiles))
        # Painted again, the tiles give the sheet's pixels back.
        run(["sh", "-c", paint_command(sheetpaint, across, "back.ppm", "out.txt")], cwd=d)
        same_pixels(os.path.join(d, "back.ppm"), ppm, what + ", painted again")
        os.remove(os.path.join(d, "back.ppm"))
    elif peer == "ours" and g.check == "paint":
        same_pixels(os.path.join(d, "out.ppm"), ppm, what)
    elif peer == "ours" and g.check == "paint-png":
        run(["sh", "-c", "pngtopnm out.png > back.ppm"], cwd=d)
        same_pixels(os.path.join(d, "back.ppm"), ppm, what)
        os.remove(os.path.join(d, "back.ppm"))
    elif peer == "ppm+pnmtopng":
        run(["sh", "-c", "pngtopnm peer.png > back.ppm"], cwd=d)
        same_pixels(os.path.join(d, "back.ppm"), ppm, what)
        os.remove(os.path.join(d, "back.ppm"))
    elif peer in ("giftopnm", "stb_image", "xpmtoppm", "pngtopnm"):
        same_pixels(os.path.join(d, "peer.ppm"), ppm, what)
    elif peer == "gif2rgb":
        with open(os.path.join(d, "peer.rgb"), "rb") as f:
            if f.read() != raster(ppm)[1]:
                raise BenchError("%s: the pixels differ from %s" % (what, ppm))


def report(top, rows, memory, skipped, skipped_rows, started, ended, on_tmpfs):
    header = ("task", "input", "peer", "tiles", "style", "col", "ours", "peer", "ours/peer", "target",
              "holds", "ours RSS", "peer RSS", "ours instr.", "peer instr.", "instr. ratio",
              "PNG bytes, ours vs peer")

    def holds(ok):
        return "" if ok is None else ("yes" if ok else "NO")

    def png(r):
        if not r["png_bytes"]:
            return ""
        ours, peer = r["png_bytes"]
        return "{:,} vs {:,} ({})".format(ours, peer, "not larger" if ours <= peer else "LARGER")

    table = [header] + [(
        r["task"], r["form"], r["peer"], "{:,}".format(r["tiles"]), r["style"], str(r["colours"]),
        seconds(r["ours_median_s"]), seconds(r["peer_median_s"]), "%.3f" % r["ratio"],
        "" if r["target"] is None else "%.2f" % r["target"], holds(r["holds"]),
        mib(r["ours_rss_kib"]), mib(r["peer_rss_kib"]), mega(r["ours_instructions"]),
        mega(r["peer_instructions"]),
        "%.3f" % (r["ours_instructions"] / r["peer_instructions"]) if r["peer_instructions"] else "",
        png(r)) for r in rows]
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    lines = []
    for n, row in enumerate(table):
        cells = [cell.ljust(w) if i in (0, 1, 2, 4, 10) else cell.rjust(w)
                 for i, (cell, w) in enumerate(zip(row, widths))]
        lines.append("  ".join(cells).rstrip())
        if n == 0:
            lines.append("  ".join("-" * w for w in widths))

    peaks = [kib for _, kib in memory]
    spread = max(peaks) / min(peaks)
    memory_holds = spread <= MEMORY_SPREAD
    memory_line = "sheetpaint out.png tiles.txt, peak RSS: %s; largest / smallest %.2f, target %.2f: %s" % (
        ", ".join("%s tiles %s" % ("{:,}".format(t), mib(k)) for t, k in memory), spread, MEMORY_SPREAD,
        holds(memory_holds))

    # Each target over its rows.
    summary = []
    for task, peer, what in (("sheetcut gif", "giftopnm", "sheetcut of a GIF"),
                             ("sheetcut png", "pngtopnm", "sheetcut of an indexed PNG"),
                             ("sheetcut rgb png", "pngtopnm", "sheetcut of a truecolour PNG"),
                             ("sheetpaint png", "ppm+pnmtopng", "sheetpaint to PNG")):
        mine = [r for r in rows if r["task"] == task and r["peer"] == peer and r["target"] is not None]
        if not mine:
            summary.append("%s: no rows of %s tiles or more" % (what, "{:,}".format(TARGET_TILES)))
            continue
        misses = [r for r in mine if not r["holds"]]
        left_out = sum(1 for t, n in skipped_rows if t == task and n >= TARGET_TILES)
        summary.append("%s at most %.2f x %s from %s tiles: %s, %d of %d rows%s (%.3f to %.3f)%s" % (
            what, mine[0]["target"], peer, "{:,}".format(TARGET_TILES),
            # A target shown on only some of its rows is not shown to hold.
            holds(False) if misses else ("not every row run" if left_out else holds(True)),
            len(mine) - len(misses), len(mine), ", %d skipped" % left_out if left_out else "",
            min(r["ratio"] for r in mine), max(r["ratio"] for r in mine),
            "; missed: " + ", ".join("%s %s %d%s %.3f" % (
                "{:,}".format(r["tiles"]), r["style"], r["colours"], " " + r["form"] if r["form"] else "",
                r["ratio"]) for r in misses) if misses else ""))
    sized = [r for r in rows if r["png_bytes"]]
    if sized:
        larger = [r for r in sized if r["png_bytes"][0] > r["png_bytes"][1]]
        summary.append("sheetpaint's PNG never larger than pnmtopng's: %s, %d of %d sheets" % (
            holds(not larger), len(sized) - len(larger), len(sized)))
    summary.append("sheetpaint's PNG memory within %d %% from 1,300 to 200,000 tiles: %s (%.2f)" % (
        round((MEMORY_SPREAD - 1) * 100), holds(memory_holds), spread))
    befores = [r for r in rows if r["peer"] == "before"]
    if befores:
        worst = max(befores, key=lambda r: r["ratio"])
        over = [r for r in befores if r["ratio"] > BEFORE_SPREAD]
        summary.append("every row's median within %d %% of the build before (%s): %s, %d of %d rows "
                       "(%.3f to %.3f; slowest: %s %s, %s tiles of %s, %d colours)" % (
                           round((BEFORE_SPREAD - 1) * 100), BEFORE, holds(not over),
                           len(befores) - len(over), len(befores),
                           min(r["ratio"] for r in befores), worst["ratio"], worst["task"], worst["form"],
                           "{:,}".format(worst["tiles"]), worst["style"], worst["colours"]))
        counted = [r for r in befores if r["peer_instructions"]]
        if counted:
            ratios = [r["ours_instructions"] / r["peer_instructions"] for r in counted]
            summary.append("every row's instructions within %d %% of the build before: %s, %d of %d rows "
                           "(%.3f to %.3f)" % (
                               round((BEFORE_SPREAD - 1) * 100), holds(max(ratios) <= BEFORE_SPREAD),
                               sum(1 for x in ratios if x <= BEFORE_SPREAD), len(ratios), min(ratios),
                               max(ratios)))

    text = ("bench.py: started %s at a load average of %s, ended %s at %s\n"
            "medians over alternating rounds of hyperfine runs (warm cache, inputs and outputs %s); "
            "peak RSS from GNU time -v and instructions from callgrind, one run each\n" % (
                started["date"], started["load"], ended["date"], ended["load"],
                "on tmpfs" if on_tmpfs else "NOT on tmpfs")
            + "\n".join(lines) + "\n\n" + memory_line + "\n\ntargets:\n"
            + "".join("- %s\n" % s for s in summary)
            + ("\nskipped:\n" + "".join("- %s\n" % s for s in skipped) if skipped else ""))
    print()
    print(text, end="")
    with open(os.path.join(top, "results.txt"), "w") as f:
        f.write(text)
    with open(os.path.join(top, "results.json"), "w") as f:
        json.dump({"started": started, "ended": ended, "tmpfs": on_tmpfs, "rows": rows,
                   "memory": [{"tiles": t, "peak_rss_kib": k} for t, k in memory],
                   "memory_holds": memory_holds, "targets": summary, "skipped": skipped}, f, indent=1)
    print("(also in %s/results.txt and results.json; hyperfine's output in %s/hyperfine.log)" % (top, top))


if __name__ == "__main__":
    # A run stopped by a signal still removes its folder on tmpfs.
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda n, frame: sys.exit(128 + n))
    try:
        main()
    except BenchError as e:
        sys.exit("bench: error: %s" % e)
