#!/usr/bin/python3
"""The main window and the about box under a real window manager, with real X input.

A window manager changes what the offscreen tests cannot show: a click on the disabled main
window activates it, the title bar's close box sends a close request, and the window gets a
frame that must fit on the screen. This runs the built program on a private Xvfb screen
(1600 x 1040 at 200 % scaling: 800 x 520 pixels for the program, room for the framed
window with a few pixels to spare) under openbox and checks:

- the framed window, title bar included, lies inside the screen and is centred on it;
- with the about box open, a click on the main window, then Escape (and, the second time,
  Enter) closes the box;
- with the about box open, a close request to the main window leaves it open; after the box is
  closed the same request ends the program, with status 0;
- started again and dragged by its title bar (a real drag, xdotool) inside its first second,
  the window stays where it was dropped, title bar on the screen, past the times at which it
  looks at its placement again (0.25, 0.75 and 2 s after it shows).

    window_manager.py path/to/tandeck

Exits 77 (CTest: skipped) when Xvfb, openbox, xdotool or python3-xlib is missing.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
SCALE = 2
SCREEN = (1600, 1040)
MAIN_TITLE = "Tandeck Version 1.0"
BOX_TITLE = "Tandeck"
# Client-area points of the main window, in the program's pixels: "Info" (5400, 7200 twips,
# 41 x 17 pixels) and an empty spot of the window's face between the lists and the buttons.
INFO = (380, 488)
FACE = (250, 470)
OK = (327, 172)  # the about box's OK button, in its own pixels

try:
    from Xlib import X, XK, display as xdisplay, protocol
    from Xlib.ext import xtest
except ImportError:
    print("skipped: python3-xlib is not installed")
    sys.exit(SKIP)


class Failed(Exception):
    pass


def wait(what, condition, timeout=10.0):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failed(f"timed out waiting for {what}")
        time.sleep(0.05)


class Screen:
    def __init__(self, name):
        self.name = name
        self.d = xdisplay.Display(name)
        self.root = self.d.screen().root

    def atom(self, name):
        return self.d.intern_atom(name)

    def prop(self, window, name):
        try:
            p = window.get_full_property(self.atom(name), X.AnyPropertyType)
        except Exception:  # the window went meanwhile
            return None
        return p.value if p else None

    def window_manager_running(self):
        return self.prop(self.root, "_NET_SUPPORTING_WM_CHECK") is not None

    def clients(self):
        ids = self.prop(self.root, "_NET_CLIENT_LIST")
        return [self.d.create_resource_object("window", i) for i in (ids or [])]

    def title(self, window):
        name = self.prop(window, "_NET_WM_NAME")
        return name.decode("utf-8", "replace") if isinstance(name, bytes) else None

    def find(self, title):
        for w in self.clients():
            if self.title(w) == title:
                return w
        return None

    def viewable(self, window):
        try:
            return window.get_attributes().map_state == X.IsViewable
        except Exception:
            return False

    def origin(self, window):
        c = self.root.translate_coords(window, 0, 0)
        return c.x, c.y

    def frame(self, window):
        """The framed window on the screen, in screen pixels: left, top, right, bottom."""
        extents = self.prop(window, "_NET_FRAME_EXTENTS")
        if extents is None:
            return None
        left, right, top, bottom = extents
        x, y = self.origin(window)
        g = window.get_geometry()
        return x - left, y - top, x + g.width + right, y + g.height + bottom

    def drag(self, start, end, steps=8):
        """A real drag with the left button, by xdotool: pressed at `start`, moved in steps,
        released at `end` (screen pixels)."""
        command = ["xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1"]
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            command += ["sleep", "0.02", "mousemove", "--sync", str(x), str(y)]
        command += ["sleep", "0.05", "mouseup", "1"]
        subprocess.run(command, env=dict(os.environ, DISPLAY=self.name), check=True, timeout=10,
                       stdout=subprocess.DEVNULL)

    def click(self, window, point):
        x, y = self.origin(window)
        xtest.fake_input(self.d, X.MotionNotify, x=x + point[0] * SCALE, y=y + point[1] * SCALE)
        self.d.sync()
        time.sleep(0.1)
        xtest.fake_input(self.d, X.ButtonPress, 1)
        xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.sync()

    def key(self, name):
        code = self.d.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.sync()

    def request_close(self, window):
        """What the title bar's close box does: asks the window manager to close it."""
        event = protocol.event.ClientMessage(
            window=window, client_type=self.atom("_NET_CLOSE_WINDOW"),
            data=(32, [X.CurrentTime, 2, 0, 0, 0]))
        self.root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.d.sync()


