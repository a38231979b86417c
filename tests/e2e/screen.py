"""The window as a person meets it: read through the accessibility bus, touched with real X
input at the places the controls occupy on screen. Nothing here calls into the program."""

import os
import subprocess
import time


class ScreenError(RuntimeError):
    pass


# libatspi hides a call that times out: it waits for its timeout and then returns "", -1 or
# no interface as if that were the answer. A call that takes this long is a window that has
# stopped answering.
CALL_TIMEOUT_MS = 4000
HUNG_AFTER_S = 3.0


def _timed(what, fn):
    t0 = time.monotonic()
    try:
        value = fn()
    except Exception as e:  # GLib.Error: the object went away, or D-Bus failed
        raise ScreenError(f"accessibility call '{what}' failed: {e}")
    spent = time.monotonic() - t0
    if spent > HUNG_AFTER_S:
        raise ScreenError(f"the program took {spent:.1f} s to answer '{what}' on the "
                          f"accessibility bus: its window has stopped answering (hung)")
    return value


_atspi = None
_pyatspi = None


def _load_atspi(desktop):
    """pyatspi connects to the accessibility bus of the session it finds in the environment
    at import time, so the private session is put there first."""
    global _atspi, _pyatspi
    if _atspi is None:
        os.environ["DISPLAY"] = desktop.display
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = desktop.bus_address
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        import pyatspi
        _atspi, _pyatspi = Atspi, pyatspi
        # A window that stops answering must show up as a failure, not as a stuck test.
        Atspi.set_timeout(CALL_TIMEOUT_MS, CALL_TIMEOUT_MS)
        # Read every property afresh: nothing here runs the event loop that keeps a cache true.
        Atspi.get_desktop(0).set_cache_mask(Atspi.Cache.NONE)
    return _atspi, _pyatspi


