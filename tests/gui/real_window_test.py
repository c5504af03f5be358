#!/usr/bin/env python3
"""The real window on a real X server with a window manager.

Starts Xvfb with openbox, runs build/pelgrave in it and drives it with
xdotool, as a person would: the first image is compared pixel for pixel with
the headless render of the same settings, a box zoom, the Julia twin, saves
after the tool windows, the scroll bars of a large image, window sizing, the
tool windows' controls, the dialogs as drawn (the Status dialog of a deep
zoom too), what stays above the main window and what its menu shows meanwhile,
File/Exit and the close button twenty times each, the file dialogs with
the whole paths of a deep folder, names and texts typed in other scripts,
keys typed at once into the dialogs they open (none lost, none out of
order), also after several Tabs and into message boxes and the print
dialog, keys in an open menu that run nothing behind it, and text screens
finished from the keyboard.

make test runs it twice, in the C locale and under de_DE.UTF-8 (whose
decimal point is ","): the numbers a formula holds, a value typed in a dialog
and an entry saved are read and written with "." as batch does.

Usage: real_window_test.py PELGRAVE_PROGRAM
Exit status 0 when every check passed, 1 when one failed, 77 when no X
server tools are installed (xvfb, openbox, xdotool, imagemagick, x11-utils).
"""
import io
import locale
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

SKIP = 77
TOOLS = ["Xvfb", "openbox", "xdotool", "import", "xprop", "xwininfo", "setxkbmap", "xkbcomp"]
MAIN_TITLE = "Kelvaron for Windows"
# The main window's title begins so; a message box is titled MAIN_TITLE
# alone, and may be shown before the main window is.
MAIN_WINDOW_TITLE = MAIN_TITLE + " - Vers "
# The menu bar's keys that open a menu (Alt+S is a command of its own).
MENU_KEYS = {"alt+f", "alt+e", "alt+o", "alt+v", "alt+h"}
# An open menu is a window of the program's own name.
POPUP_NAME = "pelgrave"

# How long a wait for what the window shows, for a window to come or go, or
# for a process to end may take.  Every wait ends as soon as what it waits
# for is there; only a hung program reaches this, however busy the machine.
BOUND = 60.0

failures = []


def wait_until(test, timeout=BOUND, interval=0.1):
    """Calls test() until it returns a true value, and returns that value;
    None when the timeout passed first (test() is called at least once)."""
    end = time.monotonic() + timeout
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() >= end:
            # A note for the reader of a slow or failed run: where it waited.
            lines = [str(f.lineno) for f in traceback.extract_stack()[:-1] if f.filename == __file__]
            print("     (waited %.0f s in vain at line %s)" % (timeout, " < ".join(reversed(lines))), flush=True)
            return None
        time.sleep(interval)


def wait_for_end(process, timeout=BOUND):
    """The process's exit status once it has ended; None (and the process
    killed) when it was still running after the timeout."""
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


