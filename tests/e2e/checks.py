"""The vocabulary of the scenarios: touch a control, wait for what the window shows, and
listen for what the sound server plays. Every wait has a deadline and, when it runs out,
says what it saw instead."""

import time

from inputclock import BUTTON_PRESS, BUTTON_RELEASE, MOTION
from screen import ScreenError
from sound import Levels, db
from soundtime import SoundTimeError

# Sound: a level is right within this many dB of the expected one. The way from the file
# to the recording is digital throughout (decoder, the line's gain, a null sink), so levels
# come out within a few hundredths of a dB whatever the machine's load; the margin is for a
# window that catches the end of a gain ramp. A mapping gone wrong (volume 100 or 40 instead
# of 50, a balance that halves instead of silencing) is 2 to 6 dB or more off.
TOLERANCE_DB = 1.0
# "Silent" is this far below the program's full level of the tone.
SILENCE_DB = 30.0
# Audio looked at per check: long enough to separate tones 50 Hz apart.
WINDOW_MS = 300

# Qt style metric: the length of a slider's handle in pixels (Fusion: 13 to 15).
HANDLE_LENGTH = 14


class CheckFailed(AssertionError):
    pass


class Tone:
    """Expected level of one tone in each channel: an amplitude, SILENT, or None (no
    expectation)."""

    SILENT = "silent"

    def __init__(self, freq, full, left, right):
        self.freq = freq
        self.full = full          # the tone's level at the program's loudest setting
        self.expected = (left, right)

    def check(self, levels):
        problems = []
        for ch, want in enumerate(self.expected):
            if want is None:
                continue
            got = levels.by_tone[self.freq][ch]
            side = "left" if ch == 0 else "right"
            if want == Tone.SILENT:
                if db(got) > db(self.full) - SILENCE_DB:
                    problems.append(f"{self.freq:g} Hz {side} should be silent, is "
                                    f"{db(got):.1f} dB")
            elif abs(db(got) - db(want)) > TOLERANCE_DB:
                problems.append(f"{self.freq:g} Hz {side} should be {db(want):.1f} dB, is "
                                f"{db(got):.1f} dB")
        return problems

    def freqs(self):
        return [self.freq]


class Marker:
    """The song's position as heard: the loudest of its per-second markers must be one of
    `seconds` (in the given channel)."""

    def __init__(self, song, seconds, channel=0, gain=0.5):
        self.song = song
        self.seconds = set(seconds)
        self.channel = channel
        self.level = song.marker_level * gain

    def heard(self, levels):
        freq, amp = levels.strongest(self.song.markers(), self.channel)
        return self.song.second_of(freq), amp

    def check(self, levels):
        second, amp = self.heard(levels)
        if db(amp) < db(self.level) - 6:
            return [f"no position marker of {self.song.file_name} heard ({db(amp):.1f} dB)"]
        if second not in self.seconds:
            return [f"{self.song.file_name} heard at second {second}, expected one of "
                    f"{sorted(self.seconds)}"]
        return []

    def freqs(self):
        return self.song.markers()


