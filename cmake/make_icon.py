#!/usr/bin/env python3
"""Writes the program's icon (resource 101): a blue disc with a white speech mark, drawn at 16, 32
and 48 pixels as 32-bit images in one .ico file. Usage: make_icon.py OUT.ico"""
import struct
import sys


def pixel(x, y, size):
    # Coordinates of the pixel's centre in a unit square.
    u, v = (x + 0.5) / size, (y + 0.5) / size
    dx, dy = u - 0.5, v - 0.5
    r = (dx * dx + dy * dy) ** 0.5
    if r > 0.48:
        return (0, 0, 0, 0)
    # A white bubble: a smaller disc with a tail to the lower left.
    bx, by = u - 0.5, v - 0.46
    in_bubble = (bx * bx) / 0.075 + (by * by) / 0.05 <= 1.0
    in_tail = 0.26 <= u <= 0.42 and 0.6 <= v <= 0.76 and (v - 0.6) <= (0.42 - u) * 1.0
    if in_bubble or in_tail:
        return (255, 255, 255, 255)
    return (0xB0, 0x6C, 0x2B, 255)  # BGRA of #2B6CB0


def image(size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in reversed(range(size)):  # bottom-up
        rows.append(b"".join(struct.pack("BBBB", *pixel(x, y, size)) for x in range(size)))
    mask_stride = ((size + 31) // 32) * 4
    mask = b"\0" * (mask_stride * size)  # the alpha channel decides; the mask shows everything
    return header + b"".join(rows) + mask


def main():
    sizes = [16, 32, 48]
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