class Session:
    """One X server with openbox, and a scratch directory for pelgrave."""

    def __init__(self, program):
        self.program = os.path.abspath(program)
        self.dir = tempfile.mkdtemp(prefix="pelgrave-gui-")
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        self.env = dict(os.environ)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("PELGRAVE_SCRIPT", None)
        self.env["XDG_RUNTIME_DIR"] = self.dir
        self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        # openbox manages the screen once its own window is there.
        wait_until(lambda: self.xdo("search", "--class", "openbox", check_status=False))

    def close(self):
        for p in (self.wm, self.xvfb):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        # PELGRAVE_GUI_KEEP keeps the files of a failed run for a look.
        if failures and os.environ.get("PELGRAVE_GUI_KEEP"):
            print("files kept in " + self.dir)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    # ---- Settings and the headless reference ----
    def config(self, name, ini_lines):
        """A working and configuration directory with this kvsetup.ini."""
        d = os.path.join(self.dir, name)
        os.makedirs(os.path.join(d, "cfg", "pelgrave"), exist_ok=True)
        with open(os.path.join(d, "cfg", "pelgrave", "kvsetup.ini"), "w") as f:
            f.write("[Pelgrave]\n" + "".join(line + "\n" for line in ini_lines))
        return d

    def program_env(self, d):
        env = dict(self.env)
        env["HOME"] = d
        env["XDG_CONFIG_HOME"] = os.path.join(d, "cfg")
        # Under the sanitizer build the X and Qt libraries keep caches to the
        # end of the process; their leak report would change the exit status
        # this test checks (leaks are checked by the unit tests).
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        return env

    def batch(self, d, *args):
        """Renders headless with the settings of d; returns the saved image."""
        out = os.path.join(d, "reference.gif")
        r = subprocess.run([self.program, "batch=yes", "savename=" + out, "overwrite=yes"] + list(args),
                           cwd=d, env=self.program_env(d), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           timeout=4 * BOUND)
        if r.returncode != 0:
            raise RuntimeError("batch render failed: " + r.stderr.decode(errors="replace"))
        return shown_colours(out)

    # ---- The program ----
    def start(self, d):
        log = open(os.path.join(d, "pelgrave.log"), "ab")
        p = subprocess.Popen([self.program], cwd=d, env=self.program_env(d), stdout=log, stderr=log)
        log.close()
        return p

    def xdo(self, *args, check_status=True):
        try:
            r = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, timeout=BOUND)
        except subprocess.TimeoutExpired:
            return ""
        if check_status and r.returncode != 0:
            return ""
        return r.stdout.decode().strip()

    def find_window(self, process, title, timeout=BOUND):
        """The visible window of the process whose title starts with title
        (None when none came within the timeout, or the process ended)."""
        ended = []

        def look():
            if process is not None and process.poll() is not None:
                ended.append(True)
                return "ended"
            ids = self.xdo("search", "--onlyvisible", "--name", "^" + title, check_status=False).split()
            for w in ids:
                pid = self.xdo("getwindowpid", w, check_status=False)
                if process is None or pid == str(process.pid):
                    return w
            return None
        found = wait_until(look, timeout, interval=0.05)
        return None if ended else found

    def window_gone(self, window, timeout=BOUND):
        """Waits until the window is no longer shown; False when it still
        was after the timeout."""
        pid = self.xdo("getwindowpid", window, check_status=False)
        if not pid:
            return True
        return bool(wait_until(lambda: window not in self.xdo("search", "--onlyvisible", "--pid", pid,
                                                                check_status=False).split(), timeout))

    def title_gone(self, title, timeout=BOUND):
        """Waits until no window whose title starts with title is shown."""
        return bool(wait_until(lambda: not self.xdo("search", "--onlyvisible", "--name", "^" + title,
                                                    check_status=False), timeout))

    def popups(self, window):
        """The open menus of the program that shows the window."""
        pid = self.xdo("getwindowpid", window, check_status=False)
        if not pid:
            return []
        ids = self.xdo("search", "--onlyvisible", "--pid", pid, check_status=False).split()
        return [w for w in ids if w != window and self.xdo("getwindowname", w, check_status=False) == POPUP_NAME]

    def geometry(self, window):
        out = self.xdo("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values.get("X", 0)), int(values.get("Y", 0)), int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))

    def shot(self, window):
        from PIL import Image
        try:
            r = subprocess.run(["import", "-window", window, "png:-"], env=self.env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, timeout=BOUND)
        except subprocess.TimeoutExpired:
            return None
        if r.returncode != 0 or not r.stdout:
            return None
        return Image.open(io.BytesIO(r.stdout)).convert("RGB")

    def activate(self, window):
        self.xdo("windowactivate", "--sync", window, check_status=False)
        time.sleep(0.1)

    def press(self, window, key):
        """One key to the program of the window; a key that opens a menu
        returns once the menu shows, so that the next key goes to it."""
        if key not in MENU_KEYS:
            self.xdo("key", "--clearmodifiers", key)
            return
        wait_until(lambda: not self.popups(window))
        self.xdo("key", "--clearmodifiers", key)
        wait_until(lambda: self.popups(window))

    def keys(self, window, *keys, pause=0.25):
        """Keys to the program of the window; a row that opens a menu and
        chooses from it returns once the menu has gone, so that the pointer
        is no longer held by it (a mouse move sent while the menu holds it
        would go to the menu, not to the window)."""
        self.activate(window)
        for k in keys:
            self.press(window, k)
            time.sleep(pause)
        if keys and keys[0] in MENU_KEYS:
            wait_until(lambda: not self.popups(window))

    def type_text(self, text):
        self.xdo("type", "--delay", "5", text)

    # Keys the keyboard map has no key for (letters of other scripts) are
    # typed by xdotool through a key it maps for each one and maps back at
    # once, which loses or changes some of them before Qt reads the key; so
    # the letters of the texts a section types get keys of their own first
    # (the spare keys F13 and on), as a keyboard of those languages has.
    SPARE_KEYS = ["FK%d" % k for k in range(13, 25)] + ["I%d" % k for k in (120, 126, 128, 129)] + \
        ["I%d" % k for k in range(147, 164)]

    def keyboard_for(self, *texts):
        """A keyboard map with a key for every letter of the texts beyond
        ASCII; returns the map it replaced (for keyboard_back)."""
        def run(*args, text=None):
            return subprocess.run(list(args), input=text, env=self.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, timeout=BOUND)
        before = run("setxkbmap", "-print").stdout
        letters = sorted({c for t in texts for c in t if ord(c) > 127})
        keys = "".join("\tkey <%s> { [ U%04X ] };\n" % (k, ord(c)) for k, c in zip(self.SPARE_KEYS, letters))
        keymap = re.sub(r"(xkb_symbols\s*\{\s*include\s*\"[^\"]*\")", lambda m: m.group(1) + "\n" + keys, before)
        run("xkbcomp", "-w", "0", "-", self.env["DISPLAY"], text=keymap)
        return before

    def keyboard_back(self, keymap):
        subprocess.run(["xkbcomp", "-w", "0", "-", self.env["DISPLAY"]], input=keymap, env=self.env, text=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=BOUND)


def shown_colours(gif_path):
    """The image as the window shows it: the file's 8-bit colours come from
    6-bit palette values (v * 4 + v / 16), the window shows v * 4."""
    from PIL import Image
    image = Image.open(gif_path)
    image.load()
    return image.convert("RGB").point(lambda v: v & 0xFC)


def find_image(shot, reference, offsets, part=(4096, 4096)):
    """The (x, y) in the shot where the reference's top-left corner part
    (at most `part`, as large as fits) shows exactly, among the offsets;
    None when nowhere."""
    for (x, y) in offsets:
        w = min(reference.width, shot.width - x, part[0])
        h = min(reference.height, shot.height - y, part[1])
        if w <= 0 or h <= 0:
            continue
        if shot.crop((x, y, x + w, y + h)).tobytes() == reference.crop((0, 0, w, h)).tobytes():
            return (x, y)
    return None


def region_equals(shot, sx, sy, reference, rx, ry, w, h):
    return shot.crop((sx, sy, sx + w, sy + h)).tobytes() == reference.crop((rx, ry, rx + w, ry + h)).tobytes()


def wait_for_image(s, window, reference, timeout=BOUND, offsets=None, part=(4096, 4096)):
    """Waits until the window shows the reference at the top of its view."""
    offsets = offsets or [(0, y) for y in range(0, 80)]

    def look():
        shot = s.shot(window)
        at = find_image(shot, reference, offsets, part) if shot is not None else None
        return (at, shot) if at is not None else None
    found = wait_until(look, timeout, interval=0.2)
    return found if found else (None, s.shot(window))


def wait_for_shot(s, window, test, timeout=BOUND):
    """Takes screenshots until one passes the test; None when none did."""
    def look():
        shot = s.shot(window)
        return shot if shot is not None and test(shot) else None
    return wait_until(look, timeout, interval=0.3)


def drawn(shot):
    """True once a window shows more than its background."""
    return shot.getcolors(1) is None


def steady_geometry(s, window, timeout=BOUND):
    """The window's geometry once two readings a moment apart agree (the
    window manager has placed it); the last reading after the timeout."""
    last = [None]

    def look():
        now = s.geometry(window)
        same = now == last[0]
        last[0] = now
        return now if same else None
    return wait_until(look, timeout, interval=0.2) or last[0]


def find_box(s, process, main, timeout=BOUND):
    """A box or dialog of the process over the main window: a window other
    than the main one, an open menu or the progress box "Saving:"."""
    def look():
        for w in s.xdo("search", "--onlyvisible", "--pid", str(process.pid), check_status=False).split():
            name = s.xdo("getwindowname", w, check_status=False)
            if w != main and name != POPUP_NAME and not name.startswith("Saving"):
                return w
        return None
    return wait_until(look, timeout)


def saved_file_is_there(s, process, main, path):
    """After Save As: the box "File saved as ..." takes Enter; True once the
    file is there (it is written under another name and renamed, so it is
    whole)."""
    box = find_box(s, process, main)
    if box is not None:
        s.activate(box)
        s.xdo("key", "Return")
        s.window_gone(box)
    return bool(wait_until(lambda: os.path.exists(path)))


def ini_value(d, key):
    """The value of key in the kvsetup.ini of the directory d (None: none)."""
    try:
        with open(os.path.join(d, "cfg", "pelgrave", "kvsetup.ini")) as f:
            for line in f:
                if line.startswith(key + "="):
                    return line.strip().split("=", 1)[1]
    except OSError:
        pass
    return None


def edges_are_plain(image, band=3):
    """True when no control reaches the window's lower or right edge: the
    last rows hold one colour, and each row ends in the colours it begins
    with (the left margin is plain background, or the menu bar)."""
    w, h = image.size
    bottom = {image.getpixel((x, y)) for y in range(h - band, h) for x in range(w)}
    if len(bottom) != 1:
        return False
    for y in range(h):
        left = {image.getpixel((x, y)) for x in range(band)}
        right = {image.getpixel((x, y)) for x in range(w - band, w)}
        if left != right:
            return False
    return True


def quit_program(s, process, window):
    """File/Exit from the menu; the exit status (None: it did not end)."""
    s.keys(window, "alt+f", "x")
    return wait_for_end(process)


# ---------------------------------------------------------------- checks

def first_image_zoom_twin_and_saves(s):
    d = s.config("default", [])
    reference = s.batch(d)
    p = s.start(d)
    window = s.find_window(p, MAIN_WINDOW_TITLE)
    if not check(window is not None, "the main window opens"):
        p.kill()
        return
    at, shot = wait_for_image(s, window, reference)
    if not check(at is not None, "the first image equals the headless render of the same settings"):
        p.kill()
        return
    ox, oy = at

    def pixel(x, y):
        return ox + x, oy + y

    # The Julia twin of the point under a right click: its parameters are
    # the plane point of the pixel, computed as the window computes them.
    px, py = 60, 50
    xmin, xmax, ymin, ymax = -2.5, 1.5, -1.5, 1.5
    p1 = xmin + (xmax - xmin) / 200 * px
    p2 = ymax - (ymax - ymin) / 150 * py
    julia = s.batch(d, "type=julia", "params=%r/%r" % (p1, p2))
    s.activate(window)
    s.xdo("mousemove", "--window", window, *pixel(px, py))
    s.xdo("click", "3")
    got, _ = wait_for_image(s, window, julia, offsets=[at])
    check(got is not None, "a right click shows the Julia twin of the point")
    # A second right click returns to the Mandelbrot view.
    s.xdo("click", "3")
    got, _ = wait_for_image(s, window, reference, offsets=[at])
    check(got is not None, "a second right click returns to the Mandelbrot image")

    # A box zoom: a drag from the centre (80, 60) to (130, 97) makes a box of
    # half size (50, 37) (the larger of 50 and 200 x 37 / 150 sets the
    # width), a zoom by 2 around (80, 60); Enter confirms it.  The window
    # then shows the headless render of the box's corners (up to the few
    # pixels that the last bits of the corners' decimal text can change).
    dx, dy = (xmax - xmin) / 199, (ymax - ymin) / 149
    r = 2 * 50 / 200
    cx, cy = xmin + 80 * dx, ymax - 60 * dy
    corners = (cx - 100 * r * dx, cx + 100 * r * dx, cy - 75 * r * dy, cy + 75 * r * dy)
    expected = s.batch(d, "corners=%r/%r/%r/%r" % corners)
    s.xdo("mousemove", "--window", window, *pixel(80, 60))
    s.xdo("mousedown", "1")
    for k in range(1, 11):
        s.xdo("mousemove", "--window", window, *pixel(80 + 5 * k, 60 + (37 * k) // 10))
        time.sleep(0.02)
    s.xdo("mouseup", "1")
    time.sleep(0.3)
    s.xdo("key", "Return")
    same = 0

    def zoomed_view():
        nonlocal same
        title = s.xdo("getwindowname", window)
        if "calculating" in title or "zooming" in title:
            return None
        shot = s.shot(window)
        if shot is None:
            return None
        view = shot.crop((ox, oy, ox + 200, oy + 150))
        same = sum(1 for a_, b_ in zip(view.getdata(), expected.getdata()) if a_ == b_)
        return shot if same >= 0.99 * 200 * 150 else None
    zoomed = wait_until(zoomed_view, interval=0.3)
    check(zoomed is not None, "a box zoom and Enter zoom to the box (%d of 30000 pixels as expected)" % same)
    shown = zoomed.crop((ox, oy, ox + 200, oy + 150)) if zoomed is not None else None

    # Saves after each tool window was opened and closed: each file is
    # complete, shows what the window shows, and restores to the same pixels.
    main = window
    for name, key, title in (("coordinate box", "d", "Coordinates"), ("zoom bar", "b", "Zoom Bar")):
        s.keys(main, "alt+v", key)
        tool = s.find_window(None, title)
        check(tool is not None, "the %s opens" % name)
        if tool is not None:
            image = wait_for_shot(s, tool, drawn) or s.shot(tool)
            if image is not None:
                image.save(os.path.join(d, "%s.png" % name.replace(" ", "-")))
            check(image is not None and edges_are_plain(image), "the %s shows its controls unclipped" % name)
        s.keys(main, "alt+v", key)
        # It closes at the next input: the mouse moves until it has gone (on
        # a busy machine the first moves may come before the command).
        step = [0]

        def moved_and_gone():
            step[0] += 1
            s.xdo("mousemove", "--window", main, *pixel(20 + step[0] % 2, 20))
            return not s.xdo("search", "--onlyvisible", "--name", "^" + title, check_status=False)
        check(wait_until(moved_and_gone), "the %s closes" % name)
        path = os.path.join(d, "after-%s.gif" % name.replace(" ", "-"))
        s.keys(main, "alt+f", "s")
        dialog = s.find_window(None, "File to SaveAs")
        if not check(dialog is not None, "Save As asks for a file name"):
            break
        s.activate(dialog)
        s.xdo("key", "ctrl+a")
        s.type_text(path)
        s.xdo("key", "Return")
        progress = s.find_window(None, "Saving:")
        if check(progress is not None, "the progress box shows while the file is saved"):
            # The box "File saved as ..." opens above it: it is moved aside.
            saved_box = s.find_window(p, "Encoder")
            if saved_box is not None:
                s.xdo("windowmove", "--sync", saved_box, 700, 600)
            image = s.shot(progress)
            check(image is not None and edges_are_plain(image), "the progress box shows its button unclipped")
        ok = saved_file_is_there(s, p, main, path)
        if ok:
            saved = shown_colours(path)
            ok = shown is not None and saved.size == (200, 150) and saved.tobytes() == shown.tobytes()
        check(ok, "Save As after the %s writes a complete GIF of the image shown" % name)
        if ok:
            again = s.batch(d, path)
            check(again.tobytes() == saved.tobytes(), "the GIF saved after the %s restores to the same pixels" % name)
    status = quit_program(s, p, main)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)


def scroll_bars_and_window_sizing(s):
    d = s.config("large", ["ImageWidth=640", "ImageHeight=480"])
    reference = s.batch(d)
    check(reference.size == (640, 480), "ImageWidth and ImageHeight of kvsetup.ini size the batch image")
    p = s.start(d)
    window = s.find_window(p, MAIN_WINDOW_TITLE)
    if not check(window is not None, "the main window opens with a 640 x 480 image"):
        p.kill()
        return
    at, shot = wait_for_image(s, window, reference, part=(150, 100))
    if not check(at is not None, "the window shows the top-left part of the 640 x 480 image"):
        p.kill()
        return
    ox, oy = at
    bar = 17
    # The view below the menu: the client area, and both bars beside it.
    view_w, view_h = shot.width - ox, shot.height - oy
    client_w, client_h = view_w - bar, view_h - bar
    check(region_equals(shot, ox, oy, reference, 0, 0, client_w, client_h),
          "the client area (%d x %d) shows the image" % (client_w, client_h))
    strip_matches = region_equals(shot, ox + client_w, oy, reference, client_w, 0, bar, client_h)
    check(not strip_matches, "scroll bars are shown at the first start (window sizing off)")

    # Scrolling to the end of both bars (a click on an arrow is one step of
    # the 100) reaches the image's last pixel.
    s.activate(window)
    s.xdo("mousemove", "--window", window, ox + client_w + bar // 2, oy + client_h - bar // 2)
    s.xdo("click", "--repeat", "110", "--delay", "15", "1")
    s.xdo("mousemove", "--window", window, ox + client_w - bar // 2, oy + client_h + bar // 2)
    s.xdo("click", "--repeat", "110", "--delay", "15", "1")
    at_end, shot = wait_for_image(s, window, reference.crop((640 - client_w, 480 - client_h, 640, 480)),
                                  offsets=[(ox, oy)])
    if not check(at_end is not None, "scrolling to the ends shows the image up to its last pixel") and shot:
        shot.save(os.path.join(d, "scrolled.png"))

    # Window sizing on fits the window to the image and hides the bars.
    s.keys(window, "alt+v", "w")
    fitted = wait_for_shot(s, window, lambda shot: shot.width == 640 and shot.height - oy == 480 and
                           region_equals(shot, 0, oy, reference, 0, 0, 640, 480))
    check(fitted is not None, "Window Sizing on fits the window to the 640 x 480 image, no bars over it")

    # Off: the window still holds the whole image, so no bar comes back;
    # made smaller, it shows the bars at its edges, the image uncovered
    # beside them (at the offsets of the bars' kept positions).
    def bars_beside_image(shot):
        cw, ch = shot.width - bar, shot.height - oy - bar
        for rx, ry in ((0, 0), (640 - cw, 480 - ch)):
            strip_x = rx + cw if rx + cw + bar <= 640 else 0
            if region_equals(shot, 0, oy, reference, rx, ry, cw, ch) and \
                    not region_equals(shot, cw, oy, reference, strip_x, ry, bar, ch):
                return True
        return False
    s.keys(window, "alt+v", "w")
    # The program has taken the command once it has written the setting;
    # the window shows what follows from it once two shots agree.
    wait_until(lambda: ini_value(d, "WindowSizing") == "False")
    last = [None]

    def steady(shot):
        same = last[0] is not None and shot.tobytes() == last[0].tobytes()
        last[0] = shot
        return same
    whole = wait_for_shot(s, window, steady)
    check(whole is not None and whole.width == 640 and region_equals(whole, 0, oy, reference, 0, 0, 640, 480),
          "Window Sizing off keeps the whole image without bars while the window holds it")
    s.xdo("windowsize", window, 500, 400)
    back = wait_for_shot(s, window, bars_beside_image)
    check(back is not None, "a window made smaller shows the bars at its edges beside the image")
    status = quit_program(s, p, window)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)


def exits(s, runs):
    d = s.config("exits", [])
    # The close button: the window manager's close (Alt+F4 in openbox sends
    # the same WM_DELETE_WINDOW as the title bar's button).
    for how in ("File/Exit", "the close button"):
        statuses = []
        for _ in range(runs):
            p = s.start(d)
            window = s.find_window(p, MAIN_WINDOW_TITLE)
            if window is None:
                p.kill()
                statuses.append("no window")
                continue
            if how == "File/Exit":
                s.keys(window, "alt+f", "x", pause=0.15)
            else:
                s.activate(window)
                s.xdo("key", "--clearmodifiers", "alt+F4")
            status = wait_for_end(p)
            statuses.append("hung" if status is None else status)
        check(all(x == 0 for x in statuses), "%s exits with status 0, %d times in a row (%s)" % (how, runs, statuses))


# ---------------------------------------------------------------- list boxes
# The list dialog ("Select a Fractal Formula", "Parameter Entry to Load")
# chooses the row clicked after any scrolling, and its keys move the choice.
# What the list holds, its page and its top row come from a headless run of
# the same dialog; where the rows are on the screen comes from the
# highlighted row of a screenshot.

LIST_TITLE = "^" + MAIN_TITLE + "$"
FORMULA = "ListFormula {\n z = pixel:\n z = z*z + pixel,\n |z| <= 4\n}\n"


def model_list(s, d, steps):
    """The list dialog's state when it opens after the script steps, from a
    headless run: (top row, rows shown, selection, the rows).  The run ends
    at its next wait for input, which the script does not give."""
    out = os.path.join(d, "list.txt")
    script = "dialog SelectFractal dump 171 %s click 2\n%s" % (out, steps)
    env = s.program_env(d)
    env["PELGRAVE_SCRIPT"] = script
    subprocess.run([s.program], cwd=d, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=4 * BOUND)
    if not os.path.exists(out):
        return 0, 0, -1, []
    with open(out) as f:
        lines = f.read().splitlines()
    words = lines[0].split()
    return int(words[1]), int(words[3]), int(words[5]), lines[1:]


def highlighted(pixel):
    return pixel[2] - pixel[0] > 80


def list_band(shot):
    """The highlighted row of the list in a dialog's screenshot: (its top,
    the row height, the top of the list's rows); None when none shows."""
    if shot is None:
        return None
    x = shot.width // 2 + shot.width // 8
    ys = [y for y in range(shot.height) if highlighted(shot.getpixel((x, y)))]
    if not ys:
        return None
    y0 = ys[0]
    y1 = y0
    while y1 + 1 < shot.height and highlighted(shot.getpixel((x, y1 + 1))):
        y1 += 1
    top = y0
    while top > 0 and shot.getpixel((x, top - 1)) == (255, 255, 255):
        top -= 1
    return y0, y1 - y0 + 1, top


def shown_row(s, dialog, rows, want=None, timeout=BOUND):
    """The row of the page on which the highlight shows, and where the rows
    are (None, None: not on the page).  With `want` (a row, or a test of
    one) it waits until the highlight shows there, and returns the last row
    seen when it never did."""
    seen = [None, None]
    if want is None:
        want = lambda row: True
    elif not callable(want):
        wanted = want
        want = lambda row: row == wanted

    def look():
        band = list_band(s.shot(dialog))
        row = None if band is None else (band[0] - band[2]) // band[1]
        if row is not None and 0 <= row < rows:
            seen[:] = [row, band]
            return want(row)
        return False
    wait_until(look, timeout)
    return seen[0], seen[1]


def list_dialog(s, process, main):
    def look():
        for w in s.xdo("search", "--onlyvisible", "--name", LIST_TITLE, check_status=False).split():
            if w != main and s.xdo("getwindowpid", w, check_status=False) == str(process.pid):
                return w
        return None
    return wait_until(look, interval=0.05)


def answer_file_dialog(s, title, path):
    """Types the path into the file dialog and takes it: True once the
    dialog has closed."""
    dialog = s.find_window(None, title)
    if dialog is None:
        return False
    s.activate(dialog)
    s.xdo("key", "ctrl+a")
    s.type_text(path)
    s.xdo("key", "Return")
    return s.window_gone(dialog)


def saved_entry(s, process, main, path):
    """The parameter entry that Save @Batchfile writes of the current image."""
    s.keys(main, "alt+f", "b", pause=0.15)
    if not answer_file_dialog(s, "Parameter File to SaveAs", path):
        return ""
    box = s.find_window(process, "Save Current Parameters")
    if box is None:
        return ""
    s.activate(box)
    s.xdo("key", "Return")
    s.window_gone(box)
    # The file is written under another name and renamed: once it is
    # there, it is whole.
    wait_until(lambda: os.path.exists(path))
    with open(path) if os.path.exists(path) else io.StringIO() as f:
        return f.read()


def click_list_row(s, dialog, band, row):
    y0, h, top = band
    s.xdo("mousemove", "--window", dialog, 40, top + row * h + h // 2)
    s.xdo("click", "1")


def scroll_to_and_click(s, dialog, first, rows, count, selection, target):
    """Shows the target row by the mouse wheel and clicks it.  The page
    starts at `first` with the selection on it; a first click marks a row
    whose moves under the wheel show how far one notch scrolls.  True when
    each click's row shows highlighted."""
    row, band = shown_row(s, dialog, rows, want=selection - first)
    if row is None or row != selection - first:
        return False
    if first <= target < first + rows:
        click_list_row(s, dialog, band, target - first)
        return shown_row(s, dialog, rows, want=target - first)[0] == target - first
    up = target < first
    marked = 0 if up else rows - 1
    click_list_row(s, dialog, band, marked)
    if shown_row(s, dialog, rows, want=marked)[0] != marked:
        return False
    s.xdo("click", "4" if up else "5")
    moved, band = shown_row(s, dialog, rows, want=lambda row: row != marked)
    if moved is None or moved == marked:
        return False
    # The notch's move as it shows, so also when it stopped at an end.
    step = abs(moved - marked)
    top = first - step if up else first + step
    for _ in range(count):
        if top <= target < top + rows:
            break
        # Each notch moves the rows: the next one goes once they have moved.
        before = s.shot(dialog)
        s.xdo("click", "4" if up else "5")
        top = max(0, min(count - rows, top - step if up else top + step))
        wait_for_shot(s, dialog, lambda shot: before is None or shot.tobytes() != before.tobytes())
    click_list_row(s, dialog, band, target - top)
    return shown_row(s, dialog, rows, want=target - top)[0] == target - top


def key_moves(items, rows, target, way):
    """Keys that move the list's choice from anywhere to the target."""
    if way == "letters":
        letter = items[target][0]
        return ["Home"] + [letter] * sum(1 for item in items[1:target + 1] if item[0] == letter)
    if way == "end":
        return ["End"] + ["Up"] * (len(items) - 1 - target)
    pages = target // (rows - 1)
    return ["Home"] + ["Next"] * pages + ["Down"] * (target - pages * (rows - 1))


def start_with_list(s, d, steps, expected, what):
    """The list dialog's state after the script steps (model_list), checked
    by `expected` and described by `what`, then pelgrave started with the
    settings of d: (state, process, main window), or None."""
    state = model_list(s, d, steps)
    if not check(expected(*state), what(*state)):
        return None
    p = s.start(d)
    main = s.find_window(p, MAIN_WINDOW_TITLE)
    if not check(main is not None, "the main window opens for the list"):
        p.kill()
        return None
    return state, p, main


def type_list_choices(s):
    d = s.config("lists", [])
    frm = os.path.join(d, "list.frm")
    with open(frm, "w") as f:
        f.write(FORMULA)
    started = start_with_list(s, d, "menu 172", lambda first, rows, selection, items: 0 < first < len(items) - rows,
                              lambda first, rows, selection, items: "the type list opens scrolled (rows %d to %d of %d)"
                              % (first, first + rows - 1, len(items)))
    if started is None:
        return
    (first, rows, selection, items), p, main = started
    count = len(items)
    saves = 0
    current = "mandel"
    for name, way in (("julia", "letters"), ("newton", "end"), ("lorenz", "pages"), ("formula", "letters")):
        target = items.index(name)
        for how in ("a click", "keys"):
            s.keys(main, "alt+o", "f", pause=0.15)
            dialog = list_dialog(s, p, main)
            if not check(dialog is not None, "Options/Fractal Formula opens the type list"):
                break
            # The list opens on the page that shows the current type last.
            at = items.index(current)
            page_top = max(0, at - rows + 1)
            if how == "a click":
                ok = scroll_to_and_click(s, dialog, page_top, rows, count, at, target)
                what = "a click on %s (row %d of %d) after scrolling the list to it takes it" % (name, target, count)
            else:
                s.activate(dialog)
                keys = key_moves(items, rows, target, way)
                for k in keys:
                    s.xdo("key", k)
                    time.sleep(0.03)
                # The page follows the keys by as few rows as it can.
                top = min(count - rows, target) if way == "end" else max(0, target - rows + 1)
                ok = shown_row(s, dialog, rows, want=target - top)[0] == target - top
                what = "the keys %s (%d keys) reach %s" % (" ".join(sorted(set(keys))), len(keys), name)
            check(ok, what + " and shows it highlighted")
            s.activate(dialog)
            s.xdo("key", "Return")
            s.window_gone(dialog)
            if name == "formula":
                check(answer_file_dialog(s, "Formula File to Load", frm), "the formula type asks for its file")
                entries = list_dialog(s, p, main)
                if entries is not None:
                    s.activate(entries)
                    s.xdo("key", "Return")
                    s.window_gone(entries)
            params = s.find_window(p, "Fractal Parameters")
            if not check(params is not None, "the parameter box of %s follows the list" % name):
                break
            s.activate(params)
            s.xdo("key", "Return")
            s.window_gone(params)
            current = name
            saves += 1
            entry = saved_entry(s, p, main, os.path.join(d, "saved-%d.par" % saves))
            check(" type=%s " % name in entry.replace("\n", " "),
                  "chosen by %s, the image's parameters name the type %s" % (how, name))
    status = quit_program(s, p, main)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)


def last_entry_of_long_file(s):
    d = s.config("entries", [])
    par = os.path.join(d, "twenty.par")
    with open(par, "w") as f:
        for k in range(1, 21):
            f.write("e%02d {\n maxiter=%d\n}\n" % (k, 1000 + k))
    names = ["e%02d" % k for k in range(1, 21)]
    started = start_with_list(s, d, "file %s\nmenu 118" % par,
                              lambda first, rows, selection, items: (items, first, selection) == (names, 0, 0) and
                              rows < 20,
                              lambda first, rows, selection, items: "the entry list shows the first %d of the 20 "
                              "entries" % rows)
    if started is None:
        return
    (first, rows, selection, items), p, main = started
    saves = 0
    for how in ("a click", "keys"):
        s.keys(main, "2")
        check(answer_file_dialog(s, "Parameter File to Load", par), "Read @Batchfile asks for the file")
        dialog = list_dialog(s, p, main)
        if not check(dialog is not None, "the entry list opens"):
            break
        if how == "a click":
            ok = scroll_to_and_click(s, dialog, first, rows, 20, selection, 19)
        else:
            s.activate(dialog)
            s.xdo("key", "End")
            ok = shown_row(s, dialog, rows, want=rows - 1)[0] == rows - 1
        check(ok, "%s at the end of the scrolled entry list chooses e20 and shows it highlighted" %
              ("a click" if how == "a click" else "End"))
        s.activate(dialog)
        s.xdo("key", "Return")
        s.window_gone(dialog)
        saves += 1
        entry = saved_entry(s, p, main, os.path.join(d, "saved-%d.par" % saves))
        check("maxiter=1020" in entry, "chosen by %s, the entry e20 is loaded (maxiter=1020)" % how)
    status = quit_program(s, p, main)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)


# ------------------------------------------ the window as a new user meets it

def data_path(s, name):
    """A file of the repository's data folder (the program is build/pelgrave)."""
    return os.path.join(os.path.dirname(os.path.dirname(s.program)), "data", name)


def open_main_window(s, d, *args, extra_env=None):
    """pelgrave started in d with the arguments: the process and its main
    window (None, the process ended, when none opened)."""
    log = open(os.path.join(d, "pelgrave.log"), "ab")
    env = s.program_env(d)
    env.update(extra_env or {})
    p = subprocess.Popen([s.program] + list(args), cwd=d, env=env, stdout=log, stderr=log)
    log.close()
    window = s.find_window(p, MAIN_WINDOW_TITLE)
    if not check(window is not None, "the main window opens"):
        p.kill()
    return p, window


def open_with_first_image(s, d, *args, extra_env=None):
    """pelgrave started in d with the arguments, once it shows its first
    image as the headless render of the same settings: the process, its main
    window and that image (None for the window when either failed, and the
    process killed)."""
    reference = s.batch(d, *args)
    p, main = open_main_window(s, d, *args, extra_env=extra_env)
    if main is not None and not check(wait_for_image(s, main, reference)[0] is not None,
                                      "the first image is drawn"):
        p.kill()
        main = None
    return p, main, reference


def new_window(s, process, known, timeout=BOUND):
    """A visible window of the process that is not among the known ones
    (nor an open menu), once the window manager has placed it."""
    def look():
        ids = s.xdo("search", "--onlyvisible", "--pid", str(process.pid), check_status=False).split()
        fresh = [w for w in ids if w not in known and
                 s.xdo("getwindowname", w, check_status=False) not in ("", POPUP_NAME)]
        return fresh[-1] if fresh else None
    w = wait_until(look, timeout)
    if w is not None:
        steady_geometry(s, w)
    return w


def safe_shot(s, window):
    """A screenshot of the window, None when it went away meanwhile."""
    try:
        return s.shot(window)
    except subprocess.TimeoutExpired:
        return None


def read_map(path):
    colours = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 3:
                colours.append(tuple(int(v) & 0xFC for v in parts[:3]))
    return colours


def loaded_map_colours_show(s):
    """A view whose pixels use every index from 236 to 255; after File/Load
    Color-Map the window shows each index in the map's colour."""
    from PIL import Image
    d = s.config("map", [])
    view = ["corners=-0.7485/-0.7455/0.0990/0.1015", "maxiter=1500"]
    reference = s.batch(d, *view)
    indexes = Image.open(os.path.join(d, "reference.gif"))
    indexes.load()
    index_of = list(indexes.getdata())
    high = sorted({i for i in index_of if i >= 236})
    check(len(high) == 20, "the view uses every index from 236 to 255 (%d of them)" % len(high))
    p, window = open_main_window(s, d, *view)
    at = wait_for_image(s, window, reference)[0] if window is not None else None
    if window is not None and not check(at is not None, "the window shows the view as the headless render does"):
        p.kill()
    if at is None:
        return
    colours = read_map(data_path(s, "froth3.map"))
    s.keys(window, "alt+f", "l")
    if not check(answer_file_dialog(s, "Palette File to Load", data_path(s, "froth3.map")),
                 "Load Color-Map asks for a file and takes it"):
        p.kill()
        return
    width, height = reference.size
    expected = Image.new("RGB", reference.size)
    expected.putdata([colours[i] for i in index_of])

    def shows_map(shot):
        return shot.crop((at[0], at[1], at[0] + width, at[1] + height)).tobytes() == expected.tobytes()
    # The window shows the map's colours once it has redrawn.
    shot = wait_for_shot(s, window, shows_map)
    wrong = set()
    if shot is None:
        shot = s.shot(window)
        view_now = shot.crop((at[0], at[1], at[0] + width, at[1] + height))
        for k, (got, i) in enumerate(zip(view_now.getdata(), index_of)):
            if got != colours[i]:
                wrong.add(i)
        shot.save(os.path.join(d, "map.png"))
    check(shot is not None and not wrong,
          "after the map load every index shows the map's colour, 236 to 255 too (wrong: %s)" % sorted(wrong))
    status = quit_program(s, p, window)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)


def dialogs_fit_and_show_no_markers(s):
    """Every dialog fits a 1024 x 768 screen, has no resize handle below it
    (its size is fixed), and no static text shows a mnemonic's "&"; a
    message box opens centred on the main window."""
    d = s.config("dialogs", [])
    log_path = os.path.join(d, "dialogs.log")
    gif = os.path.join(d, "reference.gif")
    s.batch(d)
    p, main = open_main_window(s, d, extra_env={"PELGRAVE_DIALOG_LOG": log_path})
    if main is None:
        return
    known = {main}
    shots = {}

    def shoot(name, opening, after=("Escape",), file=None, then=None):
        s.activate(main)
        for k in opening:
            s.press(main, k)
            time.sleep(0.25)
        if file is not None:
            chooser = new_window(s, p, known)
            if chooser is None:
                check(False, "%s: the file dialog opens" % name)
                return
            s.activate(chooser)
            s.xdo("key", "ctrl+a")
            s.type_text(file)
            s.xdo("key", "Return")
            # The file dialog may still be going away.
            known.add(chooser)
        for step in (then or []):
            w = new_window(s, p, known)
            if w is None:
                check(False, "%s: %s opens" % (name, step[0]))
                return
            image = safe_shot(s, w)
            if image is not None:
                shots[step[0]] = (w, image, s.geometry(w))
            known.add(w)
            s.activate(w)
            for k in step[1]:
                s.xdo("key", "--clearmodifiers", k)
                time.sleep(0.25)
        w = new_window(s, p, known)
        if not check(w is not None, "%s opens" % name):
            return
        shots[name] = (w, safe_shot(s, w), s.geometry(w))
        known.add(w)
        s.activate(w)
        for k in after:
            s.xdo("key", "--clearmodifiers", k)
            time.sleep(0.3)
        s.window_gone(w)

    options = ["alt+o"]
    shoot("Select a fractal type", options + ["Return"])
    shoot("Fractal Parameters", options + ["Down", "Return"])
    shoot("Image Settings", options + ["Down"] * 2 + ["Return"])
    shoot("Basic Options", options + ["Down"] * 3 + ["Return"])
    shoot("Extended Options", options + ["Down"] * 4 + ["Return"])
    shoot("3D Parameters", options + ["Down"] * 5 + ["Return"])
    shoot("Starfield", options + ["Down"] * 6 + ["Return"])
    shoot("Color-Cycling", options + ["Down"] * 7 + ["Return"])
    shoot("Status", ["alt+s"], after=("Return",))
    shoot("About", ["alt+h", "a"], after=("Return",))
    # 3D Restore of a GIF: the 3D mode (light before the transform, so that
    # the light source follows), the planar view and the light source.
    shoot("Light Source Parameters", ["alt+f", "3"], file=gif,
          then=[("3D Options", ["alt+e", "Return"]), ("Planar 3D Parameters", ["Return"])])
    shoot("Save Current Parameters", ["alt+f", "b"], file=os.path.join(d, "saved.par"))
    # 3D Overlay on a sphere with stereo glasses: the glasses' dialog, then
    # the spherical view.
    shoot("Spherical 3D Parameters", ["alt+f", "v"], file=gif,
          then=[("3D Options for a sphere", ["alt+s", "alt+u", "Return"]),
                ("'Funny-Glasses' Parameters", ["Return"])])

    for name, (w, image, (x, y, width, height)) in sorted(shots.items()):
        check(width <= 1024 and height <= 768, "%s fits a 1024 x 768 screen (%d x %d)" % (name, width, height))
        if image is not None:
            image.save(os.path.join(d, "%s.png" % name.replace(" ", "-").replace("/", "-")))

    # A message box: Save As, then "File saved as ..." over the main window.
    s.keys(main, "alt+f", "s")
    if check(answer_file_dialog(s, "File to SaveAs", os.path.join(d, "saved.gif")), "Save As asks for a file name"):
        box = find_box(s, p, main)
        if check(box is not None, "a box says the file was saved"):
            bx, by, bw, bh = steady_geometry(s, box)
            mx, my, mw, mh = s.geometry(main)
            off = abs((bx + bw // 2) - (mx + mw // 2)) + abs((by + bh // 2) - (my + mh // 2))
            check(off <= 40, "the box opens centred on the main window (%d px off)" % off)
            s.activate(box)
            s.xdo("key", "Return")
            s.window_gone(box)

    status = quit_program(s, p, main)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)
    # What the dialogs showed, as the display drew them.
    try:
        with open(log_path) as f:
            lines = f.read().splitlines()
    except OSError:
        lines = []
    captions = [line.split("\t")[1] for line in lines if line.startswith("dialog\t")]
    check(len(captions) >= 15, "the display reported the dialogs it showed (%s)" % ", ".join(captions))
    marked = [line.split("\t", 1)[1] for line in lines if line.startswith("static\t") and "&" in line]
    check(not marked, "no static text shows a mnemonic's '&' (%s)" % marked)
    statics = [line for line in lines if line.startswith("static\t")]
    unfit = [lines[k - 1] for k, line in enumerate(lines) if line.startswith("unfit\t") and k > 0]
    check(len(statics) >= 50 and not unfit,
          "every static text of the dialogs (%d) fits its place (unfit: %s)" % (len(statics), unfit))
    too_wide = [line for line in lines if line.startswith("dialog\t") and
                (int(line.split("\t")[2]) > 1024 or int(line.split("\t")[3]) > 768)]
    check(not too_wide, "every dialog shown fits 1024 x 768 (%s)" % too_wide)


def deep_corners(digits):
    """Corners of a view 10^-digits across, given to that many digits (the
    Status dialog shows them with just those digits)."""
    pattern = "7436438870371587047521915062481071234567890"
    tail = (pattern * (digits // len(pattern) + 1))[:digits - 2]
    return ("-0." + tail + "00", "-0." + tail + "01", "0.1" + tail[:-1] + "00", "0.1" + tail[:-1] + "01")


def status_shows_long_corners_whole(s):
    """The Status dialog of a deep zoom shows each arbitrary-precision
    corner whole: every digit drawn, and the dialog within a 1024 x 768
    screen, a corner too long for one line wrapped onto more."""
    from decimal import Decimal
    for digits in (50, 250):
        d = s.config("status-%d" % digits, [])
        log_path = os.path.join(d, "dialogs.log")
        corners = deep_corners(digits)
        p, main = open_main_window(s, d, "corners=" + "/".join(corners), "maxiter=10",
                                   extra_env={"PELGRAVE_DIALOG_LOG": log_path})
        if main is None:
            return
        s.keys(main, "alt+s")
        dialog = new_window(s, p, {main})
        if not check(dialog is not None, "Status opens at a zoom of %d digits" % digits):
            p.kill()
            return
        image = safe_shot(s, dialog)
        if image is not None:
            image.save(os.path.join(d, "status.png"))
        s.activate(dialog)
        s.xdo("key", "Return")
        s.window_gone(dialog)
        status = quit_program(s, p, main)
        check(status == 0, "File/Exit ends with status 0 (got %s)" % status)
        try:
            with open(log_path) as f:
                records = f.read().split("dialog\t")[1:]
        except OSError:
            records = []
        record = next((r for r in records if "\nstatic\tFractal Type: " in r), "")
        head, _, body = record.partition("\n")
        fields = head.split("\t")
        size = (int(fields[1]), int(fields[2])) if len(fields) >= 3 else (0, 0)
        statics = [part.split("\nunfit\t")[0].rstrip("\n") for part in ("\n" + body).split("\nstatic\t")[1:]]
        shown = {}
        for text in statics:
            joined = text.replace("\n", "")
            name, _, value = joined.partition(": ")
            if name in ("Xmin", "Xmax", "Ymin", "Ymax"):
                shown[name] = value.strip()
        whole = []
        for name, corner in zip(("Xmin", "Xmax", "Ymin", "Ymax"), corners):
            try:
                whole.append(Decimal(shown.get(name, "")) == Decimal(corner))
            except ArithmeticError:
                whole.append(False)
        check(len(whole) == 4 and all(whole),
              "at %d digits the Status dialog draws every digit of the four corners (%s)" %
              (digits, ", ".join("%s %d characters" % (n, len(v)) for n, v in sorted(shown.items()))))
        lines = max((len(t.split("\n")) for t in statics), default=0)
        check(0 < size[0] <= 1024 and 0 < size[1] <= 768 and "\nunfit\t" not in record,
              "at %d digits the Status dialog (%d x %d, corners in up to %d lines) fits 1024 x 768 and every "
              "text fits its place" % (digits, size[0], size[1], lines))


# ---------------------------------------------------------------- ownership
# Every dialog, message box and tool window belongs to the main window: the
# window manager keeps it above the main window whatever is clicked, a modal
# one takes the main window's input, and a tool window leaves it usable.

def wm_round_trip(s):
    """Returns once openbox has handled every earlier input: it answers a
    request made after them (the number of desktops, set and put back)."""
    count = int(s.xdo("get_num_desktops") or "1")
    for k in (count + 1, count):
        s.xdo("set_num_desktops", k)
        wait_until(lambda: s.xdo("get_num_desktops") == str(k))


def stacking(s):
    """The managed windows from the bottom up, as openbox stacks them."""
    r = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=s.env, stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, timeout=BOUND)
    text = r.stdout.decode()
    ids = text.split("#", 1)[1] if "#" in text else ""
    return [int(w.strip(), 16) for w in ids.split(",") if w.strip()]


def above(s, upper, lower):
    order = stacking(s)
    return int(upper) in order and int(lower) in order and order.index(int(upper)) > order.index(int(lower))


def origin(s, window):
    """The window's top-left corner on the screen (below its title bar)."""
    r = subprocess.run(["xwininfo", "-id", str(window)], env=s.env, stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, timeout=BOUND)
    values = {}
    for line in r.stdout.decode().splitlines():
        if ":" in line:
            key, value = line.split(":", 1)
            values[key.strip()] = value.strip()
    return int(values.get("Absolute upper-left X", 0)), int(values.get("Absolute upper-left Y", 0))


def clicks_keep_it_above(s, main, other, what, at):
    """A click on the main window's title bar and one on its image: after
    each, the window manager still keeps `other` above the main window."""
    s.xdo("windowmove", "--sync", other, 700, 420)
    x, y = origin(s, main)
    width = s.geometry(main)[2]
    for place, point in (("title bar", (x + width // 2, y - 10)), ("image", (x + at[0] + 15, y + at[1] + 15))):
        s.xdo("mousemove", *point)
        s.xdo("click", "1")
        wm_round_trip(s)
        check(above(s, other, main), "%s stays above the main window after a click on its %s" % (what, place))


def choose_save_as_from_the_menu(s, main, at, opens=False):
    """A click on the main window's File menu, then "s" (Save As); when the
    menu `opens` (the main window takes input), "s" waits until it shows."""
    x, y = origin(s, main)
    s.xdo("mousemove", x + 15, y + at[1] // 2)
    s.xdo("click", "1")
    if opens:
        wait_until(lambda: s.popups(main))
    s.xdo("key", "s")


def no_command_ran_meanwhile(s, p, main, what):
    """Help/About is the next command the main window runs, not the Save As
    chosen while `what` was open."""
    known = set(s.xdo("search", "--onlyvisible", "--pid", str(p.pid), check_status=False).split())
    s.keys(main, "alt+h", "a")
    w = new_window(s, p, known)
    title = s.xdo("getwindowname", w, check_status=False) if w is not None else ""
    check(w is not None and title == MAIN_TITLE,
          "the menu chosen while %s was open ran nothing: the next command is Help/About (%r)" % (what, title))
    if w is not None:
        s.activate(w)
        s.xdo("key", "Return")
        wait_until(lambda: w not in s.xdo("search", "--onlyvisible", "--pid", str(p.pid), check_status=False).split())


def menu_labels(shot, bar_height):
    """The main window's menu bar in a shot: how many of its pixels are
    near black (the labels of a menu that takes input) and how many differ
    from the bar's background at all (labels drawn, black or greyed)."""
    band = shot.crop((0, 0, shot.width, bar_height))
    counts = band.getcolors(band.width * band.height)
    background = max(counts)[1]
    drawn = sum(n for n, colour in counts if colour != background)
    dark = sum(n for n, colour in counts if max(colour) < 100)
    return dark, drawn


def menu_drawn(s, main, at, enabled):
    """Waits until the main window's menu labels show enabled (black) or
    disabled (greyed, none black); False when they never did."""
    def look(shot):
        dark, drawn = menu_labels(shot, at[1])
        return dark > 20 if enabled else dark == 0 and drawn > 20
    return wait_for_shot(s, main, look) is not None


def window_property(s, window, name):
    r = subprocess.run(["xprop", "-id", str(window), name], env=s.env, stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, timeout=BOUND)
    return r.stdout.decode()


def no_minimise_and_back_at_once(s, main, window, what):
    """The window asks the window manager for no minimise button (its Motif
    hints hold neither the function nor the decoration); openbox offers it
    anyway, and a window minimised there (openbox takes the main window
    along) is shown again at once, with the main window."""
    text = window_property(s, window, "_MOTIF_WM_HINTS")
    words = [int(v, 16) for v in text.split("=", 1)[1].split(",")] if "=" in text else []
    asks = len(words) >= 3 and words[0] & 3 == 3 and not words[1] & 0x8 and not words[2] & 0x20
    check(asks, "%s asks for no minimise button (Motif hints %s)" % (what, words))
    s.xdo("windowminimize", window)
    # openbox has handled the request once it answers the next one.
    wm_round_trip(s)

    def shown(w):
        return "Normal" in window_property(s, w, "WM_STATE")
    check(bool(wait_until(lambda: shown(window) and shown(main))),
          "%s minimised by the window manager is shown again at once, and the main window with it" % what)


def dialogs_boxes_and_tools_stay_above_the_main_window(s):
    d = s.config("above", [])
    reference = s.batch(d)
    p, main = open_main_window(s, d)
    if main is None:
        return
    at, _ = wait_for_image(s, main, reference)
    if not check(at is not None, "the first image shows"):
        p.kill()
        return

    def visible():
        return set(s.xdo("search", "--onlyvisible", "--pid", str(p.pid), check_status=False).split())

    # A modal dialog: Options/Basic Options.
    check(menu_drawn(s, main, at, True), "the main window's menu labels show black while it takes input")
    s.keys(main, "alt+o", "Down", "Down", "Down", "Return")
    dialog = s.find_window(p, "Basic Options")
    if check(dialog is not None, "Basic Options opens"):
        check(menu_drawn(s, main, at, False), "under Basic Options the main window's menu labels show greyed")
        clicks_keep_it_above(s, main, dialog, "Basic Options", at)
        choose_save_as_from_the_menu(s, main, at)
        no_minimise_and_back_at_once(s, main, dialog, "Basic Options")
        s.activate(dialog)
        s.xdo("key", "Escape")
        check(wait_until(lambda: dialog not in visible()), "Escape closes Basic Options")
        no_command_ran_meanwhile(s, p, main, "Basic Options")

    # A message box: "File saved as ..." after Save As.
    path = os.path.join(d, "above.gif")
    s.keys(main, "alt+f", "s")
    chooser = s.find_window(p, "File to SaveAs")
    if check(chooser is not None, "Save As asks for a file name"):
        s.activate(chooser)
        s.xdo("key", "ctrl+a")
        s.type_text(path)
        s.xdo("key", "Return")
        box = s.find_window(p, "Encoder")
        if check(box is not None, "a message box says the file was saved"):
            check(menu_drawn(s, main, at, False), "under the message box the main window's menu labels show greyed")
            clicks_keep_it_above(s, main, box, "the message box", at)
            choose_save_as_from_the_menu(s, main, at)
            no_minimise_and_back_at_once(s, main, box, "the message box")
            s.activate(box)
            s.xdo("key", "Return")
            check(wait_until(lambda: box not in visible()), "Return closes the message box")
            check(menu_drawn(s, main, at, True), "after the message box the main window's menu labels show black")
            no_command_ran_meanwhile(s, p, main, "the message box")

    # A tool window: the Zoom Bar stays above, and the main window takes
    # its menu meanwhile.
    s.keys(main, "alt+v", "b")
    bar = s.find_window(p, "Zoom Bar")
    if check(bar is not None, "the Zoom Bar opens"):
        clicks_keep_it_above(s, main, bar, "the Zoom Bar", at)
        choose_save_as_from_the_menu(s, main, at, opens=True)
        chooser = s.find_window(p, "File to SaveAs")
        check(chooser is not None, "with the Zoom Bar open the main window's menu runs Save As")
        if chooser is not None:
            s.activate(chooser)
            s.xdo("key", "Escape")
            wait_until(lambda: chooser not in visible())
        s.keys(main, "alt+v", "b")
    status = quit_program(s, p, main)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)


def refused_arguments_show_their_boxes(s):
    """pelgrave maxiterr=5 type=mandle: one "Oops" box for each refused
    argument, in order, over the main window before its first image."""
    d = s.config("oops", [])
    log_path = os.path.join(d, "dialogs.log")
    reference = s.batch(d)
    corner = reference.crop((0, 0, 30, 30))
    p, main = open_main_window(s, d, "maxiterr=5", "type=mandle", extra_env={"PELGRAVE_DIALOG_LOG": log_path})
    if main is None:
        return
    known = {main}
    for k, argument in enumerate(("maxiterr=5", "type=mandle")):
        box = new_window(s, p, known)
        if not check(box is not None, "a box opens for %s" % argument):
            p.kill()
            return
        known.add(box)
        check(s.xdo("getwindowname", box) == MAIN_TITLE, "the box for %s is the program's" % argument)
        if k == 0:
            shot = s.shot(main)
            check(shot is not None and find_image(shot, corner, [(0, y) for y in range(80)]) is None,
                  "the first image is not drawn while the first box is open")
        s.activate(box)
        s.xdo("key", "Return")
        wait_until(lambda: box not in s.xdo("search", "--onlyvisible", "--pid", str(p.pid),
                                            check_status=False).split())
    at, _ = wait_for_image(s, main, reference)
    check(at is not None, "after the boxes the first image is drawn with the arguments' defaults")
    status = quit_program(s, p, main)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)
    try:
        with open(log_path) as f:
            log = f.read()
    except OSError:
        log = ""
    oops = "Oops. I couldn't understand the argument:\n  "
    named = [part.split("\n", 1)[0] for part in log.split(oops)[1:]]
    check(named == ["maxiterr=5", "type=mandle"], "the boxes named the refused arguments in order (%s)" % named)


def typed_text_replaces_the_highlight(s):
    """In Basic Options, Shift+Tab from the first control back to the Fill
    Color edit highlights its "-1"; "5" typed replaces it, and OK stores 5
    (the image's parameter entry says fillcolor=5)."""
    d = s.config("edits", [])
    p, main, _ = open_with_first_image(s, d)
    if main is None:
        return
    s.keys(main, "alt+o", "Down", "Down", "Down", "Return")
    dialog = s.find_window(p, "Basic Options")
    if not check(dialog is not None, "Options/Basic Options opens"):
        p.kill()
        return
    def lit(shot):
        """The pixels inside a filled blue area, as a highlighted text
        shows (a focus frame's thin lines have none)."""
        w, h = shot.size
        px = shot.load()

        def blue(x, y):
            p = px[x, y]
            return p[2] - p[0] > 80
        return sum(1 for y in range(1, h - 1) for x in range(1, w - 1)
                   if blue(x, y) and blue(x - 1, y) and blue(x + 1, y) and blue(x, y - 1) and blue(x, y + 1))
    # The dialog as it is drawn with the focus on its first pass button: two
    # shots alike.
    last = [None]

    def steady(shot):
        same = last[0] is not None and drawn(shot) and shot.tobytes() == last[0].tobytes()
        last[0] = shot
        return same
    base = wait_for_shot(s, dialog, steady)
    # Back past Cancel and OK the focus reaches the last edit, Fill Color,
    # whose text shows highlighted: waited for.
    s.keys(dialog, "shift+Tab", "shift+Tab", "shift+Tab")
    before = None
    if base is not None:
        before = wait_for_shot(s, dialog, lambda shot: lit(shot) - lit(base) >= 30)
    # The key goes to the dialog even when the window manager has moved the
    # focus meanwhile.
    s.activate(dialog)
    s.xdo("key", "5")
    # The highlight goes when the typed text replaces it (the focus frame
    # stays).
    after = wait_for_shot(s, dialog, lambda shot: before is not None and lit(before) - lit(shot) >= 30)
    if before is not None:
        before.save(os.path.join(d, "highlighted.png"))
    if after is None:
        last_shot = s.shot(dialog)
        if last_shot is not None:
            last_shot.save(os.path.join(d, "after-typing.png"))
    check(after is not None, "the edit's text shows highlighted and the typed 5 replaces the highlight")
    s.activate(dialog)
    s.xdo("key", "Return")
    # The menu keys that follow go to the main window once the dialog has
    # gone (while it shows, they would go to it).
    check(s.window_gone(dialog), "OK closes Basic Options")
    entry = saved_entry(s, p, main, os.path.join(d, "typed.par"))
    check(" fillcolor=5 " in entry.replace("\n", " ") + " ",
          "OK stores the typed value: fillcolor=5 (entry: %s)" % " ".join(entry.split()))
    status = quit_program(s, p, main)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)


def deep_paths_in_the_file_dialogs(s):
    """File/Open, File/Save As and File/Save @Batchfile... take the whole
    path of a deep folder under the home folder, with blanks and capitals in
    its names: the image opened shows, the saved one holds it, and the entry
    written draws it."""
    d = s.config("paths", [])
    deep = os.path.join(d, "My Fractal Images", "a-fairly-long-directory-name-for-fractal-images",
                        "another-level-of-folders", "maps-and-pictures", "One More Level Below Them",
                        "and-the-folder-of-this-test-of-the-window")
    os.makedirs(deep)
    check(len(deep) > 200, "the deep folder's path has more than 200 characters (%d)" % len(deep))
    source = os.path.join(deep, "Source Image.gif")
    r = subprocess.run([s.program, "batch=yes", "type=julia", "params=-0.7/0.3", "maxiter=80", "savename=" + source],
                       cwd=d, env=s.program_env(d), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       timeout=4 * BOUND)
    if not check(r.returncode == 0, "the image to open is saved in the deep folder"):
        return
    reference = shown_colours(source)
    p, main = open_main_window(s, d)
    if main is None:
        return
    s.keys(main, "alt+f", "o")
    if check(answer_file_dialog(s, "File to Open", source), "File/Open takes the whole path"):
        at, _ = wait_for_image(s, main, reference)
        check(at is not None, "the image opened by its whole path shows")
    saved = os.path.join(deep, "Saved Copy.gif")
    s.keys(main, "alt+f", "s")
    if check(answer_file_dialog(s, "File to SaveAs", saved), "Save As takes the whole path"):
        ok = saved_file_is_there(s, p, main, saved)
        check(ok and shown_colours(saved).tobytes() == reference.tobytes(),
              "Save As writes the image shown by its whole path")
    par = os.path.join(deep, "My Entries.par")
    entry = saved_entry(s, p, main, par)
    if check(entry.strip() != "", "Save @Batchfile writes its entry by the whole path"):
        # The entry's colours are a palette text of 6-bit levels: the colour
        # indexes are compared.
        s.batch(d, "@%s/%s" % (par, entry.split()[0]))
        from PIL import Image
        same = list(Image.open(os.path.join(d, "reference.gif")).getdata()) == list(Image.open(source).getdata())
        check(same, "the entry written in the deep folder draws the image (entry: %s)" % " ".join(entry.split()[:6]))
    status = quit_program(s, p, main)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)


# ------------------------------------------ names and texts in any script

def names_in_any_script(s):
    """File/Save @Batchfile... into "Фото ü/пар é.par", with the entry name
    "Entrée_ü" and the comment "Мир 日本 ok" typed in the window: the file
    holds both in UTF-8, batch draws the entry by that name, and the Parameter
    File field shows the name as the file system has it; File/Save As into
    that folder: the box "File saved as" and the progress box's title name the
    file so."""
    d = s.config("scripts", [])
    folder = os.path.join(d, "Фото ü")
    os.makedirs(folder)
    par = os.path.join(folder, "пар é.par")
    gif = os.path.join(folder, "Bild ö 日本.gif")
    name, comment = "Entrée_ü", "Мир 日本 ok"
    log_path = os.path.join(d, "dialogs.log")
    reference = s.batch(d)
    keymap = s.keyboard_for(par, gif, name, comment)
    try:
        names_typed_in_any_script(s, d, par, gif, name, comment, log_path, reference)
    finally:
        s.keyboard_back(keymap)


def names_typed_in_any_script(s, d, par, gif, name, comment, log_path, reference):
    p, main = open_main_window(s, d, extra_env={"PELGRAVE_DIALOG_LOG": log_path})
    if main is None:
        return
    if not check(wait_for_image(s, main, reference)[0] is not None, "the first image is drawn"):
        p.kill()
        return
    s.keys(main, "alt+f", "b", pause=0.15)
    if not check(answer_file_dialog(s, "Parameter File to SaveAs", par), "Save @Batchfile takes %s" % par):
        p.kill()
        return
    box = s.find_window(p, "Save Current Parameters")
    if not check(box is not None, "Save Current Parameters opens"):
        p.kill()
        return
    # Tab to the name, typed over its highlighted text; Tab to the main
    # comment, typed over it.
    s.activate(box)
    s.xdo("key", "--clearmodifiers", "Tab")
    s.type_text(name)
    s.xdo("key", "--clearmodifiers", "Tab")
    s.type_text(comment)
    s.xdo("key", "Return")
    check(s.window_gone(box), "OK closes Save Current Parameters")
    wait_until(lambda: os.path.exists(par))
    with open(par, "rb") if os.path.exists(par) else io.BytesIO() as f:
        written = f.read()
    check(re.match((re.escape(name) + r" +\{ ; " + re.escape(comment) + "\n").encode(), written) is not None,
          "the entry holds the name and the comment typed, in UTF-8 (%r)" % written[:120])
    try:
        drawn = s.batch(d, "@%s/%s" % (par, name))
    except RuntimeError as e:
        drawn = None
        print("     " + str(e).strip())
    check(drawn is not None and drawn.tobytes() == reference.tobytes(),
          "batch draws @%s/%s, the image the window shows" % (par, name))

    s.keys(main, "alt+f", "s")
    if check(answer_file_dialog(s, "File to SaveAs", gif), "Save As takes %s" % gif):
        check(saved_file_is_there(s, p, main, gif) and shown_colours(gif).tobytes() == reference.tobytes(),
              "Save As writes the image as %s" % gif)
    status = quit_program(s, p, main)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)
    try:
        with open(log_path, encoding="utf-8") as f:
            records = ["dialog\t" + r for r in f.read().split("dialog\t")[1:]]
    except OSError:
        records = []
    saving = [r for r in records if r.startswith("dialog\tSaving:")]
    saved = [r for r in records if "File saved as" in r]
    parameters = [r for r in records if r.startswith("dialog\tSave Current Parameters\t")]
    # The folder and the file as the program names them (relative to its
    # directory, or whole).
    tail = os.path.join("Фото ü", "Bild ö 日本.gif")
    check(saving and saving[0].split("\t")[1].endswith(tail),
          "the progress box's title names %s (%s)" % (tail, saving[0].split("\n")[0] if saving else "none"))
    check(saved and re.search(r"^static\t *File saved as Bild ö 日本\.gif *$", saved[0], re.M),
          "the box says the file was saved as Bild ö 日本.gif (%s)" % (saved[0].strip() if saved else "none"))
    fields = [line.split("\t", 1)[1] for line in (parameters[0].splitlines() if parameters else [])
              if line.startswith("edit\t")]
    check(fields[:1] and fields[0].endswith(os.path.join("Фото ü", "пар é.par")) and
          os.path.samefile(os.path.join(d, fields[0]), par),
          "the Parameter File field shows the name as the file system has it (%s)" % fields[:1])
    check(fields[1:3] == [name, comment], "the name and comment fields show them as typed (%s)" % fields[1:3])


# ------------------------------------------ numbers under the user's locale

def numbers_under_the_users_locale(s):
    """The window reads and writes its numbers with "." whatever the locale
    it runs under (make test runs this script in the C locale and again
    under de_DE.UTF-8, whose decimal point is ","): KelvDust, a formula with
    decimal constants, draws the pixels of batch; "0.25" typed over the
    first parameter of a Julia set in Fractal Parameters draws the image of
    params=0.25/0.5; Save @Batchfile writes the entry batch writes, and batch
    reads it back to the image the window shows."""
    d = s.config("numbers", [])
    formula = ["type=formula", "formulafile=kelvaron.frm", "formulaname=KelvDust"]
    reference = s.batch(d, *formula)
    p, main = open_main_window(s, d, *formula)
    if main is None:
        return
    check(wait_for_image(s, main, reference)[0] is not None,
          "KelvDust, a formula with decimal constants, draws the pixels of batch")
    status = quit_program(s, p, main)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)

    drawn_first = s.batch(d, "type=julia", "params=0.3/0.5")
    typed = s.batch(d, "type=julia", "params=0.25/0.5")
    p, main = open_main_window(s, d, "type=julia", "params=0.3/0.5")
    if main is None:
        return
    if not check(wait_for_image(s, main, drawn_first)[0] is not None, "the Julia set of params=0.3/0.5 is drawn"):
        p.kill()
        return
    s.keys(main, "z")
    dialog = s.find_window(p, "Fractal Parameters")
    if not check(dialog is not None, "z opens Fractal Parameters"):
        p.kill()
        return
    # The first parameter's edit has the focus: its whole text is marked
    # and "0.25" typed over it.
    s.activate(dialog)
    s.xdo("key", "--clearmodifiers", "End", "shift+Home")
    s.type_text("0.25")
    s.xdo("key", "Return")
    check(s.window_gone(dialog), "OK closes Fractal Parameters")
    check(wait_for_image(s, main, typed)[0] is not None,
          '"0.25" typed over the first parameter draws the image of params=0.25/0.5')
    path = os.path.join(d, "typed.par")
    entry = saved_entry(s, p, main, path)
    words = entry.split()
    check("params=0.25/0.5" in words, "the saved entry holds params=0.25/0.5 (entry: %s)" % " ".join(words))
    check(not re.search(r"[0-9],[0-9]", entry), "the saved entry writes no decimal comma")
    try:
        back = s.batch(d, "@%s/%s" % (path, words[0] if words else ""))
    except RuntimeError as e:
        back = None
        print("     " + str(e).strip())
    check(back is not None and back.tobytes() == typed.tobytes(),
          "batch reads the saved entry back to the image the window shows")
    status = quit_program(s, p, main)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)


