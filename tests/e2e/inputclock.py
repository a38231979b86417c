"""When the X server got each input event, on the clock the recording is put on.

The X server stamps every input event with its own time: milliseconds of CLOCK_MONOTONIC
(Xorg's and Xvfb's GetTimeInMillis, rounded down, the count truncated to 32 bits; it takes
CLOCK_MONOTONIC_COARSE instead where that ticks every millisecond or faster, which on this
machine it does not: 4 ms). A second client sees
those stamps in XInput 2 raw events, selected on the root window: since XInput 2.1 they are
delivered to every client that asks, whatever window or grab the event itself goes to (a
button press on the program's window, a drag the program holds). calibrate() checks the
claim on the running server: events sent with the time read just before and just after each.

Raw events come only from input devices. xdotool moves the pointer by warping it, which the
server reports with no raw event, so pointer motion is sent here instead, as an absolute
XTEST motion: the same extension xdotool uses for buttons and keys, and what a mouse does.
"""

import select
import threading
import time

from Xlib import X, display
from Xlib.ext import ge, xinput, xtest
from Xlib.protocol import rq

# Kinds of raw events, as named in reports.
KINDS = {xinput.RawKeyPress: "key press", xinput.RawKeyRelease: "key release",
         xinput.RawButtonPress: "button press", xinput.RawButtonRelease: "button release",
         xinput.RawMotion: "motion"}
KEY_PRESS, BUTTON_PRESS, BUTTON_RELEASE, MOTION = (xinput.RawKeyPress, xinput.RawButtonPress,
                                                   xinput.RawButtonRelease, xinput.RawMotion)
_WRAP_MS = 1 << 32


class _RawEventData(rq.Struct):
    """The fixed part of an XIRawEvent (python-xlib parses only device events)."""

    def __init__(self):
        rq.Struct.__init__(self, rq.Card16("deviceid"), rq.Card32("time"),
                           rq.Card32("detail"), rq.Card16("sourceid"),
                           rq.Card16("valuators_len"), rq.Card32("flags"), rq.Pad(4))


class InputClockError(RuntimeError):
    pass


class InputEvent:
    def __init__(self, kind, detail, server_ms):
        self.kind = kind
        self.detail = detail
        self.server_ms = server_ms
        self.time = server_to_monotonic(server_ms)   # seconds of CLOCK_MONOTONIC

    def __repr__(self):
        return f"{KINDS.get(self.kind, self.kind)} {self.detail} at {self.server_ms} ms"


def server_to_monotonic(server_ms, now=None):
    """Seconds of CLOCK_MONOTONIC for a server time; undoes the 32-bit wrap (every 49.7
    days) by taking the value nearest to now."""
    now_ms = (time.monotonic() if now is None else now) * 1000.0
    wraps = round((now_ms - server_ms) / _WRAP_MS)
    return (server_ms + wraps * _WRAP_MS) / 1000.0


class InputClock:
    def __init__(self, display_name):
        self._watch = display.Display(display_name)   # read by the watcher thread only
        self._send = display.Display(display_name)    # XTEST requests, from the test
        ext = self._watch.query_extension("XInputExtension")
        if not ext.present:
            raise InputClockError("the X server has no XInput extension")
        version = xinput.XIQueryVersion(display=self._watch.display, opcode=ext.major_opcode,
                                        major_version=2, minor_version=2)
        if (version.major_version, version.minor_version) < (2, 1):
            raise InputClockError(f"XInput {version.major_version}.{version.minor_version}: "
                                  "raw events during grabs need 2.1")
        for kind in KINDS:
            self._watch.ge_add_event_data(ext.major_opcode, kind, _RawEventData())
        mask = 0
        for kind in KINDS:
            mask |= 1 << kind
        # Master devices only: each event once (the slave's copy carries the same time).
        self._watch.screen().root.xinput_select_events([(xinput.AllMasterDevices, mask)])
        self._watch.sync()
        self._events = []
        self._cond = threading.Condition()
        self._stop = False
        self._thread = threading.Thread(target=self._run, name="x-input-clock", daemon=True)
        self._thread.start()

    def _run(self):
        fd = self._watch.fileno()
        while not self._stop:
            if not self._watch.pending_events():
                select.select([fd], [], [], 0.2)
                if not self._watch.pending_events():
                    continue
            ev = self._watch.next_event()
            if ev.type == ge.GenericEventCode and getattr(ev, "evtype", None) in KINDS:
                with self._cond:
                    self._events.append(InputEvent(ev.evtype, ev.data.detail, ev.data.time))
                    self._cond.notify_all()

    def close(self):
        self._stop = True
        self._thread.join(1.0)
        for d in (self._send, self._watch):
            try:
                d.close()
            except Exception:
                pass

    # ---- what happened -----------------------------------------------------------------

    def mark(self):
        """The count of events seen so far: wait() after it looks only at later ones."""
        with self._cond:
            return len(self._events)

    def wait(self, kind, after, detail=None, timeout=3.0):
        """The first event of `kind` (and `detail`: button or key code) seen after mark
        `after`."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for e in self._events[after:]:
                    if e.kind == kind and (detail is None or e.detail == detail):
                        return e
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = ", ".join(map(repr, self._events[after:])) or "nothing"
                    raise InputClockError(f"the X server reported no {KINDS[kind]} within "
                                          f"{timeout:.1f} s; saw {seen}")
                self._cond.wait(left)

    # ---- input -------------------------------------------------------------------------

    def move(self, x, y):
        """Absolute pointer motion through XTEST; returns once the server has taken it."""
        xtest.fake_input(self._send, X.MotionNotify, x=int(round(x)), y=int(round(y)))
        self._send.sync()

    def calibrate(self, count=20):
        """Proves that server times are CLOCK_MONOTONIC milliseconds: each of `count`
        motions, sent between two readings of the clock, must be stamped between them.
        Returns the largest amount a stamp fell outside (ms, <= 0 when all were inside)
        and the widest bracket (ms)."""
        worst, widest = -1e9, 0.0
        root = self._send.screen().root
        pointer = root.query_pointer()
        for i in range(count):
            mark = self.mark()
            before = time.monotonic()
            xtest.fake_input(self._send, X.MotionNotify, x=5 + i % 7, y=5 + i % 5)
            self._send.sync()
            after = time.monotonic()
            ev = self.wait(MOTION, mark, timeout=2.0)
            # The stamp is the server's millisecond count, rounded down (and from the coarse
            # clock, up to a millisecond behind, where the server uses it): it may read up to
            # 2 ms before `before`, never after `after`.
            outside = max(before * 1000.0 - 2.0 - ev.time * 1000.0,
                          ev.time * 1000.0 - after * 1000.0)
            worst = max(worst, outside)
            widest = max(widest, (after - before) * 1000.0)
        self.move(pointer.root_x, pointer.root_y)
        return worst, widest
