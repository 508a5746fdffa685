#!/usr/bin/env python3
"""Times sheetcut and sheetpaint against the tools a user would reach for
instead: sheetcut against netpbm's giftopnm, giflib's gif2rgb and
stb_image (bench_stbgif), sheetpaint against xpmtoppm, and their PNG paths
against sheetpaint to PPM then pnmtopng, and pngtopnm (of the painted PNG and of
the same saved as truecolour); with a floor row for
each tool, `cat` of the same input and output bytes.

    bench.py BUILD_DIR

Run by bench/run.sh (`make bench`), which has checked that the outside
tools are there. Makes the sheets in BUILD_DIR/bench (kept between runs,
remade when gen.py or pamtogif change): 1,300 and 40,000 tiles, 16 and 32
colours, blocky art and (40,000 tiles) noise; with BENCH_LARGE=1 also
200,000 tiles. Checks once that both tools and every peer give back every
tile and pixel, then times each tool and its peers in alternating rounds
of hyperfine runs, all of one round's commands side by side, and takes
medians over the rounds; peak memory from GNU time. The table goes to
standard output and to BUILD_DIR/bench/results.txt, the figures to
BUILD_DIR/bench/results.json.
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
COLOURS = (16, 32)
# tiles, tiles across, style, warmup runs, runs a round, rounds. A GIF is
# at most 65,535 rows high, so the largest sheet is 80 tiles across (1280 x
# 40000) instead of 20 (320 x 160000); sheetpaint paints it with -w 80.
SIZES = [
    (1300, 20, "art", 3, 5, 4),
    (40000, 20, "art", 1, 3, 3),
    (40000, 20, "random", 1, 3, 3),
]
if os.environ.get("BENCH_LARGE") == "1":
    SIZES.append((200000, 80, "art", 1, 2, 2))


class BenchError(Exception):
    pass


def run(args, **kwargs):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
    if result.returncode != 0:
        raise BenchError("%s failed (exit %d):\n%s" % (
            " ".join(map(str, args)), result.returncode, result.stderr.decode(errors="replace")))
    return result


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


def stamp():
    pamtogif = subprocess.run(["pamtogif", "--version"], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT).stdout
    with open(os.path.join(HERE, "gen.py"), "rb") as f:
        return hashlib.sha256(f.read() + pamtogif).hexdigest()


def make_sheet(tiles, colours, across, style, outdir, want_stamp):
    """Generates one sheet and its GIFs unless they are there already."""
    stamp_file = os.path.join(outdir, "stamp")
    want = "%s %d %d %d %s" % (want_stamp, tiles, colours, across, style)
    try:
        with open(stamp_file) as f:
            if f.read() == want:
                return False
    except FileNotFoundError:
        pass
    run([sys.executable, os.path.join(HERE, "gen.py"), str(tiles), str(colours), str(across), outdir,
         style])
    ppm = os.path.join(outdir, "sheet.ppm")
    for name, flags in (("plain.gif", []), ("interlaced.gif", ["-interlace"])):
        with open(os.path.join(outdir, name), "wb") as out:
            result = subprocess.run(["pamtogif", *flags, ppm], stdout=out, stderr=subprocess.PIPE)
        if result.returncode != 0:
            raise BenchError("pamtogif %s failed:\n%s" % (ppm, result.stderr.decode(errors="replace")))
    with open(stamp_file, "w") as f:
        f.write(want)
    return True


def paint_command(sheetpaint, across, sheet="out.ppm"):
    """sheetpaint with its default width where the sheet has it."""
    width = "" if across == 20 else " -w %d" % across
    return "%s%s %s tiles.txt" % (shlex.quote(sheetpaint), width, sheet)


def png_peer_command(sheetpaint, across):
    """What a user runs for a PNG sheet without PNG output: PPM, then pnmtopng."""
    return "%s && pnmtopng out.ppm > peer.png" % paint_command(sheetpaint, across)


def peak_rss(command, cwd):
    """Runs `command` (a shell line) once under GNU time; its peak RSS in KiB."""
    result = run(["/usr/bin/time", "-v", "sh", "-c", command], cwd=cwd)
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


def seconds(t):
    return "%.1f ms" % (t * 1000) if t < 1 else "%.2f s" % t


def mib(kib):
    return "%.1f MiB" % (kib / 1024)


def count_tiles(path):
    with open(path, "rb") as f:
        return sum(1 for line in f if line.startswith(b"# tile "))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: bench.py BUILD_DIR")
    build = os.path.abspath(sys.argv[1])
    sheetcut = shlex.quote(os.path.join(build, "sheetcut"))
    sheetpaint = os.path.join(build, "sheetpaint")
    stbgif = os.path.join(build, "bench_stbgif")
    have_stb = os.access(stbgif, os.X_OK)
    top = os.path.join(build, "bench")
    os.makedirs(top, exist_ok=True)

    sheets = [(tiles, colours, across, style, warmup, runs, rounds,
               os.path.join(top, "t%d-c%d%s" % (tiles, colours, "" if style == "art" else "-" + style)))
              for tiles, across, style, warmup, runs, rounds in SIZES for colours in COLOURS]
    want = stamp()
    print("making %d sheets in %s (pamtogif, plain and -interlace) ..." % (len(sheets), top), flush=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 2)) as pool:
        jobs = [pool.submit(make_sheet, t, c, a, st, d, want) for t, c, a, st, _, _, _, d in sheets]
        made = sum(job.result() for job in jobs)
    print("  %d made, %d up to date" % (made, len(sheets) - made), flush=True)
    if not have_stb:
        print("  %s is not built (Debian package libstb-dev): no stb_image rows" % stbgif, flush=True)

    def groups(tiles, across, style):
        """(task, key, [(peer name, command)...]); ours first, as "ours"."""
        result = []
        for gif in ("plain", "interlaced"):
            peers = [("ours", "%s %s.gif out.txt" % (sheetcut, gif)),
                     ("giftopnm", "giftopnm %s.gif > peer.ppm" % gif),
                     ("gif2rgb", "gif2rgb -1 -o peer.rgb %s.gif" % gif)]
            if have_stb:
                peers.append(("stb_image", "%s %s.gif peer.ppm" % (shlex.quote(stbgif), gif)))
            peers.append(("cat (floor)", "cat %s.gif tiles.txt > floor.out" % gif))
            result.append(("sheetcut " + gif, "cut-" + gif, peers))
        result.append(("sheetpaint", "paint", [
            ("ours", paint_command(sheetpaint, across)),
            ("xpmtoppm", "xpmtoppm sheet.xpm > peer.ppm"),
            ("cat (floor)", "cat tiles.txt sheet.ppm > floor.out")]))
        if style == "art":
            result.append(("sheetpaint png", "paint-png", [
                ("ours", paint_command(sheetpaint, across, "out.png")),
                ("ppm+pnmtopng", png_peer_command(sheetpaint, across))]))
            result.append(("sheetcut png", "cut-png", [
                ("ours", "%s painted.png out.txt" % sheetcut),
                ("pngtopnm", "pngtopnm painted.png > peer.ppm")]))
            # The painted sheet as an editor may save it: truecolour, no palette.
            result.append(("sheetcut rgb png", "cut-rgb-png", [
                ("ours", "%s rgb.png out.txt" % sheetcut),
                ("pngtopnm", "pngtopnm rgb.png > peer.ppm")]))
        return result

    # Once per sheet: every tile and pixel comes back, from our tools and
    # from the peers alike, and the peak memory of each command.
    print("checking tile counts and pixels, measuring peak memory ...", flush=True)
    rss = {}
    for tiles, colours, across, style, _, _, _, d in sheets:
        ppm = os.path.join(d, "sheet.ppm")
        run(["sh", "-c", paint_command(sheetpaint, across, "painted.png")], cwd=d)
        if style == "art":
            run(["sh", "-c", "pngtopam painted.png | pamtopng > rgb.png"], cwd=d)
        for task, key, peers in groups(tiles, across, style):
            for peer, command in peers:
                rss[(d, key, peer)] = peak_rss(command, d)
                what = "%s in %s" % (command, d)
                if peer == "ours" and key.startswith("cut"):
                    if count_tiles(os.path.join(d, "out.txt")) != tiles:
                        raise BenchError("%s: not %d tiles" % (what, tiles))
                elif peer == "ours" and key == "paint":
                    same_pixels(os.path.join(d, "out.ppm"), ppm, what)
                elif peer == "ours" and key == "paint-png":
                    run(["sh", "-c", "pngtopnm out.png > peer.ppm"], cwd=d)
                    same_pixels(os.path.join(d, "peer.ppm"), ppm, what)
                elif peer in ("giftopnm", "stb_image", "xpmtoppm", "pngtopnm"):
                    same_pixels(os.path.join(d, "peer.ppm"), ppm, what)
                elif peer == "gif2rgb":
                    with open(os.path.join(d, "peer.rgb"), "rb") as f:
                        if f.read() != raster(ppm)[1]:
                            raise BenchError("%s: the pixels differ from %s" % (what, ppm))
    print("  all tiles and pixels come back", flush=True)

    rows = []
    log_path = os.path.join(top, "hyperfine.log")
    with open(log_path, "w") as log:
        for tiles, colours, across, style, warmup, runs, rounds, d in sheets:
            for task, key, peers in groups(tiles, across, style):
                print("timing %-19s %6d tiles, %d colours, %s, against %s (%d rounds of %d runs) ..." % (
                    task, tiles, colours, style, ", ".join(p for p, _ in peers[1:]), rounds, runs), flush=True)
                medians = hyperfine([c for _, c in peers], d, warmup, runs, rounds,
                                    os.path.join(d, key + ".json"), log)
                sizes = ""
                if key == "paint-png":
                    sizes = "%s vs %s" % ("{:,}".format(os.path.getsize(os.path.join(d, "out.png"))),
                                          "{:,}".format(os.path.getsize(os.path.join(d, "peer.png"))))
                for (peer, _), median in list(zip(peers, medians))[1:]:
                    rows.append({"task": task, "peer": peer, "tiles": tiles, "colours": colours,
                                 "style": style, "png_bytes": sizes,
                                 "width": across * 16, "height": tiles // across * 16,
                                 "ours_median_s": medians[0], "peer_median_s": median,
                                 "ratio": medians[0] / median,
                                 "ours_rss_kib": rss[(d, key, "ours")],
                                 "peer_rss_kib": rss[(d, key, peer)],
                                 "runs": runs * rounds})
        for sheet in sheets:  # outputs only; the inputs stay for the next run
            for name in ("out.txt", "out.ppm", "peer.ppm", "peer.rgb", "floor.out", "out.png",
                         "peer.png", "painted.png", "rgb.png"):
                try:
                    os.remove(os.path.join(sheet[-1], name))
                except FileNotFoundError:
                    pass

    header = ("task", "peer", "tiles", "style", "col", "sheet", "ours", "peer", "ours/peer",
              "ours RSS", "peer RSS", "PNG bytes, ours vs peer")
    table = [header] + [(
        r["task"], r["peer"], "{:,}".format(r["tiles"]), r["style"], str(r["colours"]),
        "%dx%d" % (r["width"], r["height"]), seconds(r["ours_median_s"]),
        seconds(r["peer_median_s"]), "%.2f" % r["ratio"], mib(r["ours_rss_kib"]),
        mib(r["peer_rss_kib"]), r["png_bytes"]) for r in rows]
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    lines = []
    for n, row in enumerate(table):
        cells = [cell.ljust(w) if i < 2 or i == 3 else cell.rjust(w)
                 for i, (cell, w) in enumerate(zip(row, widths))]
        lines.append("  ".join(cells).rstrip())
        if n == 0:
            lines.append("  ".join("-" * w for w in widths))
    text = ("medians over alternating rounds of hyperfine runs (warm cache); peak RSS from GNU time -v, "
            "one run each\n" + "\n".join(lines) + "\n")
    print()
    print(text, end="")
    with open(os.path.join(top, "results.txt"), "w") as f:
        f.write(text)
    with open(os.path.join(top, "results.json"), "w") as f:
        json.dump(rows, f, indent=1)
    print("(also in %s/results.txt and results.json; hyperfine's output in %s)" % (top, log_path))


if __name__ == "__main__":
    try:
        main()
    except BenchError as e:
        sys.exit("bench: error: %s" % e)