def start_xvfb(logs):
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                             f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
                            pass_fds=[write], stdout=logs, stderr=logs)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        raise Failed("Xvfb did not start")
    return xvfb, ":" + number


def check_placement(screen, main):
    frame = wait("the window manager's frame", lambda: screen.frame(main))
    width, height = SCREEN
    # The frame settles once the program has placed the window with it (on a busy machine
    # that may take a moment after the window shows).
    def inside():
        left, top, right, bottom = screen.frame(main)
        return left >= 0 and top >= 0 and right <= width and bottom <= height
    try:
        wait("the framed window inside the screen", inside, timeout=3.0)
    except Failed:
        pass
    time.sleep(0.3)
    left, top, right, bottom = screen.frame(main)
    if left < 0 or top < 0 or right > width or bottom > height:
        raise Failed(f"the framed window {left},{top} to {right},{bottom} is not inside the "
                     f"{width} x {height} screen")
    # Centred within a pixel of the program's, two of the screen's.
    if abs(left - (width - right)) > 2 * SCALE or abs(top - (height - bottom)) > 2 * SCALE:
        raise Failed(f"the framed window {left},{top} to {right},{bottom} is not centred on "
                     f"the {width} x {height} screen")
    print(f"placed: frame {left},{top} to {right},{bottom} on {width} x {height}")


def open_box(screen, main):
    screen.click(main, INFO)
    box = wait("the about box", lambda: (lambda b: b if b and screen.viewable(b) else None)(
        screen.find(BOX_TITLE)))
    return box


def box_closes_after_a_click_on_the_main_window(screen, main, program, key):
    box = open_box(screen, main)
    screen.click(main, FACE)
    time.sleep(0.5)  # the window manager activates the main window, the program answers
    screen.key(key)
    try:
        wait(f"{key} to close the about box after a click on the main window",
             lambda: not screen.viewable(box), timeout=3)
    except Failed:
        screen.click(box, OK)  # for the checks that follow
        wait("OK to close the about box", lambda: not screen.viewable(box), timeout=3)
        raise
    if program.poll() is not None:
        raise Failed("the program ended")
    print(f"{key} closed the about box after a click on the main window")


def close_refused_while_the_box_is_open(screen, main, program):
    box = open_box(screen, main)
    screen.request_close(main)
    time.sleep(1.0)
    if program.poll() is not None:
        raise Failed("a close request ended the program while the about box was open")
    if not screen.viewable(main) or not screen.viewable(box):
        raise Failed("a close request took a window away while the about box was open")
    screen.key("Escape")
    wait("Escape to close the about box", lambda: not screen.viewable(box), timeout=3)
    screen.request_close(main)
    try:
        status = program.wait(timeout=10)
    except subprocess.TimeoutExpired:
        raise Failed("a close request did not end the program after the about box closed")
    if status != 0:
        raise Failed(f"the program ended with status {status}")
    print("the close request waited for the about box; then the program ended")


def start_program(screen, path, env, logs, processes):
    songs = os.path.join(env["HOME"], "songs")
    os.makedirs(songs, exist_ok=True)
    program = subprocess.Popen([path], cwd=songs, env=env, stdout=logs, stderr=logs)
    processes.append(program)
    main = wait("the main window", lambda: screen.find(MAIN_TITLE))
    wait("the main window on show", lambda: screen.viewable(main))
    return program, main


