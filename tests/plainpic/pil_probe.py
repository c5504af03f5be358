"""Independent view of GIF files through PIL, for the plainpic tests.

read GIF RAW            print version, size, frame count, mode, palette and
                        info keys; write the first frame's indexes to RAW
write W H RAW PAL GIF I write RAW (W*H indexes) with the 768-byte palette PAL
                        as a GIF; I = 1 for an interlaced file
"""
import sys
from PIL import Image


def read(gif, raw):
    im = Image.open(gif)
    version = im.info.get("version", b"").decode("latin-1")
    frames = getattr(im, "n_frames", 1)
    im.seek(0)
    im.load()
    if im.mode != "P":
        print("mode", im.mode)
        sys.exit("first frame is not a palette image")
    pal = im.getpalette() or []
    pal = (pal + [0] * 768)[:768]
    keys = sorted(k for k in im.info.keys())
    print("version", version)
    print("size", im.size[0], im.size[1])
    print("frames", frames)
    print("mode", im.mode)
    print("palette", len(pal), " ".join(str(x) for x in pal))
    print("info", len(keys), " ".join(keys))
    with open(raw, "wb") as f:
        f.write(im.tobytes())


def write(w, h, raw, pal, gif, interlace):
    with open(raw, "rb") as f:
        data = f.read()
    with open(pal, "rb") as f:
        palette = list(f.read())
    im = Image.frombytes("P", (w, h), data)
    im.putpalette(palette)
    im.save(gif, optimize=False, interlace=interlace)


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "write":
        write(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5], sys.argv[6],
              sys.argv[7] == "1")
    else:
        sys.exit("unknown command")
