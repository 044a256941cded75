#!/usr/bin/python3
"""Writes the three sample pictures that ship with the project, the kinds a
modder brings: a drawn title (PNG), a photograph-like scene (JPEG) and a
pixel-art sprite sheet (an indexed PNG in a paint program's own palette).

Everything is drawn here, from numbers: no fonts, no outside files, the same
bytes on every run (Pillow's encoders with fixed settings). Needs Pillow
(Debian's python3-pil):

    /usr/bin/python3 samples/make-samples.py [DIR]    (DIR: samples/ by default)
"""
import math
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFilter

# A 5 x 7 block font for the letters the pictures use.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    " ": ["00000"] * 7,
}


def text_width(text, scale):
    return (len(text) * 6 - 1) * scale


def draw_text(draw, text, x, y, scale, fill):
    for ch in text:
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    draw.rectangle([x + col * scale, y + row * scale,
                                    x + (col + 1) * scale - 1, y + (row + 1) * scale - 1], fill=fill)
        x += 6 * scale


def title(path):
    """A drawn title screen: a night-sky gradient, stars, a framed heading."""
    w, h = 640, 480
    img = Image.new("RGB", (w, h))
    px = img.load()
    for y in range(h):
        t = y / (h - 1)
        colour = (int(10 + 60 * t), int(10 + 20 * t), int(60 + 90 * t))
        for x in range(w):
            px[x, y] = colour
    rng = random.Random(7)
    draw = ImageDraw.Draw(img)
    for _ in range(120):
        x, y = rng.randrange(w), rng.randrange(h * 2 // 3)
        draw.point((x, y), fill=(255, 255, 220))
    draw.rectangle([40, 80, w - 41, 280], outline=(250, 200, 60), width=6)
    heading, scale = "MY MOD", 13
    x = (w - text_width(heading, scale)) // 2
    draw_text(draw, heading, x + 6, 130 + 6, scale, (30, 0, 40))      # shadow
    draw_text(draw, heading, x, 130, scale, (250, 200, 60))
    line, scale = "PRESS ANY KEY", 4
    draw_text(draw, line, (w - text_width(line, scale)) // 2, 380, scale, (240, 240, 240))
    img.save(path, optimize=True)


def scene(path):
    """A photograph-like harbour at dusk: smooth gradients, a glowing sun,
    hills, a sea with ripples, and the grain of a camera."""
    w, h = 640, 480
    img = Image.new("RGB", (w, h))
    px = img.load()
    horizon = 300
    sun_x, sun_y = 430, 250
    rng = random.Random(11)
    for y in range(h):
        for x in range(w):
            if y < horizon:
                t = y / horizon
                r, g, b = 40 + 200 * t, 60 + 110 * t, 140 - 40 * t
                d = math.hypot(x - sun_x, y - sun_y)
                glow = math.exp(-d / 90.0)
                r, g, b = r + 120 * glow, g + 90 * glow, b + 30 * glow
                if d < 34:
                    r, g, b = 255, 236, 180
            else:
                t = (y - horizon) / (h - horizon)
                ripple = 0.5 + 0.5 * math.sin(x / 9.0 + y * y / 40.0)
                r, g, b = 30 + 60 * (1 - t), 50 + 60 * (1 - t), 90 + 50 * (1 - t)
                if abs(x - sun_x) < 60 - 40 * t and ripple > 0.6:
                    r, g, b = r + 120, g + 90, b + 40
            n = rng.gauss(0, 4)
            px[x, y] = tuple(max(0, min(255, int(c + n))) for c in (r, g, b))
    draw = ImageDraw.Draw(img)
    hills = [(0, 270), (90, 230), (180, 255), (260, 215), (340, 262), (420, 292), (0, 300)]
    draw.polygon([(0, horizon)] + hills[:-1] + [(420, horizon)], fill=(36, 44, 38))
    # A lighthouse and a pier.
    draw.polygon([(120, 230), (132, 230), (136, 300), (116, 300)], fill=(210, 205, 195))
    draw.rectangle([114, 222, 138, 230], fill=(170, 40, 30))
    draw.rectangle([150, 296, 380, 303], fill=(60, 40, 30))
    img = img.filter(ImageFilter.GaussianBlur(0.8))
    img.save(path, quality=88, optimize=True)


SPRITES = [
    # a hero
    ["...KKKK...", "..KSSSSK..", "..KSKSKK..", "..KSSSSK..", "...KRRK...",
     "..KRRRRK..", ".KSKRRKSK.", "...KBBK...", "..KBK.KBK.", "..KK...KK."],
    # a coin
    ["...KKKK...", "..KYYYYK..", ".KYYWYYYK.", ".KYWYYYYK.", ".KYYYYYYK.",
     ".KYYYYYYK.", ".KYYYYYYK.", "..KYYYYK..", "...KKKK...", ".........."],
    # a slime
    ["..........", "..........", "...KKKK...", "..KGGGGK..", ".KGWGGWGK.",
     ".KGKGGKGK.", "KGGGGGGGGK", "KGGGGGGGGK", ".KKKKKKKK.", ".........."],
    # a heart
    ["..........", ".KK...KK..", "KRRK.KRRK.", "KRWRKRRRK.", "KRRRRRRRK.",
     ".KRRRRRK..", "..KRRRK...", "...KRK....", "....K.....", ".........."],
]
# A paint program's own palette, near the game's colours but not on them.
COLOURS = {".": (24, 28, 60), "K": (8, 8, 8), "S": (236, 188, 150), "R": (200, 36, 36),
           "B": (40, 60, 190), "Y": (250, 210, 40), "W": (252, 252, 252), "G": (60, 190, 70)}


def sprites(path):
    """A pixel-art sprite sheet, 320 x 200 (the screen's size: taken as made
    for it), each art pixel a 4 x 4 block, in an indexed palette."""
    keys = list(COLOURS)
    img = Image.new("P", (320, 200), 0)
    palette = []
    for k in keys:
        palette += COLOURS[k]
    img.putpalette(palette + [0, 0, 0] * (256 - len(keys)))
    draw = ImageDraw.Draw(img)
    block = 4
    for i, art in enumerate(SPRITES):
        for copy in range(3):
            ox, oy = 16 + i * 76, 16 + copy * 60
            for y, row in enumerate(art):
                for x, ch in enumerate(row):
                    if ch != ".":
                        draw.rectangle([ox + x * block, oy + y * block,
                                        ox + (x + 1) * block - 1, oy + (y + 1) * block - 1],
                                       fill=keys.index(ch))
    draw.rectangle([0, 196, 319, 199], fill=keys.index("G"))
    img.save(path, optimize=True)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    title(os.path.join(out, "title.png"))
    scene(os.path.join(out, "harbour.jpg"))
    sprites(os.path.join(out, "sprites.png"))


if __name__ == "__main__":
    main()
