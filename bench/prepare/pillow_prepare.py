"""Pillow doing prepare's job, as speed.sh times it: each image drafted
(JPEG's DCT scaling, to no less than twice the size shown), reduced and
resized to cover 320 x 200 (the middle kept), and quantized onto the 16
fixed colours with Floyd-Steinberg; a GIF each.

    python3 pillow_prepare.py PALETTE.png OUT_DIR IMAGE...
"""
import os
import sys

from PIL import Image


def fixed_palette(path):
    colours = sorted(set(Image.open(path).convert("RGB").getdata()))
    flat = [v for rgb in colours for v in rgb]
    flat += flat[:3] * (256 - len(colours))
    palette = Image.new("P", (1, 1))
    palette.putpalette(flat)
    return palette


def prepare(path, palette, out):
    image = Image.open(path)
    w, h = image.size
    k = max(320 / w, 200 / h)
    image.draft("RGB", (max(1, int(w * k * 2)), max(1, int(h * k * 2))))
    image = image.convert("RGB")
    w, h = image.size
    k = max(320 / w, 200 / h)
    cw, ch = 320 / k, 200 / k
    box = ((w - cw) / 2, (h - ch) / 2, (w + cw) / 2, (h + ch) / 2)
    image = image.resize((320, 200), Image.Resampling.LANCZOS, box=box, reducing_gap=2.0)
    image.quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG).save(out)


def main():
    palette = fixed_palette(sys.argv[1])
    for path in sys.argv[3:]:
        name = os.path.splitext(os.path.basename(path))[0] + ".gif"
        prepare(path, palette, os.path.join(sys.argv[2], name))


if __name__ == "__main__":
    main()
