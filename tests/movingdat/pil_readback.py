#!/usr/bin/env python3
"""The GIFs movingdat unpack writes, read back by PIL (an independent decoder).

Usage: pil_readback.py MOVINGDAT PALETTE_TABLE_H

For several data files (random, blank, all colour 15, stripes, one and two
pictures), unpacks them and checks every written GIF: GIF89a, 320 x 200, the
sixteen fixed colours (4 x digit on the 6-bit scale, scaled as
round(v * 255 / 63)) and, pixel by pixel, the colour index the four planes
give: bit j of the index of pixel (x, r) is bit 7 - x % 8 of byte
160 r + 40 j + x // 8 of the picture's 32,000-byte record.
"""
import os
import random
import re
import subprocess
import sys
import tempfile

from PIL import Image

WIDTH, HEIGHT, RECORD = 320, 200, 32000


def fixed_palette(header_path):
    text = open(header_path, encoding="utf-8").read()
    table = re.search(r'kPaletteDigitTable\s*=\s*"([0-9A-F]{64})"', text).group(1)
    rgb = []
    for c in range(16):
        for digit in table[4 * c:4 * c + 3]:
            v = 4 * int(digit, 16)
            rgb.append((v * 255 + 31) // 63)
    return rgb


def indices_of(record):
    out = bytearray(WIDTH * HEIGHT)
    for r in range(HEIGHT):
        row = record[160 * r:160 * r + 160]
        for x in range(WIDTH):
            bit = 7 - x % 8
            index = 0
            for j in range(4):
                index |= ((row[40 * j + x // 8] >> bit) & 1) << j
            out[r * WIDTH + x] = index
    return bytes(out)


def data_files():
    rnd = random.Random(9)
    stripes = bytearray()
    for r in range(HEIGHT):
        for j in range(4):
            stripes += bytes([(0xF0 >> j) if r % (j + 2) else 0x0F] * 40)
    return {
        "random": bytes(rnd.getrandbits(8) for _ in range(3 * RECORD)),
        "blank": bytes(3 * RECORD),
        "colour15": bytes([0xFF]) * (3 * RECORD),
        "stripes-one": bytes(stripes),
        "random-two": bytes(rnd.getrandbits(8) for _ in range(2 * RECORD)),
    }


def main():
    movingdat, header = sys.argv[1], sys.argv[2]
    want_palette = fixed_palette(header)
    failures = 0
    checked = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, data in data_files().items():
            path = os.path.join(tmp, name + ".dat")
            with open(path, "wb") as f:
                f.write(data)
            out = os.path.join(tmp, name)
            run = subprocess.run([movingdat, "unpack", path, "-o", out], capture_output=True)
            if run.returncode != 0:
                print(f"{name}: unpack failed: have status {run.returncode}, want 0: {run.stderr!r}")
                failures += 1
                continue
            pictures = len(data) // RECORD
            written = sorted(os.listdir(out))
            want_files = [f"picture-{p + 1}.gif" for p in range(pictures)]
            if written != want_files:
                print(f"{name}: have files {written}, want {want_files}")
                failures += 1
            for p in range(pictures):
                gif = os.path.join(out, f"picture-{p + 1}.gif")
                with open(gif, "rb") as f:
                    if f.read(6) != b"GIF89a":
                        print(f"{gif}: not a GIF89a header")
                        failures += 1
                with Image.open(gif) as im:
                    im.load()
                    checked += 1
                    if im.format != "GIF" or im.mode != "P" or im.size != (WIDTH, HEIGHT):
                        print(f"{gif}: have {im.format} {im.mode} {im.size}, want GIF P (320, 200)")
                        failures += 1
                        continue
                    palette = im.getpalette()[:48]
                    if palette != want_palette:
                        print(f"{gif}: palette: have {palette}, want {want_palette}")
                        failures += 1
                    have = bytes(im.getdata())
                    want = indices_of(data[p * RECORD:(p + 1) * RECORD])
                    if have != want:
                        first = next(i for i in range(len(want)) if have[i] != want[i])
                        print(f"{gif}: pixel ({first % WIDTH}, {first // WIDTH}): "
                              f"have {have[first]}, want {want[first]}")
                        failures += 1
    print(f"{checked} GIFs read back with PIL, {failures} failures")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
