#!/usr/bin/env python3
"""Draws the twelve lamp pictures as 15x15, 16-colour (4-bit) BMP files.

Usage: make_lamp_pictures.py OUTPUT_DIRECTORY

The lamp is drawn transparently with the colour of its bottom-left pixel as the
transparent colour, so every picture's background is one flat colour that the
lamp itself never uses (checked below, not just hoped for).
"""

import math
import struct
import sys
from pathlib import Path

SIZE = 15
CENTRE = 7

BLACK = (0, 0, 0)
GREY = (128, 128, 128)
SILVER = (192, 192, 192)
WHITE = (255, 255, 255)
YELLOW = (255, 255, 0)
OLIVE = (128, 128, 0)
PURPLE = (128, 0, 128)

# name stem, bright colour, dark colour, background
LIGHTS = [
    ("RED", (255, 0, 0), (128, 0, 0), OLIVE),
    ("GREEN", (0, 255, 0), (0, 128, 0), OLIVE),
    ("BLUE", (0, 0, 255), (0, 0, 128), OLIVE),
    # Yellow's dark shade is olive itself, hence the purple background.
    ("YELLOW", (255, 255, 0), (128, 128, 0), PURPLE),
    ("PURPLE", (255, 0, 255), (128, 0, 128), OLIVE),
]


def mix(colour, other, amount):
    """colour moved towards other by amount (0 to 1)."""
    return tuple(round(c + (o - c) * amount) for c, o in zip(colour, other))


def blank(colour):
    return [[colour] * SIZE for _ in range(SIZE)]


def lens_light(dx, dy, radius):
    """How much light from the top left falls on a glass dome at this point."""
    rr = (dx * dx + dy * dy) / (radius * radius)
    normal = (dx / radius, dy / radius, math.sqrt(max(0.0, 1.0 - rr)))
    light = (-0.45, -0.55, 0.70)
    return sum(n * l for n, l in zip(normal, light))


# The lit lens's highlight: a white spot up and left of the centre in a pale halo.
HIGHLIGHT = {(5, 4), (6, 4), (5, 5), (6, 5)}
HIGHLIGHT_HALO = {(5, 3), (6, 3), (4, 4), (7, 4), (4, 5), (7, 5), (5, 6), (6, 6)}
REFLECTION = {(5, 4), (6, 4), (5, 5)}


def lens_colour(x, y, bright, dark, lit):
    shaded = lens_light(x - CENTRE, y - CENTRE, 6.0) < 0.25
    if lit:
        if (x, y) in HIGHLIGHT:
            return WHITE
        if (x, y) in HIGHLIGHT_HALO:
            return mix(bright, WHITE, 0.55)
        return mix(bright, BLACK, 0.2) if shaded else bright
    # Unlit glass keeps only a faint reflection, and no glow.
    if (x, y) in REFLECTION:
        return mix(dark, WHITE, 0.3)
    return mix(dark, BLACK, 0.3) if shaded else dark


def draw_light(bright, dark, background, lit):
    pixels = blank(background)
    for y in range(SIZE):
        for x in range(SIZE):
            dx, dy = x - CENTRE, y - CENTRE
            distance = math.hypot(dx, dy)
            if distance > 7.6:
                continue
            if distance > 6.6:
                pixels[y][x] = BLACK
            elif distance > 5.5:
                # A lens set into the panel: the upper-left half of the bezel lies in
                # shadow, the lower-right half catches the light.
                facing = (dx + dy) / distance
                pixels[y][x] = GREY if facing < -0.35 else WHITE if facing > 0.35 else SILVER
            else:
                pixels[y][x] = lens_colour(x, y, bright, dark, lit)
    return pixels


