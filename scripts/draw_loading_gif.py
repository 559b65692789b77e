#!/usr/bin/env python3
"""Draws the tour's loading picture: a ring of twelve dots whose bright dot turns, as an
animated GIF of 64 x 64 pixels. Run: python3 scripts/draw_loading_gif.py resources/viewer/loading.gif"""
import math
import struct
import sys

SIZE, FRAMES, DOTS, GREYS = 64, 12, 12, 16


def frame_pixels(step):
    px = bytearray(SIZE * SIZE)  # colour 0 is the black background
    for d in range(DOTS):
        angle = 2 * math.pi * d / DOTS
        cx = SIZE / 2 + 22 * math.sin(angle)
        cy = SIZE / 2 - 22 * math.cos(angle)
        age = (step - d) % DOTS  # 0: the dot the ring is at now
        level = max(3, GREYS - 1 - age * 1.3)
        for y in range(SIZE):
            for x in range(SIZE):
                r = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if r <= 5.0:
                    px[y * SIZE + x] = int(level)
    return px


def lzw_stream(pixels, min_code=4):
    """Codes of a fixed width: a clear code before every run of a few pixels keeps the table
    from growing, which every decoder reads back exactly."""
    clear, end, width = 1 << min_code, (1 << min_code) + 1, min_code + 1
    codes = []
    for i, p in enumerate(pixels):
        if i % 12 == 0:
            codes.append(clear)
        codes.append(p)
    codes.append(end)
    out, acc, bits = bytearray(), 0, 0
    for c in codes:
        acc |= c << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    blocks = bytearray([min_code])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return blocks + b"\x00"


def main(path):
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", SIZE, SIZE, 0xF0 | 3, 0, 0)  # global table of 16 colours
    for g in range(GREYS):
        v = g * 255 // (GREYS - 1)
        gif += bytes([v, v, v])
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for step in range(FRAMES):
        gif += b"\x21\xF9\x04\x04" + struct.pack("<H", 8) + b"\x00\x00"  # 80 ms a frame
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        gif += lzw_stream(frame_pixels(step))
    gif += b"\x3B"
    with open(path, "wb") as f:
        f.write(gif)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "loading.gif")
