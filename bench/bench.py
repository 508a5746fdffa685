#!/usr/bin/env python3
"""Times sheetcut and sheetpaint against netpbm's giftopnm and xpmtoppm,
and their PNG paths against what a user would run without them:
sheetpaint to PPM then pnmtopng, and pngtopnm.

    bench.py BUILD_DIR

Run by bench/run.sh (`make bench`), which has checked that the outside
tools are there. Makes the sheets in BUILD_DIR/bench (kept between runs,
remade when gen.py or pamtogif change), checks once that both tools and
both peers give back every tile and pixel, then times each pair side by
side with hyperfine and measures peak memory with GNU time. The table goes
to standard output and to BUILD_DIR/bench/results.txt, the figures to
BUILD_DIR/bench/results.json.
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
COLOURS = (16, 32)
# tiles, tiles across, hyperfine warmup runs, timed runs. A GIF is at most
# 65,535 rows high, so the largest sheet is 80 tiles across (1280 x 40000)
# instead of 20 (320 x 160000); sheetpaint paints it with -w 80.
SIZES = (
    (1300, 20, 3, 20),
    (40000, 20, 2, 10),
    (200000, 80, 1, 5),
)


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


def make_sheet(tiles, colours, across, outdir, want_stamp):
    """Generates one sheet and its GIFs unless they are there already."""
    stamp_file = os.path.join(outdir, "stamp")
    try:
        with open(stamp_file) as f:
            if f.read() == "%s %d %d %d" % (want_stamp, tiles, colours, across):
                return False
    except FileNotFoundError:
        pass
    run([sys.executable, os.path.join(HERE, "gen.py"), str(tiles), str(colours), str(across), outdir])
    ppm = os.path.join(outdir, "sheet.ppm")
    for name, flags in (("plain.gif", []), ("interlaced.gif", ["-interlace"])):
        with open(os.path.join(outdir, name), "wb") as out:
            result = subprocess.run(["pamtogif", *flags, ppm], stdout=out, stderr=subprocess.PIPE)
        if result.returncode != 0:
            raise BenchError("pamtogif %s failed:\n%s" % (ppm, result.stderr.decode(errors="replace")))
    with open(stamp_file, "w") as f:
        f.write("%s %d %d %d" % (want_stamp, tiles, colours, across))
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


def hyperfine(ours, peer, cwd, warmup, runs, json_path, log):
    """Medians in seconds of `ours` and `peer`, timed in one hyperfine run."""
    args = ["hyperfine", "--warmup", str(warmup), "--runs", str(runs), "--export-json", json_path,
            "--style", "basic", ours, peer]
    log.write("\n$ " + " ".join(shlex.quote(a) for a in args) + "\n")
    log.flush()
    result = subprocess.run(args, cwd=cwd, stdout=log, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        raise BenchError("hyperfine failed; see " + log.name)
    with open(json_path) as f:
        results = json.load(f)["results"]
    return results[0]["median"], results[1]["median"]


def seconds(t):
    return "%.1f ms" % (t * 1000) if t < 1 else "%.2f s" % t


def mib(kib):
    return "%.1f MiB" % (kib / 1024)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: bench.py BUILD_DIR")
    build = os.path.abspath(sys.argv[1])
    sheetcut = os.path.join(build, "sheetcut")
    sheetpaint = os.path.join(build, "sheetpaint")
    top = os.path.join(build, "bench")
    os.makedirs(top, exist_ok=True)

    sheets = [(tiles, colours, across, warmup, runs, os.path.join(top, "t%d-c%d" % (tiles, colours)))
              for tiles, across, warmup, runs in SIZES for colours in COLOURS]
    want = stamp()
    print("making %d sheets in %s (pamtogif, plain and -interlace) ..." % (len(sheets), top), flush=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        jobs = [pool.submit(make_sheet, t, c, a, d, want) for t, c, a, _, _, d in sheets]
        made = sum(job.result() for job in jobs)
    print("  %d made, %d up to date" % (made, len(sheets) - made), flush=True)

    # Once per sheet: every tile and pixel comes back, from our tools and
    # from the peers alike, and the peak memory of each.
    print("checking tile counts and pixels, measuring peak memory ...", flush=True)
    rss = {}
    for tiles, colours, across, _, _, d in sheets:
        for gif in ("plain", "interlaced"):
            rss[(d, "cut", gif, "ours")] = peak_rss(
                "%s %s.gif out.txt" % (shlex.quote(sheetcut), gif), d)
            with open(os.path.join(d, "out.txt"), "rb") as f:
                count = sum(1 for line in f if line.startswith(b"# tile "))
            if count != tiles:
                raise BenchError("sheetcut %s/%s.gif wrote %d tiles, not %d" % (d, gif, count, tiles))
            rss[(d, "cut", gif, "peer")] = peak_rss("giftopnm %s.gif > peer.ppm" % gif, d)
            same_pixels(os.path.join(d, "peer.ppm"), os.path.join(d, "sheet.ppm"),
                        "giftopnm %s/%s.gif" % (d, gif))
        rss[(d, "paint", "", "ours")] = peak_rss(paint_command(sheetpaint, across), d)
        same_pixels(os.path.join(d, "out.ppm"), os.path.join(d, "sheet.ppm"),
                    "sheetpaint of %s/tiles.txt" % d)
        rss[(d, "paint", "", "peer")] = peak_rss("xpmtoppm sheet.xpm > peer.ppm", d)
        same_pixels(os.path.join(d, "peer.ppm"), os.path.join(d, "sheet.ppm"),
                    "xpmtoppm %s/sheet.xpm" % d)
        # PNG: sheetpaint's own against PPM and pnmtopng; the sheet it paints
        # is then the PNG that sheetcut cuts against pngtopnm.
        rss[(d, "paint", "png", "ours")] = peak_rss(paint_command(sheetpaint, across, "painted.png"), d)
        rss[(d, "paint", "png", "peer")] = peak_rss(png_peer_command(sheetpaint, across), d)
        run(["sh", "-c", "pngtopnm painted.png > peer.ppm"], cwd=d)
        same_pixels(os.path.join(d, "peer.ppm"), os.path.join(d, "sheet.ppm"),
                    "sheetpaint of %s/tiles.txt to PNG" % d)
        rss[(d, "cut", "png", "ours")] = peak_rss(
            "%s painted.png out.txt" % shlex.quote(sheetcut), d)
        with open(os.path.join(d, "out.txt"), "rb") as f:
            count = sum(1 for line in f if line.startswith(b"# tile "))
        if count != tiles:
            raise BenchError("sheetcut %s/painted.png wrote %d tiles, not %d" % (d, count, tiles))
        rss[(d, "cut", "png", "peer")] = peak_rss("pngtopnm painted.png > peer.ppm", d)
    print("  all tiles and pixels come back", flush=True)

    rows = []
    log_path = os.path.join(top, "hyperfine.log")
    with open(log_path, "w") as log:
        for tiles, colours, across, warmup, runs, d in sheets:
            pairs = [
                ("sheetcut plain", "giftopnm", "cut", "plain",
                 "%s plain.gif out.txt" % shlex.quote(sheetcut), "giftopnm plain.gif > peer.ppm"),
                ("sheetcut interlaced", "giftopnm", "cut", "interlaced",
                 "%s interlaced.gif out.txt" % shlex.quote(sheetcut),
                 "giftopnm interlaced.gif > peer.ppm"),
                ("sheetpaint", "xpmtoppm", "paint", "",
                 paint_command(sheetpaint, across),
                 "xpmtoppm sheet.xpm > peer.ppm"),
                ("sheetpaint png", "ppm+pnmtopng", "paint", "png",
                 paint_command(sheetpaint, across, "out.png"),
                 png_peer_command(sheetpaint, across)),
                ("sheetcut png", "pngtopnm", "cut", "png",
                 "%s painted.png out.txt" % shlex.quote(sheetcut),
                 "pngtopnm painted.png > peer.ppm"),
            ]
            for name, peer_name, task, gif, ours_cmd, peer_cmd in pairs:
                print("timing %-19s vs %-8s %6d tiles, %d colours (%d runs) ..." % (
                    name, peer_name, tiles, colours, runs), flush=True)
                json_path = os.path.join(d, "%s-%s.json" % (task, gif or "text"))
                ours, peer = hyperfine(ours_cmd, peer_cmd, d, warmup, runs, json_path, log)
                sizes = ""
                if name == "sheetpaint png":
                    sizes = "%s vs %s" % ("{:,}".format(os.path.getsize(os.path.join(d, "out.png"))),
                                          "{:,}".format(os.path.getsize(os.path.join(d, "peer.png"))))
                rows.append({"task": name, "peer": peer_name, "tiles": tiles, "colours": colours,
                             "png_bytes": sizes,
                             "width": across * 16, "height": tiles // across * 16,
                             "ours_median_s": ours, "peer_median_s": peer, "ratio": ours / peer,
                             "ours_rss_kib": rss[(d, task, gif, "ours")],
                             "peer_rss_kib": rss[(d, task, gif, "peer")], "runs": runs})
        for _, _, _, _, _, d in sheets:  # outputs only; the inputs stay for the next run
            for name in ("out.txt", "out.ppm", "peer.ppm", "out.png", "peer.png", "painted.png"):
                try:
                    os.remove(os.path.join(d, name))
                except FileNotFoundError:
                    pass

    header = ("task", "peer", "tiles", "col", "sheet", "ours", "peer", "ours/peer",
              "ours RSS", "peer RSS", "PNG bytes, ours vs peer")
    table = [header] + [(
        r["task"], r["peer"], "{:,}".format(r["tiles"]), str(r["colours"]),
        "%dx%d" % (r["width"], r["height"]), seconds(r["ours_median_s"]),
        seconds(r["peer_median_s"]), "%.2f" % r["ratio"], mib(r["ours_rss_kib"]),
        mib(r["peer_rss_kib"]), r["png_bytes"]) for r in rows]
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    lines = []
    for n, row in enumerate(table):
        cells = [cell.ljust(w) if i < 2 else cell.rjust(w) for i, (cell, w) in enumerate(zip(row, widths))]
        lines.append("  ".join(cells).rstrip())
        if n == 0:
            lines.append("  ".join("-" * w for w in widths))
    text = ("medians of hyperfine runs (warm cache); peak RSS from GNU time -v, one run each\n" +
            "\n".join(lines) + "\n")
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