# The bulb: a pear-shaped glass over a screw base, drawn from rows of (first, last) columns.
BULB_GLASS = {3: (5, 9), 4: (4, 10), 5: (4, 10), 6: (4, 10), 7: (4, 10), 8: (5, 9), 9: (6, 8)}
BULB_BASE = {10: (6, 8), 11: (6, 8), 12: (6, 8), 13: (7, 7)}
BULB_FILAMENT = [(5, 7), (6, 6), (7, 7), (8, 6), (9, 7)]
BULB_RAYS = [
    (7, 0), (7, 1),
    (1, 6), (2, 6),
    (12, 6), (13, 6),
    (2, 1), (3, 2),
    (12, 1), (11, 2),
    (2, 11), (3, 10),
    (12, 11), (11, 10),
]


def draw_bulb(lit):
    pixels = blank(OLIVE)
    glass = {(x, y) for y, (first, last) in BULB_GLASS.items() for x in range(first, last + 1)}
    glow = mix(YELLOW, WHITE, 0.6)
    for x, y in glass:
        edge = any((x + dx, y + dy) not in glass for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1)))
        if edge:
            pixels[y][x] = BLACK
        elif lit:
            pixels[y][x] = glow if abs(x - 7) <= 2 and 5 <= y <= 8 else WHITE
        else:
            # Unlit glass: white in the light, silver on its shaded lower right.
            pixels[y][x] = SILVER if x - 7 + y - 6 >= 2 else WHITE
    for x, y in BULB_FILAMENT:
        pixels[y][x] = YELLOW if lit else GREY
    for y, (first, last) in BULB_BASE.items():
        for x in range(first, last + 1):
            # Alternating shades read as the thread of the screw; black is the contact.
            pixels[y][x] = BLACK if y == 13 else SILVER if y % 2 == 0 else GREY
    if lit:
        for x, y in BULB_RAYS:
            pixels[y][x] = YELLOW
    return pixels


def write_bmp(path, pixels, background):
    colours = [background] + sorted({c for row in pixels for c in row} - {background})
    if len(colours) > 16:
        raise SystemExit(f"{path.name}: {len(colours)} colours, a 4-bit picture holds 16")
    colours += [BLACK] * (16 - len(colours))
    index = {colour: i for i, colour in reversed(list(enumerate(colours)))}

    row_bytes = ((SIZE * 4 + 31) // 32) * 4
    rows = bytearray()
    for row in reversed(pixels):  # BMP rows run bottom to top
        nibbles = [index[c] for c in row] + [0]
        packed = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, SIZE + 1, 2))
        rows += packed.ljust(row_bytes, b"\0")

    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)
    offset = 14 + 40 + len(palette)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info_header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 4, 0, len(rows), 2835, 2835, 16, 0)
    path.write_bytes(file_header + info_header + palette + bytes(rows))


def check_background(name, pixels, background):
    """The transparency colour comes from the bottom-left pixel and must never occur in the lamp."""
    if pixels[SIZE - 1][0] != background:
        raise SystemExit(f"{name}: bottom-left pixel is not the background")
    outside = set()
    todo = [(x, y) for x in range(SIZE) for y in range(SIZE) if x in (0, SIZE - 1) or y in (0, SIZE - 1)]
    while todo:
        x, y = todo.pop()
        if (x, y) in outside or not (0 <= x < SIZE and 0 <= y < SIZE) or pixels[y][x] != background:
            continue
        outside.add((x, y))
        todo += [(x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)]
    for y in range(SIZE):
        for x in range(SIZE):
            if pixels[y][x] == background and (x, y) not in outside:
                raise SystemExit(f"{name}: background colour inside the lamp at {x},{y}")


def pictures():
    for stem, bright, dark, background in LIGHTS:
        yield f"LED{stem}ON", draw_light(bright, dark, background, True), background
        yield f"LED{stem}OFF", draw_light(bright, dark, background, False), background
    yield "LEDBULBON", draw_bulb(True), OLIVE
    yield "LEDBULBOFF", draw_bulb(False), OLIVE


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    out = Path(argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, pixels, background in pictures():
        check_background(name, pixels, background)
        write_bmp(out / f"{name}.bmp", pixels, background)


if __name__ == "__main__":
    main(sys.argv)
