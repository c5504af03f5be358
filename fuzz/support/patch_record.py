#!/usr/bin/python3
"""Writes a copy of a saved image with fields of its settings record changed.

    patch_record.py IN.gif OUT.gif OFFSET:FORMAT:VALUE ...

OFFSET is a byte offset in the 504-byte record (files/image_info.h,
info_at), FORMAT a struct letter (h s16, i s32, f f32, d f64, B u8) and VALUE
a number ("nan" and "inf" too).  The record is block 001 ("kelvaron001"), cut
into sub-blocks of 255 bytes; the corpora of the restore fuzz targets are
made with it from an image the program saved (tools/readback_sweep too).
"""
import struct
import sys


def patched(data, changes):
    """The bytes of an image with the changes ("OFFSET:FORMAT:VALUE") made."""
    data = bytearray(data)
    at = data.find(b"kelvaron001")
    if at < 0:
        raise ValueError("no settings record")
    start = at + 12  # after the identifier and the first count byte
    for change in changes:
        offset, form, value = change.split(":")
        offset = int(offset)
        number = float(value) if form in "fd" else int(value)
        for k, byte in enumerate(struct.pack("<" + form, number)):
            o = offset + k
            data[start + o + o // 255] = byte
    return bytes(data)


def main():
    try:
        out = patched(open(sys.argv[1], "rb").read(), sys.argv[3:])
    except ValueError:
        sys.exit("no settings record in " + sys.argv[1])
    open(sys.argv[2], "wb").write(out)


if __name__ == "__main__":
    main()