# ------------------------------------------------- keys typed before a dialog opens
# A key typed at once after the key that opens a dialog reaches the field
# meant, in order, and none is lost, doubled or taken by the main window:
# the whole row of keys is typed without a pause (0 to 12 ms between keys),
# and what the dialog's OK applies is checked.

TYPING_DELAYS = (0, 3, 6, 9, 12)


def key_names(text):
    """The keys (xdotool's names) that type the text."""
    names = {"/": "slash", "-": "minus", ".": "period", "_": "underscore", ",": "comma"}
    return [names.get(c, c) for c in text]


def type_at_once(s, window, keys, delay, menu=None):
    """The keys typed into the program's window in one row, `delay` ms
    apart; with `menu` (its key) the menu is opened first, and the row
    starts once it shows."""
    s.activate(window)
    if menu is not None:
        s.press(window, menu)
    s.xdo("key", "--clearmodifiers", "--delay", str(delay), *keys)


def confirm(s, process, title):
    """The dialog of the title, once it shows, is confirmed with Return:
    True once it has gone."""
    dialog = s.find_window(process, title)
    if dialog is None:
        return False
    s.activate(dialog)
    s.xdo("key", "Return")
    return s.window_gone(dialog)


def one_line(entry):
    return " ".join(entry.split())


def typed_runs(cases, runs):
    """Each case (what, typed) runs `runs` times, typing at each of the
    delays; typed(run, delay) gives what it wants to see and what it saw.
    False after the first case that failed (its dialog may be left open)."""
    for what, typed in cases:
        wanted = []
        for k in range(runs):
            delay = TYPING_DELAYS[k % len(TYPING_DELAYS)]
            want, seen = typed(k, delay)
            wanted.append(want.strip())
            if want not in seen:
                break
        if not check(want in seen and len(wanted) == runs,
                     "keys typed at once into %s reach their fields in order, %d times (%s)" %
                     (what, runs, "; ".join(wanted) if want in seen else
                      "run %d, %d ms apart: %r not in %r" % (len(wanted), delay, want, seen))):
            return False
    return True


