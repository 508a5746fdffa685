#!/usr/bin/env python3
"""Makes the example GIF sheets from the example tile text files.

Paints each tile text file with sheetpaint, then encodes the sheet as a GIF
whose colour table is the file's colour lines in their order, so that
colours 0 and 1 stay in place and the filler still ends the sheet when
sheetcut reads it back. Needs Pillow; run from the project root:

    python3 examples/make-gifs.py build/sheetpaint
"""
import os
import re
import subprocess
import sys
import tempfile

from PIL import Image

COLOUR_LINE = re.compile(r"^[A-Za-z0-9] = \((\d+), (\d+), (\d+)\)$")


def colour_lines(path):
    colours = []
    with open(path) as f:
        for line in f:
            m = COLOUR_LINE.match(line.rstrip("\n"))
            if not m:
                break
            colours.append(tuple(int(v) for v in m.groups()))
    return colours


def main():
    sheetpaint = sys.argv[1] if len(sys.argv) > 1 else "build/sheetpaint"
    here = os.path.dirname(os.path.abspath(__file__))
    for name in ("monsters", "objects", "other"):
        text = os.path.join(here, name + ".txt")
        colours = colour_lines(text)
        with tempfile.TemporaryDirectory() as tmp:
            sheet = os.path.join(tmp, name + ".ppm")
            subprocess.run([sheetpaint, sheet, text], check=True)
            rgb = Image.open(sheet).convert("RGB")
            index = {c: i for i, c in enumerate(colours)}
            image = Image.new("P", rgb.size)
            image.putdata([index[c] for c in rgb.getdata()])
            image.putpalette([v for c in colours for v in c])
            image.save(os.path.join(here, name + ".gif"), optimize=False, interlace=False)


if __name__ == "__main__":
    main()