class Control:
    """One accessible object, read afresh on every access."""

    def __init__(self, screen, acc):
        self.screen = screen
        self.acc = acc

    def _call(self, what, fn):
        return _timed(what, fn)

    def name_safe(self):
        """The name, or "?" when it cannot be read; for messages only."""
        try:
            return self.acc.get_name()
        except Exception:
            return "?"

    def _iface(self, what, getter):
        iface = getter()
        if iface is None:
            raise ScreenError(f"'{self.name_safe()}' has no {what} interface")
        return iface

    @property
    def name(self):
        return self._call("name", self.acc.get_name)

    @property
    def role(self):
        return self._call("role", self.acc.get_role_name)

    def _states(self):
        return self._call("states", lambda: self.acc.get_state_set())

    @property
    def enabled(self):
        Atspi = self.screen.Atspi
        s = self._states()
        return s.contains(Atspi.StateType.ENABLED) and s.contains(Atspi.StateType.SENSITIVE)

    @property
    def showing(self):
        return self._states().contains(self.screen.Atspi.StateType.SHOWING)

    @property
    def text(self):
        def read():
            t = self.acc.get_text_iface()
            if t is None:
                return self.acc.get_name()
            return t.get_text(0, t.get_character_count())
        return self._call("text", read)

    def _value_iface(self):
        return self._iface("value", self.acc.get_value_iface)

    @property
    def value(self):
        return self._call("value", lambda: self._value_iface().get_current_value())

    @property
    def minimum(self):
        return self._call("minimum", lambda: self._value_iface().get_minimum_value())

    @property
    def maximum(self):
        return self._call("maximum", lambda: self._value_iface().get_maximum_value())

    @property
    def extents(self):
        """(x, y, width, height) in screen coordinates."""
        def read():
            r = self._iface("component", self.acc.get_component_iface).get_extents(
                self.screen.Atspi.CoordType.SCREEN)
            return (r.x, r.y, r.width, r.height)
        return self._call("extents", read)

    @property
    def centre(self):
        x, y, w, h = self.extents
        return (x + w // 2, y + h // 2)

    def children(self):
        def read():
            n = self.acc.get_child_count()
            if n < 0:
                raise ScreenError(f"'{self.name_safe()}' cannot count its children")
            return [self.acc.get_child_at_index(i) for i in range(n)]
        return [Control(self.screen, c) for c in self._call("children", read) if c is not None]

    def descendants(self):
        out = []
        stack = [self]
        while stack:
            c = stack.pop()
            out.append(c)
            stack.extend(reversed(c.children()))
        return out

    def __repr__(self):
        return f"<{self.role} '{self.name_safe()}'>"


class Screen:
    def __init__(self, desktop):
        self.desktop = desktop
        self.Atspi, self.pyatspi = _load_atspi(desktop)
        self.app = None
        self._by_name = {}

    # ---- reading ---------------------------------------------------------------------

    def attach(self, pid, timeout=20):
        """Waits for the program with this process id to show up on the accessibility bus."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.desktop.program_alive():
                raise ScreenError("the program exited before its window appeared:\n"
                                  + self.desktop.program_log()[-2000:])
            desk = self.Atspi.get_desktop(0)
            for i in range(desk.get_child_count()):
                app = desk.get_child_at_index(i)
                try:
                    if app is not None and app.get_process_id() == pid:
                        self.app = Control(self, app)
                        return self.app
                except Exception:
                    pass
            time.sleep(0.1)
        raise ScreenError(f"the program (pid {pid}) did not appear on the accessibility bus")

    def windows(self):
        """The program's top-level windows that are on show."""
        return [w for w in self.app.children() if w.showing]

    def find(self, name, timeout=10):
        """The control with this accessible name; waits for it to appear."""
        cached = self._by_name.get(name)
        if cached is not None:
            try:
                if cached.name == name:
                    return cached
            except ScreenError as e:
                if "hung" in str(e):
                    raise
        deadline = time.monotonic() + timeout
        while True:
            for c in self.app.descendants():
                try:
                    n = c.name
                except ScreenError as e:
                    if "hung" in str(e):
                        raise
                    continue   # gone while we looked
                if n == name:
                    self._by_name[name] = c
                    return c
            if time.monotonic() > deadline:
                raise ScreenError(f"no control named '{name}' is on the accessibility bus")
            time.sleep(0.2)

    def forget(self, name=None):
        if name is None:
            self._by_name.clear()
        else:
            self._by_name.pop(name, None)


class Mouse:
    """Real X input through xdotool."""

    def __init__(self, desktop):
        self.desktop = desktop

    def _xdotool(self, *args):
        r = subprocess.run(["xdotool", *map(str, args)], env=self.desktop.env(),
                           capture_output=True, text=True, timeout=15)
        if r.returncode != 0:
            raise ScreenError(f"xdotool {' '.join(map(str, args))} failed: {r.stderr.strip()}")

    def move(self, x, y):
        # An absolute XTEST motion, as a mouse makes and the input clock sees; xdotool's
        # mousemove warps the pointer, which the server reports with no input event.
        if getattr(self.desktop, "input", None) is not None:
            self.desktop.input.move(x, y)
        else:
            self._xdotool("mousemove", int(x), int(y))

    def press(self):
        self._xdotool("mousedown", "1")

    def release(self):
        self._xdotool("mouseup", "1")

    def click(self, x, y):
        self.move(x, y)
        self._xdotool("click", "1")

    def double_click(self, x, y):
        self.move(x, y)
        self._xdotool("click", "--repeat", "2", "--delay", "80", "1")

    def drag(self, x0, y0, x1, y1, steps=12, step_delay=0.02):
        self.move(x0, y0)
        self._xdotool("mousedown", "1")
        time.sleep(0.05)
        try:
            for i in range(1, steps + 1):
                self.move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)
                time.sleep(step_delay)
        finally:
            self._xdotool("mouseup", "1")

    def key(self, *names):
        self._xdotool("key", "--clearmodifiers", *names)

    def park(self):
        """Moves the pointer to a corner where it covers nothing and hovers over nothing."""
        self.move(1, self.desktop.size[1] - 2)


def screenshot(desktop, path):
    """Saves the whole screen as PNG; returns the path, or None when it could not.
    ImageMagick's import, not xwd: xwd -root shows a window of another depth (the about
    box is one) as a black rectangle."""
    try:
        r = subprocess.run(["import", "-window", "root", path], env=desktop.env(),
                           capture_output=True, timeout=30)
        return path if r.returncode == 0 and os.path.exists(path) else None
    except (OSError, subprocess.TimeoutExpired):
        return None
