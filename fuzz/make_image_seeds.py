#!/usr/bin/python3
"""Writes variants of the image fixtures that show the fuzz targets layouts
the fixtures themselves lack, as seeds:

    make_image_seeds.py <generated input folder> <out folder>

text-first-*.png  a fixture PNG with its text chunks (and a compressed and
                  an international text chunk) before the image data, where
                  readers parse them while reading the header; ImageMagick
                  writes them after it.
bitmap-preview.dng  the landscape DNG with a small preview stored
                  uncompressed (8-bit RGB) instead of as a JPEG, as some
                  cameras and converters write it.
"""
import os
import struct
import sys
import zlib


def chunks(data):
    pos = 8
    while pos + 12 <= len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        yield data[pos + 4:pos + 8], data[pos:pos + 12 + length]
        pos += 12 + length


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def text_first(png):
    parts = list(chunks(png))
    texts = [c for k, c in parts if k in (b"tEXt", b"zTXt", b"iTXt")]
    texts.append(chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"Korvane fixture " * 8)))
    texts.append(chunk(b"iTXt", b"Description\0\0\0en\0\0A fixture"))
    out = png[:8]
    for kind, c in parts:
        if kind == b"IDAT" and texts:
            out += b"".join(texts)
            texts = []
        if kind not in (b"tEXt", b"zTXt", b"iTXt"):
            out += c
    return out


def bitmap_preview(dng):
    """IFD0 (the preview) turned into uncompressed RGB strips appended to the file."""
    data = bytearray(dng)
    (ifd,) = struct.unpack("<I", data[4:8])
    (count,) = struct.unpack("<H", data[ifd:ifd + 2])
    entries = {}
    for i in range(count):
        e = ifd + 2 + 12 * i
        tag, kind, n = struct.unpack("<HHI", data[e:e + 8])
        entries[tag] = e
    # A quarter of the sensor's size, so that the file stays small.
    width, height = 64, 48
    struct.pack_into("<I", data, entries[256] + 8, width)    # ImageWidth
    struct.pack_into("<I", data, entries[257] + 8, height)   # ImageLength
    struct.pack_into("<I", data, entries[278] + 8, height)   # RowsPerStrip
    rgb = bytearray()
    for y in range(height):
        for x in range(width):
            rgb += bytes((255 * x // max(1, width - 1), 255 * y // max(1, height - 1), 96))
    offset = len(data) + (len(data) & 1)
    data += b"\0" * (offset - len(data))
    data += rgb
    struct.pack_into("<H", data, entries[259] + 8, 1)        # Compression: none
    struct.pack_into("<H", data, entries[262] + 8, 2)        # PhotometricInterpretation: RGB
    struct.pack_into("<I", data, entries[273] + 8, offset)   # StripOffsets
    struct.pack_into("<I", data, entries[279] + 8, len(rgb)) # StripByteCounts
    return bytes(data)


def main():
    src, out = sys.argv[1:3]
    for name in ("scene.png", "opaque.png", "scene-alpha.png", "alpha-bands.png"):
        with open(os.path.join(src, name), "rb") as f:
            png = f.read()
        with open(os.path.join(out, "text-first-" + name), "wb") as f:
            f.write(text_first(png))
    with open(os.path.join(src, "landscape.dng"), "rb") as f:
        dng = f.read()
    with open(os.path.join(out, "bitmap-preview.dng"), "wb") as f:
        f.write(bitmap_preview(dng))


if __name__ == "__main__":
    main()