def typed_ahead_keys_reach_the_dialogs(s, runs=5):
    """Each dialog opened by a key (z, y, r, s, Return in 3D Parameters or
    in a file dialog) or from a menu, typed into at once, `runs` times."""
    d = s.config("typeahead", [])
    # Numbers a double holds exactly, so that an entry writes them as typed.
    eighths = ["%.17g" % ((k + 1) / 8) for k in range(runs)]
    sixteenths = ["%.17g" % ((k + 1) / 16) for k in range(runs)]
    images = []
    for k in range(runs):
        path = os.path.join(d, "julia-%d.gif" % k)
        s.batch(d, "type=julia", "params=%s/-%s" % (eighths[k], sixteenths[k]))
        shutil.copy(os.path.join(d, "reference.gif"), path)
        images.append(path)
    p, main, reference = open_with_first_image(s, d)
    if main is None:
        return
    saves = [0]

    def entry():
        """The entry of the image as it stands, on one line."""
        saves[0] += 1
        return one_line(saved_entry(s, p, main, os.path.join(d, "entry-%d.par" % saves[0]))) + " "

    # Each run gives what it wants to see and what it saw.
    def fractal_parameters_by_z(k, delay):
        type_at_once(s, main, ["z"] + key_names("-" + eighths[k]) + ["Tab"] + key_names(sixteenths[k]), delay)
        seen = entry() if confirm(s, p, "Fractal Parameters") else "(the dialog did not close)"
        return "params=-%s/%s " % (eighths[k], sixteenths[k]), seen

    def fractal_parameters_from_the_menu(k, delay):
        type_at_once(s, main, ["Down", "Return"] + key_names(sixteenths[k]) + ["Tab"] + key_names("-" + eighths[k]),
                     delay, menu="alt+o")
        seen = entry() if confirm(s, p, "Fractal Parameters") else "(the dialog did not close)"
        return "params=%s/-%s " % (sixteenths[k], eighths[k]), seen

    def extended_options(k, delay):
        type_at_once(s, main, ["y", "Tab"] + key_names("12%d" % k) + ["Tab"] + key_names(eighths[k]), delay)
        seen = entry() if confirm(s, p, "Extended Options") else "(the dialog did not close)"
        return "potential=12%d/%s/" % (k, eighths[k]), seen

    def glasses(k, delay):
        # Return confirms 3D Parameters, and the glasses' dialog opens.
        type_at_once(s, main, ["Down"] * 5 + ["Return", "Return"] + key_names("%d" % (k + 4)) + ["Tab"] +
                     key_names("1%d" % k), delay, menu="alt+o")
        seen = entry() if confirm(s, p, "'Funny-Glasses' Parameters") else "(the dialog did not close)"
        return "interocular=%d converge=1%d " % (k + 4, k), seen

    def save_as(k, delay):
        path = os.path.join(d, "typed-%d.gif" % k)
        type_at_once(s, main, ["s"] + key_names(path) + ["Return"], delay)
        box = s.find_window(p, "Encoder")
        if box is None:
            return path, "(no box says the file was saved)"
        s.activate(box)
        s.xdo("key", "Return")
        s.window_gone(box)
        # The GIF written under the name typed holds the whole image.
        want = "%s %dx%d" % (path, reference.width, reference.height)
        if not os.path.exists(path):
            return want, "(no such file; the GIFs: %s)" % ", ".join(f for f in os.listdir(d) if f.endswith(".gif"))
        saved = shown_colours(path)
        return want, "%s %dx%d" % (path, saved.width, saved.height)

    def file_open(k, delay):
        # The Julia image's parameters, which no image before had.
        type_at_once(s, main, ["r"] + key_names(images[k]) + ["Return"], delay)
        return "type=julia center-mag=0/0/0.6666666667 params=%s/-%s " % (eighths[k], sixteenths[k]), entry()

    def save_parameters(k, delay):
        # The file dialog's Return opens Save Current Parameters with its
        # file name highlighted; Tab moves on to the entry's name.
        path = os.path.join(d, "typed-%d.par" % k)
        type_at_once(s, main, ["b"] + key_names(path) + ["Return", "Tab"] + key_names("typed_%d" % k) + ["Tab"] +
                     key_names("comment-%d" % k), delay, menu="alt+f")
        seen = "(the dialog did not close)"
        if confirm(s, p, "Save Current Parameters"):
            seen = "(no file %s)" % path
            if wait_until(lambda: os.path.exists(path)):
                with open(path) as f:
                    seen = one_line(f.read())
        return "typed_%d { ; comment-%d " % (k, k), seen

    cases = (("Fractal Parameters by z", fractal_parameters_by_z),
             ("Fractal Parameters from the menu", fractal_parameters_from_the_menu),
             ("Extended Options", extended_options),
             ("Save As", save_as),
             ("File Open", file_open),
             ("Save Current Parameters after Save @Batchfile", save_parameters))
    if not typed_runs(cases, runs):
        p.kill()
        return
    status = quit_program(s, p, main)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)

    # The glasses' dialog follows 3D Parameters, for a type drawn in 3D
    # (whose entries hold the glasses).
    p, main, _ = open_with_first_image(s, d, "type=lorenz3d", "stereo=2")
    if main is None:
        return
    if not typed_runs((("the glasses' dialog after 3D Parameters", glasses),), runs):
        p.kill()
        return
    status = quit_program(s, p, main)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)