class Checks:
    def __init__(self, desktop, screen, mouse, recording, sound_times=None):
        self.desktop = desktop
        self.screen = screen
        self.mouse = mouse
        self.rec = recording
        self.sound_times = sound_times   # SoundTimes, where actions are timed
        self.heard_frame = None          # where the last hear() found the sound as expected

    # ---- the window ------------------------------------------------------------------

    def control(self, name, timeout=10):
        return self.screen.find(name, timeout)

    def text(self, name):
        return self.control(name).text

    def number(self, name):
        """A readout's number ("12.3", or "12,3" where the locale says so)."""
        t = self.text(name).strip().replace(",", ".")
        try:
            return float(t)
        except ValueError:
            raise CheckFailed(f"'{name}' shows '{t}', not a number")

    def alive(self):
        if not self.desktop.program_alive():
            raise CheckFailed(f"the program is gone (exit status "
                              f"{self.desktop.program.returncode}); its output ends with:\n"
                              + self.desktop.program_log()[-1500:])

    def wait(self, what, probe, timeout=3.0, interval=0.05):
        """Waits until probe() returns (True, seen); fails with the last `seen`."""
        deadline = time.monotonic() + timeout
        seen = None
        while True:
            self.alive()
            ok, seen = probe()
            if ok:
                return seen
            if time.monotonic() > deadline:
                raise CheckFailed(f"{what}: not so after {timeout:.1f} s; saw {seen}")
            time.sleep(interval)

    def wait_text(self, name, expected, timeout=3.0):
        def probe():
            t = self.text(name)
            return (expected(t) if callable(expected) else t == expected), repr(t)
        shows = "the expected text" if callable(expected) else repr(expected)
        return self.wait(f"'{name}' shows {shows}", probe, timeout)

    def expect_enabled(self, states, timeout=2.0):
        """states: {name: bool}. Waits until every control has its enabled state."""
        def probe():
            seen = {n: self.control(n).enabled for n in states}
            return seen == states, {n: ("enabled" if e else "disabled") for n, e in seen.items()}
        self.wait("buttons " + ", ".join(f"{n} {'enabled' if e else 'disabled'}"
                                         for n, e in states.items()), probe, timeout)

    def transport(self, line, start, pause, stop, timeout=2.0):
        self.expect_enabled({f"Line {line} Start": start, f"Line {line} Pause": pause,
                             f"Line {line} Stop": stop}, timeout)

    def top_windows(self):
        return self.screen.windows()

    def only_main_window(self):
        wins = self.top_windows()
        if len(wins) != 1:
            raise CheckFailed("expected only the main window on show, found: "
                              + ", ".join(f"{w.role} '{w.name_safe()}'" for w in wins))

    def drive_list(self, line):
        """Line `line`'s drive list. Qt on Linux names a combo box by its current text, not
        by its accessible name; then it is the combo box standing on top of the line's
        directory list."""
        try:
            return self.control(f"Line {line} drive", timeout=0.3)
        except ScreenError:
            pass
        dx, dy, dw, dh = self.control(f"Line {line} directories").extents
        for win in self.screen.windows():
            for c in win.children():
                if c.role == "combo box":
                    x, y, w, h = c.extents
                    if abs(x - dx) <= 2 and y < dy <= y + h + 2:
                        return c
        raise CheckFailed(f"no drive list above 'Line {line} directories'")

    def drive_shown(self, line):
        d = self.drive_list(line)
        t = d.text
        if t and t != f"Line {line} drive":
            return t
        # Named properly: the drive on show is the selected entry of its list.
        for r in d.children()[0].children():
            if r.acc.get_state_set().contains(self.screen.Atspi.StateType.SELECTED):
                return r.name_safe()
        return t

    # ---- input -----------------------------------------------------------------------

    def click(self, name):
        c = self.control(name)
        self.mouse.click(*c.centre)

    def row(self, list_name, match, timeout=3.0):
        """The entry of a list (or tree) whose text is `match` or satisfies it."""
        def probe():
            rows = [r for r in self.control(list_name).descendants()[1:]
                    if r.role in ("list item", "table cell", "tree item")]
            names = [r.name_safe() for r in rows]
            for r, n in zip(rows, names):
                if (match(n) if callable(match) else n == match):
                    return True, r
            return False, names
        return self.wait(f"'{list_name}' lists {match if not callable(match) else 'the entry'}",
                         probe, timeout)

    def click_row(self, list_name, match, double=False):
        r = self.row(list_name, match)
        x, y, w, h = r.extents
        lx, ly, lw, lh = self.control(list_name).extents
        # Aim at the text's left part: a wide row may run past the list's visible edge.
        px = min(x + min(w, 60) // 2, lx + lw - 4)
        py = y + h // 2
        if not (ly <= py < ly + lh):
            raise CheckFailed(f"the row '{r.name_safe()}' of '{list_name}' is not visible "
                              f"(row {r.extents}, list {(lx, ly, lw, lh)})")
        if double:
            self.mouse.double_click(px, py)
        else:
            self.mouse.click(px, py)
        return r

    def handle_point(self, name, value=None):
        """Where the handle of a slider sits on screen, computed from its value, range and
        extents (horizontal and vertical, minimum at the left or top)."""
        s = self.control(name)
        x, y, w, h = s.extents
        lo, hi = s.minimum, s.maximum
        v = s.value if value is None else value
        frac = 0.0 if hi == lo else (v - lo) / (hi - lo)
        frac = min(1.0, max(0.0, frac))
        if w >= h:
            return (x + HANDLE_LENGTH / 2 + frac * (w - HANDLE_LENGTH), y + h / 2)
        return (x + w / 2, y + HANDLE_LENGTH / 2 + frac * (h - HANDLE_LENGTH))

    def pixel_value(self, name):
        """How much of the slider's value one pixel of its track is. A thumb placed by the
        mouse lands within two of those of where it was aimed: the pointer moves in whole
        pixels, and under a window manager the window's place, and with it the rounding of
        every point, differs by the frame (6 units off at 5.6 a pixel was seen under
        openbox)."""
        s = self.control(name)
        x, y, w, h = s.extents
        track = max(1, max(w, h) - HANDLE_LENGTH)
        return (s.maximum - s.minimum) / track

    def _point_of(self, name, to_value):
        """Where the thumb must go for `to_value`: 30 pixels beyond the slider for an end."""
        s = self.control(name)
        x, y, w, h = s.extents
        px, py = self.handle_point(name, to_value)
        if to_value <= s.minimum:
            return (x - 30, py) if w >= h else (px, y - 30)
        if to_value >= s.maximum:
            return (x + w + 30, py) if w >= h else (px, y + h + 30)
        return px, py

    def drag_slider(self, name, to_value, steps=12):
        """Drags the handle to where `to_value` lies; beyond the ends for the ends."""
        x0, y0 = self.handle_point(name)
        x1, y1 = self._point_of(name, to_value)
        self.mouse.drag(x0, y0, x1, y1, steps=steps)

    # ---- timed input: the X server's time of the event that acts ----------------------

    def _stamped(self, event, before, what):
        """The event's server time must lie between the call that sent it and now: a check
        on the input clock in every timed action."""
        if not before - 0.002 <= event.time <= time.monotonic():
            raise CheckFailed(f"{what}: the X server stamped the input {event.server_ms} ms, "
                              f"outside the call that sent it ({before * 1000:.0f} ms on)")
        return event.time

    def timed_click(self, name):
        """Clicks the control; returns the server's time of the button release (a button
        acts on release), in CLOCK_MONOTONIC seconds."""
        clock = self.desktop.input
        mark = clock.mark()
        before = time.monotonic()
        self.click(name)
        released = self._stamped(clock.wait(BUTTON_RELEASE, mark, detail=1), before,
                                 f"click on '{name}'")
        # For a sound that changes before the release: did it change at the press?
        self.last_press = (released, clock.wait(BUTTON_PRESS, mark, detail=1).time)
        return released

    def jump_slider(self, name, to_value, hold=0.1):
        """Takes the slider's thumb, moves it to where `to_value` lies in one motion, and
        lets go `hold` seconds later; returns the server's time of the motion (the program
        acts on each motion of a held thumb)."""
        clock = self.desktop.input
        start = self.control(name).value
        x0, y0 = self.handle_point(name)
        x1, y1 = self._point_of(name, to_value)
        # A playing line's position slider steps on by a second on its own until the press
        # holds it (a second is a few pixels: the press still takes the thumb); a press
        # beside the thumb pages it by five.
        drift = 1 if name.endswith("position slider") else 0
        self.mouse.move(x0, y0)
        self.mouse.press()
        try:
            time.sleep(0.03)
            if abs(self.control(name).value - start) > drift:
                raise CheckFailed(f"the press on the thumb of '{name}' moved it from {start} "
                                  f"to {self.control(name).value}: it missed the thumb")
            mark = clock.mark()
            before = time.monotonic()
            self.mouse.move(x1, y1)
            at = self._stamped(clock.wait(MOTION, mark), before, f"drag of '{name}'")
            time.sleep(hold)
        finally:
            self.mouse.release()
        return at

    def sound_time(self, action, case, input_time, freq, channel):
        """Times the change that the last hear() found (see soundtime.py)."""
        try:
            r = self.sound_times.measure(action, case, input_time, freq, channel,
                                         self.heard_frame)
        except SoundTimeError as e:
            released, pressed = getattr(self, "last_press", (None, None))
            if released == input_time:
                raise SoundTimeError(f"{e} (the button was pressed "
                                     f"{(released - pressed) * 1000:.0f} ms before its "
                                     f"release)") from e
            raise
        print(f"      sound time: {r}{'  TOO SLOW' if r.slow else ''}", flush=True)
        return r

    # ---- sound -------------------------------------------------------------------------

    def levels_now(self, freqs, ms=WINDOW_MS, not_before=0):
        x, _ = self.rec.latest(ms, not_before)
        return None if x is None else Levels(x, freqs)

    def hear(self, what, expectations, since, timeout=3.0, hold=2):
        """Waits until the audio recorded after frame `since` meets every expectation in
        `hold` successive windows; returns the seconds of recording that took."""
        freqs = sorted({f for e in expectations for f in e.freqs()})
        deadline = time.monotonic() + timeout
        good = 0
        last_end = -1
        problems = ["nothing recorded yet"]
        while True:
            self.alive()
            x, end = self.rec.latest(WINDOW_MS, since)
            if x is not None and end != last_end:
                last_end = end
                levels = Levels(x, freqs)
                problems = [p for e in expectations for p in e.check(levels)]
                good = good + 1 if not problems else 0
                if good >= hold:
                    self.heard_frame = end
                    return self.rec.seconds(end - since)
            if time.monotonic() > deadline:
                raise CheckFailed(f"sound {what}: not so within {timeout:.1f} s; last heard: "
                                  + "; ".join(problems))
            time.sleep(0.04)

    def hear_throughout(self, what, expectations, since, seconds, step_ms=100,
                        dropout_ms=500):
        """The `seconds` recorded after frame `since` meet the expectations all along:
        the sound never broke off. A gap shorter than `dropout_ms` is a loaded machine's
        underrun, not a stop; the last window must be right."""
        freqs = sorted({f for e in expectations for f in e.freqs()})
        need = since + int(self.rec.rate * seconds)
        win = int(self.rec.rate * WINDOW_MS / 1000)
        deadline = time.monotonic() + seconds + 5
        while self.rec.frames() < need:
            self.alive()
            if time.monotonic() > deadline:
                raise CheckFailed("the recorder stopped writing")
            time.sleep(0.05)
        step = int(self.rec.rate * step_ms / 1000)
        starts = list(range(since, need - win + 1, step))
        bad_since = None
        for i, start in enumerate(starts):
            levels = Levels(self.rec.read(start, win), freqs)
            problems = [p for e in expectations for p in e.check(levels)]
            if not problems:
                bad_since = None
                continue
            bad_since = start if bad_since is None else bad_since
            gap_ms = (start - bad_since) * 1000 / self.rec.rate + step_ms
            if gap_ms >= dropout_ms or i == len(starts) - 1:
                at = self.rec.seconds(bad_since - since)
                raise CheckFailed(f"sound {what}: broke off {at:.2f} s after the action: "
                                  + "; ".join(problems))

    def mark(self):
        return self.rec.mark()
