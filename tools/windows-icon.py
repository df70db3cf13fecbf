#!/usr/bin/env python3
"""Packs PNG pictures into one Windows icon file (each size kept as its PNG, as Windows reads
them since Vista):  windows-icon.py OUT.ico IN.png...  (16 to 256 pixels square)."""
import struct
import sys


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG")
    return struct.unpack(">II", data[16:24])


def main():
    out, pictures = sys.argv[1], sys.argv[2:]
    images = [open(p, "rb").read() for p in pictures]
    header = struct.pack("<HHH", 0, 1, len(images))
    entries, offset = b"", 6 + 16 * len(images)
    for data in images:
        w, h = png_size(data)
        if not (0 < w <= 256 and 0 < h <= 256):
            sys.exit(f"windows-icon: {w}x{h} is no icon size")
        # 256 is written as 0; 32 bits a pixel.
        entries += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(out, "wb") as f:
        f.write(header + entries + b"".join(images))


if __name__ == "__main__":
    main()