# ------------------------------------------ keys reach the program's focus
# Every key typed at once reaches the control the program's focus names,
# however many Tabs come before it (the window system shows the focus moving
# only later), and an open box or menu keeps the keys that are its own.

TAB_DELAYS = (0, 3, 6, 9, 12, 20)


def dialog_records(log_path):
    """What the display logged of each dialog and box as it closed, in
    order: (caption, its whole record)."""
    try:
        with open(log_path, encoding="utf-8") as f:
            parts = f.read().split("dialog\t")[1:]
    except OSError:
        parts = []
    return [(part.split("\t", 1)[0], "dialog\t" + part) for part in parts]


def edit_texts(record):
    return [line.split("\t", 1)[1] for line in record.splitlines() if line.startswith("edit\t")]


def pdf_written(path):
    """True once the PDF is whole (it ends with its end-of-file mark)."""
    try:
        with open(path, "rb") as f:
            return f.read().rstrip().endswith(b"%%EOF")
    except OSError:
        return False


def keys_after_tabs_reach_their_field(s, runs=5):
    """x, six Tabs, 2074 (or 1074), Return, typed at once at 0 to 20 ms
    between keys, `runs` times at each spacing: Basic Options closes with the
    maxiter typed in its field (the dialog log holds the fields' texts as it
    closed, which its OK read) and applies it (the dialog opened again after
    the last run of each spacing shows it); so does Fractal Parameters with
    the bailout typed after seven Tabs, past its radio buttons.  P and Return
    at once print; 0,25 typed over a parameter gives the box that names the
    field, and the dialog stays."""
    d = s.config("tabs", [])
    log_path = os.path.join(d, "dialogs.log")
    p, main, _ = open_with_first_image(s, d, extra_env={"PELGRAVE_DIALOG_LOG": log_path})
    if main is None:
        return

    def closed(title, count=0):
        """The records of the dialogs of the title that have closed, once
        there are `count` of them (fewer when they did not come)."""
        records = lambda: [r for c, r in dialog_records(log_path) if c == title]
        wait_until(lambda: len(records()) >= count)
        return records()

    for title, key, tabs, setting, values in (("Basic Options", "x", 6, "maxiter", ("2074", "1074")),
                                              ("Fractal Parameters", "z", 7, "bailout", ("1074", "2074"))):
        seen = []
        for delay in TAB_DELAYS:
            for k in range(runs):
                value = values[len(seen) % 2]
                before = len(closed(title))
                type_at_once(s, main, [key] + ["Tab"] * tabs + list(value) + ["Return"], delay)
                records = closed(title, before + 1)
                shown = edit_texts(records[before]) if len(records) > before else []
                if value in shown and k == runs - 1:
                    # The dialog opened again shows what its OK applied.
                    type_at_once(s, main, [key, "Escape"], 0)
                    records = closed(title, before + 2)
                    shown = edit_texts(records[before + 1]) if len(records) > before + 1 else []
                seen.append("%d ms %s" % (delay, value if value in shown else "%s not in %s" % (value, shown)))
                if value not in shown:
                    break
            if value not in shown:
                break
        if not check(value in shown, "%s, %d Tabs, %s and Return typed at once give the %s typed, %d times at "
                     "%s ms (%s)" % (key, tabs, "/".join(values), setting, len(seen),
                                     ", ".join(str(t) for t in TAB_DELAYS), seen[-1])):
            p.kill()
            return

    pdf = os.path.join(d, "print.pdf")
    for k in range(3):
        if os.path.exists(pdf):
            os.remove(pdf)
        type_at_once(s, main, ["P", "Return"], 0)
        if not check(wait_until(lambda: pdf_written(pdf)), "P and Return typed at once print the image (run %d)" % k):
            p.kill()
            return

    known = set(s.xdo("search", "--onlyvisible", "--pid", str(p.pid), check_status=False).split())
    type_at_once(s, main, ["z"] + key_names("0,25") + ["Return"], 0)
    dialog = s.find_window(p, "Fractal Parameters")
    box = new_window(s, p, known | {dialog}) if dialog is not None else None
    if not check(box is not None, "0,25 typed over the first parameter of Fractal Parameters gives a box"):
        p.kill()
        return
    s.activate(box)
    s.xdo("key", "Return")
    s.window_gone(box)
    stays = dialog in s.xdo("search", "--onlyvisible", "--pid", str(p.pid), check_status=False).split()
    said = [r for c, r in dialog_records(log_path) if "takes a number" in r]
    check(stays and said and '"0,25" is not one' in said[-1],
          "the box names the field and the text refused, and Fractal Parameters stays (%s)" %
          (said[-1].splitlines()[1:] if said else "no such box"))
    if stays:
        s.activate(dialog)
        s.xdo("key", "Escape")
        s.window_gone(dialog)
    status = quit_program(s, p, main)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)