def early_drag_is_kept(screen, path, env, logs, processes):
    program, main = start_program(screen, path, env, logs, processes)
    shown = time.monotonic()
    wait("the window manager's frame", lambda: screen.frame(main))
    # Past the first look, as a user who grabs the window as soon as it is there.
    time.sleep(max(0.0, shown + 0.3 - time.monotonic()))
    left, top, right, bottom = screen.frame(main)
    title_bar = screen.prop(main, "_NET_FRAME_EXTENTS")[2]
    width, height = SCREEN
    # Down and to the right, so the title bar stays well inside the screen.
    grab = ((left + right) // 2, top + title_bar // 2)
    offset = (160, 120)
    began = time.monotonic() - shown
    screen.drag(grab, (grab[0] + offset[0], grab[1] + offset[1]))
    ended = time.monotonic() - shown
    # The window manager moves the frame with the pointer.
    dropped = (left + offset[0], top + offset[1])
    if began > 1.0 or ended > 1.6:
        raise Failed(f"the drag ran from {began:.2f} to {ended:.2f} s after the window showed, "
                     "not inside its first second (a busy machine?)")
    time.sleep(max(0.0, shown + 2.6 - time.monotonic()))
    now = screen.frame(main)
    if now[:2] != dropped:
        raise Failed(f"the window dropped at {dropped[0]},{dropped[1]} ({ended:.2f} s after it "
                     f"showed) was moved to {now[0]},{now[1]} by 2.6 s")
    if now[1] < 0 or now[1] + title_bar > height or now[0] >= width or now[2] <= 0:
        raise Failed(f"the title bar of the frame {now} is off the {width} x {height} screen")
    print(f"dragged from {left},{top} to {dropped[0]},{dropped[1]} between {began:.2f} and "
          f"{ended:.2f} s after show; still there at 2.6 s")
    screen.request_close(main)
    if program.wait(timeout=10) != 0:
        raise Failed("the program ended with a failure status")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program_path = os.path.abspath(sys.argv[1])
    for tool in ("Xvfb", "openbox", "xdotool"):
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed")
            sys.exit(SKIP)

    work = tempfile.mkdtemp(prefix="tandeck-wm-")
    logs = open(os.path.join(work, "log.txt"), "w")
    processes = []
    try:
        xvfb, name = start_xvfb(logs)
        processes.append(xvfb)
        env = dict(os.environ, DISPLAY=name, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"),
                   XDG_RUNTIME_DIR=work)
        env.pop("QT_QPA_PLATFORM", None)
        screen = Screen(name)
        openbox = subprocess.Popen(["openbox"], env=env, stdout=logs, stderr=logs)
        processes.append(openbox)
        wait("openbox", screen.window_manager_running)

        songs = os.path.join(work, "songs")
        os.mkdir(songs)
        program_env = dict(env, QT_QPA_PLATFORM="xcb", QT_SCALE_FACTOR=str(SCALE))
        program = subprocess.Popen([program_path], cwd=songs, env=program_env,
                                   stdout=logs, stderr=logs)
        processes.append(program)
        main_window = wait("the main window", lambda: screen.find(MAIN_TITLE))
        wait("the main window on show", lambda: screen.viewable(main_window))

        failures = []
        for check in (lambda: check_placement(screen, main_window),
                      lambda: box_closes_after_a_click_on_the_main_window(
                          screen, main_window, program, "Escape"),
                      lambda: box_closes_after_a_click_on_the_main_window(
                          screen, main_window, program, "Return"),
                      lambda: close_refused_while_the_box_is_open(screen, main_window, program),
                      lambda: early_drag_is_kept(screen, program_path, program_env, logs, processes)):
            try:
                check()
            except Failed as e:
                print(f"FAILED: {e}")
                failures.append(e)
        if failures:
            raise Failed(f"{len(failures)} check(s) failed")
    except Failed as e:
        logs.flush()
        print(f"FAILED: {e}\n(logs in {work})")
        sys.exit(1)
    finally:
        for p in reversed(processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
