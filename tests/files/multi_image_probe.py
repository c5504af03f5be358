"""What PIL sees in a multi-image GIF, for the piece joiner's tests.

GIF RGB   print the version, the screen size, the frame count, each frame's
          rectangle (left top right bottom) and the info keys of every
          frame; write the screen after the last frame as RGB triplets to RGB
"""
import sys
from PIL import Image


def main(gif, rgb):
    im = Image.open(gif)
    print("version", im.info.get("version", b"").decode("latin-1"))
    print("size", im.size[0], im.size[1])
    frames = getattr(im, "n_frames", 1)
    print("frames", frames)
    keys = set()
    for n in range(frames):
        im.seek(n)
        box = im.tile[0][1]
        print("frame", box[0], box[1], box[2], box[3])
        keys.update(im.info.keys())
        im.load()
        keys.update(im.info.keys())
    print("info", len(keys), " ".join(sorted(keys)))
    with open(rgb, "wb") as f:
        f.write(im.convert("RGB").tobytes())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