def menus_keep_their_keys(s):
    """With a menu open and an item highlighted, a key that is no item's
    letter is dropped: View, Down, s opens no Save As, and File, Down, Insert
    does not reset the options (the Julia twin a right click showed stays).
    Escape closes the menu; the next command is the one typed after it."""
    d = s.config("menus", [])
    p, main, reference = open_with_first_image(s, d)
    if main is None:
        return
    at, _ = wait_for_image(s, main, reference)
    s.activate(main)
    s.xdo("mousemove", "--window", main, at[0] + 60, at[1] + 50)
    s.xdo("click", "3")
    twin = wait_for_shot(s, main, lambda shot: "calculating" not in s.xdo("getwindowname", main) and
                         not region_equals(shot, at[0], at[1], reference, 0, 0, 200, 150))
    if not check(twin is not None, "a right click shows the Julia twin"):
        p.kill()
        return
    for menu, keys, what in (("alt+v", ["Down", "s"], "View, Down, s"),
                             ("alt+f", ["Down", "Insert"], "File, Down, Insert")):
        s.activate(main)
        s.press(main, menu)
        for k in keys:
            s.xdo("key", "--clearmodifiers", k)
        # The menu keeps them, and Escape closes it.
        wm_round_trip(s)
        still_open = bool(s.popups(main))
        s.xdo("key", "Escape")
        wait_until(lambda: not s.popups(main))
        check(still_open, "%s leaves the menu open" % what)
        no_command_ran_meanwhile(s, p, main, "the menu (%s)" % what)
    entry = one_line(saved_entry(s, p, main, os.path.join(d, "kept.par")))
    check(" type=julia " in " " + entry + " ", "the view is kept: the image is still the Julia twin (%s)" % entry)
    status = quit_program(s, p, main)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)


def boxes_take_keys_typed_at_once(s, runs=5):
    """Save As onto a file that is there, with "y" typed at once after the
    name: the replace question takes the y, and the file is replaced, 5
    times.  File Open of an image and Save As typed at once (the save
    interrupts the restore): batch restores the image saved, exit 0."""
    d = s.config("boxes", [])
    p, main, reference = open_with_first_image(s, d)
    if main is None:
        return
    for k in range(runs):
        delay = TYPING_DELAYS[k % len(TYPING_DELAYS)]
        path = os.path.join(d, "replaced-%d.gif" % k)
        with open(path, "wb") as f:
            f.write(b"an old file")
        type_at_once(s, main, ["s"] + key_names(path) + ["Return", "y"], delay)
        ok = saved_file_is_there(s, p, main, path) and wait_until(
            lambda: os.path.getsize(path) > 11 and shown_colours(path).tobytes() == reference.tobytes())
        if not check(ok, "y typed at once answers the replace question, and Save As replaces %s (%d ms apart)" %
                     (os.path.basename(path), delay)):
            p.kill()
            return
    image, saved = os.path.join(d, "replaced-0.gif"), os.path.join(d, "interrupted.gif")
    type_at_once(s, main, ["r"] + key_names(image) + ["Return", "s"] + key_names(saved) + ["Return"], 0)
    if check(saved_file_is_there(s, p, main, saved), "r, an image, Return, s, a name, Return typed at once save it"):
        try:
            again = s.batch(d, saved)
        except RuntimeError as e:
            again = None
            print("     " + str(e).strip())
        check(again is not None and again.tobytes() == reference.tobytes(),
              "batch restores the image saved while it was read, exit 0, and draws it whole")
    status = quit_program(s, p, main)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)


def text_screens_from_the_keyboard(s):
    """With Kelvaron-style prompts: t, formula, Enter, kelvquad, Enter, Enter
    (KelvQuad has no parameters to change) draws KelvQuad.  The b form with a
    parameter file it cannot create: the box says so, its OK gives the form
    the keys back, and Escape closes the form."""
    d = s.config("prompts", ["KelvaronMenus=True"])
    kelvquad = s.batch(d, "type=formula", "formulafile=kelvaron.frm", "formulaname=KelvQuad")
    p, main, _ = open_with_first_image(s, d)
    if main is None:
        return
    type_at_once(s, main, ["t"] + key_names("formula") + ["Return"] + key_names("kelvquad") + ["Return", "Return"], 12)
    check(wait_for_image(s, main, kelvquad)[0] is not None,
          "t, formula, Enter, kelvquad, Enter, Enter draws KelvQuad")

    type_at_once(s, main, ["b"] + key_names("/nonexistent/dir/x.par") + ["Return"], 12)
    box = list_dialog(s, p, main)
    screen = [w for w in s.xdo("search", "--onlyvisible", "--name", "^" + MAIN_WINDOW_TITLE, check_status=False).split()
              if w != main and s.xdo("getwindowpid", w, check_status=False) == str(p.pid)]
    if not check(box is not None and screen, "the b form shows a box for a parameter file it cannot create"):
        p.kill()
        return
    # Typed where the window system has the keyboard, as a user would.
    s.xdo("key", "Return")
    s.window_gone(box)
    s.xdo("key", "Escape")
    check(s.window_gone(screen[0]), "after the box's OK, Escape closes the b form")
    status = quit_program(s, p, main)
    check(status == 0, "File/Exit ends with status 0 (got %s)" % status)


def locale_not_in_effect():
    """None when the locale the environment names for numbers (LC_ALL,
    LC_NUMERIC, LANG) can be set; otherwise what is wrong: a locale that is
    not installed would leave the C locale, and the run meant for the user's
    language would pass without it."""
    named = next((os.environ[v] for v in ("LC_ALL", "LC_NUMERIC", "LANG") if os.environ.get(v)), "C")
    try:
        got = locale.setlocale(locale.LC_NUMERIC, "")
        point = locale.localeconv()["decimal_point"]
    except locale.Error:
        got, point = None, None
    locale.setlocale(locale.LC_NUMERIC, "C")
    if got != named:
        return ("the locale %s that the environment names cannot be set (LOCPATH=%s): the test locale_de_DE "
                "makes de_DE.UTF-8 with localedef from Debian's package locales" %
                (named, os.environ.get("LOCPATH", "unset")))
    print("locale %s, decimal point %r" % (named, point), flush=True)
    return None


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print("not run: missing " + ", ".join(missing) +
              " (make test installs xvfb, openbox, xdotool, imagemagick, x11-utils)")
        return SKIP
    try:
        import PIL  # noqa: F401
    except ImportError:
        print("FAIL python3-pil is not installed (make test installs it)")
        return 1
    wrong_locale = locale_not_in_effect()
    if wrong_locale:
        print("FAIL " + wrong_locale)
        return 1
    started = time.time()
    s = Session(sys.argv[1])
    try:
        sections = (("first", first_image_zoom_twin_and_saves),
                    ("large", scroll_bars_and_window_sizing),
                    ("lists", type_list_choices), ("lists", last_entry_of_long_file),
                    ("exits", lambda s: exits(s, 20)),
                    ("map", loaded_map_colours_show),
                    ("dialogs", dialogs_fit_and_show_no_markers),
                    ("status", status_shows_long_corners_whole),
                    ("above", dialogs_boxes_and_tools_stay_above_the_main_window),
                    ("oops", refused_arguments_show_their_boxes),
                    ("edits", typed_text_replaces_the_highlight),
                    ("paths", deep_paths_in_the_file_dialogs),
                    ("scripts", names_in_any_script),
                    ("numbers", numbers_under_the_users_locale),
                    ("typeahead", typed_ahead_keys_reach_the_dialogs),
                    ("tabs", keys_after_tabs_reach_their_field),
                    ("menus", menus_keep_their_keys),
                    ("boxes", boxes_take_keys_typed_at_once),
                    ("prompts", text_screens_from_the_keyboard))
        only = sys.argv[2:] or list(dict.fromkeys(name for name, _ in sections))
        for name, section in sections:
            if name in only:
                section(s)
    finally:
        s.close()
    print("%d failed, %.0f s" % (len(failures), time.time() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
