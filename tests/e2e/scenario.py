"""The way through the program that a person takes: two songs loaded, started and mixed,
paused, sought, stopped, the about box, a change of directory while playing, a song played
to its end and started again. Each step acts through the mouse and then checks the window
(accessibility bus) and the sound (recording); each action that changes the sound is timed
from the X server's input event to the change heard (soundtime.py).
"""

import time

from checks import CheckFailed, Marker, Tone
from soundtime import SLOW_TIMEOUT_S

SILENT = Tone.SILENT
# A loaded song waits this long before Start: a player that keeps the sound it prerolled
# queued is heard this much late.
LOADED_WAIT_S = 5.0
# A song that has ended rests this long before it is stopped and started again.
REST_AT_END_S = 5.0
# Channels: line 1 is panned left from the balance step on, so the right channel carries
# line 2 alone.
LEFT, RIGHT = 0, 1


class Scenario:
    def __init__(self, checks, song1, song2, hostile_dir_name):
        self.c = checks
        self.s1 = song1
        self.s2 = song2
        self.hostile_dir_name = hostile_dir_name
        # The program's loudest setting is player volume 50 of 100: half the file's level.
        self.full1 = song1.level * 0.5
        self.full2 = song2.level * 0.5
        self.held1 = None
        self.notes = []

    # Tones of each line, as expected in (left, right).
    def tone1(self, left, right):
        return Tone(self.s1.tone, self.full1, left, right)

    def tone2(self, left, right):
        return Tone(self.s2.tone, self.full2, left, right)

    def both1(self):
        return self.tone1(self.full1, self.full1)

    def both2(self):
        return self.tone2(self.full2, self.full2)

    def steps(self):
        return [
            ("the window starts with every transport button disabled", self.window_starts),
            ("line 1: a click on the song shows its tag", self.click_song1),
            (f"line 1: a double click loads it; it waits {LOADED_WAIT_S:g} s without playing",
             self.load_song1),
            ("line 1: Start plays it", self.start_line1),
            ("line 2: a click on the other song shows its tag", self.click_song2),
            ("line 2: load and Start: both songs play", self.start_line2),
            ("crossfader to its left end: line 2 silent", self.crossfader_left),
            ("crossfader to its right end: line 1 silent", self.crossfader_right),
            ("crossfader back to the centre: both at full level", self.crossfader_centre),
            ("line 1 balance to its left end: line 1 only on the left", self.balance_left),
            ("line 1 volume halfway down and back to the top", self.volume_line1),
            ("line 1 Pause: its tone stops, the readout holds", self.pause_line1),
            ("line 1 Start: resumes where it was paused", self.resume_line1),
            ("line 2 position slider dragged: the song jumps", self.seek_line2),
            ("line 2 Stop: silent, position slider at 0", self.stop_line2),
            ("Info: the about box; the main window ignores clicks", self.about_box),
            ("OK: the main window answers again", self.about_ok),
            ("line 1 opens another directory while playing: it plays on", self.change_dir),
            ("line 1 picks a drive while playing: it plays on", self.change_drive),
            (f"line 2 plays its song to the end and rests there {REST_AT_END_S:g} s",
             self.play_to_end_line2),
            ("line 2 Stop and Start after the rest: heard at once, its volume too",
             self.replay_line2),
        ]

    # ---- steps -------------------------------------------------------------------------

    def window_starts(self):
        c = self.c
        for line in (1, 2):
            c.transport(line, False, False, False)
        c.wait_text("Line 1 volume readout", "0")
        c.wait_text("Line 2 volume readout", "")
        values = {n: c.control(n).value for n in
                  ("Crossfader", "Line 1 volume", "Line 2 volume", "Line 1 balance",
                   "Line 2 balance")}
        want = {"Crossfader": 500, "Line 1 volume": -1000, "Line 2 volume": -1000,
                "Line 1 balance": 0, "Line 2 balance": 0}
        if values != want:
            raise CheckFailed(f"slider values at start: {values}, expected {want}")
        c.only_main_window()
        c.hear("before anything plays: silence",
               [self.tone1(SILENT, SILENT), self.tone2(SILENT, SILENT)], c.mark(), hold=1)

    def _expect_tag(self, line, song):
        c = self.c
        for field, want in (("artist", song.artist), ("title", song.title),
                            ("album", song.album), ("year", song.year),
                            ("comment", song.comment)):
            c.wait_text(f"Line {line} {field}", want)

    def click_song1(self):
        self.c.click_row("Line 1 files", self.s1.file_name)
        self._expect_tag(1, self.s1)
        for field in ("artist", "title"):
            if self.c.text(f"Line 2 {field}") != "":
                raise CheckFailed(f"line 2's {field} changed on a click in line 1's list")

    def load_song1(self):
        c = self.c
        c.click_row("Line 1 files", self.s1.file_name, double=True)
        c.transport(1, True, False, False)
        # Loading never starts playback; the wait is the one a person makes before Start.
        c.hear_throughout("after loading: silence", [self.tone1(SILENT, SILENT)], c.mark(),
                          LOADED_WAIT_S)

    def _expect_running(self, line, song):
        """Total is the duration plus one second; position runs on; rest follows."""
        c = self.c
        c.wait_text(f"Line {line} total",
                    lambda t: _near(t, song.seconds + 1.0, 0.15))
        p0 = c.number(f"Line {line} position")
        time.sleep(0.5)
        p1 = c.number(f"Line {line} position")
        if not 0.25 <= p1 - p0 <= 1.5:
            raise CheckFailed(f"position went from {p0} to {p1} in 0.5 s")
        total = c.number(f"Line {line} total")
        rest = c.number(f"Line {line} rest")
        pos = c.number(f"Line {line} position")
        if abs(total - pos - rest) > 0.45:
            raise CheckFailed(f"rest {rest} is not total {total} minus position {pos}")
        c.wait_text(f"Line {line} volume readout", "-1000")
        return p1

    def start_line1(self):
        c = self.c
        since = c.mark()
        t = c.timed_click("Line 1 Start")
        c.transport(1, False, True, True)
        c.hear("of line 1 on both channels", [self.both1(), self.tone2(SILENT, SILENT)], since,
               timeout=SLOW_TIMEOUT_S)
        c.sound_time("Start", f"line 1, loaded {LOADED_WAIT_S:g} s before", t, self.s1.tone,
                     LEFT)
        pos = self._expect_running(1, self.s1)
        c.hear("of line 1 at its position", [Marker(self.s1, _around(pos))], c.mark())

    def click_song2(self):
        self.c.click_row("Line 2 files", self.s2.file_name)
        self._expect_tag(2, self.s2)
        self.c.wait_text("Line 1 title", self.s1.title)

    def start_line2(self):
        c = self.c
        c.click_row("Line 2 files", self.s2.file_name, double=True)
        c.transport(2, True, False, False)
        since = c.mark()
        t = c.timed_click("Line 2 Start")
        c.transport(2, False, True, True)
        c.hear("of both lines on both channels", [self.both1(), self.both2()], since,
               timeout=SLOW_TIMEOUT_S)
        c.sound_time("Start", "line 2, just loaded", t, self.s2.tone, LEFT)
        self._expect_running(2, self.s2)

    def _crossfade(self, to_value, v1, v2, expect):
        """Moves the crossfader's thumb to `to_value` in one motion; returns the input's
        time."""
        c = self.c
        since = c.mark()
        t = c.jump_slider("Crossfader", to_value)
        c.wait("crossfader and volume sliders",
                      lambda: ((c.control("Crossfader").value,
                                c.control("Line 1 volume").value,
                                c.control("Line 2 volume").value) == (to_value, v1, v2),
                               {"crossfader": c.control("Crossfader").value,
                                "line 1 volume": c.control("Line 1 volume").value,
                                "line 2 volume": c.control("Line 2 volume").value}))
        c.hear(f"with the crossfader at {to_value}", expect, since, timeout=SLOW_TIMEOUT_S)
        return t

    def crossfader_left(self):
        t = self._crossfade(0, -1000, 0, [self.both1(), self.tone2(SILENT, SILENT)])
        self.c.sound_time("crossfader", "centre to the left end: line 2 off", t, self.s2.tone,
                          LEFT)

    def crossfader_right(self):
        t = self._crossfade(1000, 0, -1000, [self.tone1(SILENT, SILENT), self.both2()])
        for what, tone in (("line 1 off", self.s1.tone), ("line 2 on", self.s2.tone)):
            self.c.sound_time("crossfader", f"left end to the right end: {what}", t, tone, LEFT)

    def crossfader_centre(self):
        c = self.c
        since = c.mark()
        x, y, w, h = c.control("Crossfader").extents
        x0, y0 = c.handle_point("Crossfader")
        c.mouse.drag(x0, y0, x + w / 2, y0)
        # A pixel is several steps of the crossfader: the arrow keys find 500 exactly.
        for _ in range(20):
            v = c.control("Crossfader").value
            if v == 500:
                break
            c.mouse.key("Left" if v > 500 else "Right")
            time.sleep(0.03)
        c.wait("crossfader at 500, volumes at their top",
               lambda: ((c.control("Crossfader").value, c.control("Line 1 volume").value,
                         c.control("Line 2 volume").value) == (500, -1000, -1000),
                        (c.control("Crossfader").value, c.control("Line 1 volume").value,
                         c.control("Line 2 volume").value)))
        c.hear("of both lines at full level", [self.both1(), self.both2()], since)

    def balance_left(self):
        c = self.c
        since = c.mark()
        t = c.jump_slider("Line 1 balance", -2500)
        c.wait("line 1 balance at -2500",
               lambda: (c.control("Line 1 balance").value == -2500,
                        c.control("Line 1 balance").value))
        c.hear("of line 1 on the left only", [self.tone1(self.full1, SILENT), self.both2()],
               since, timeout=SLOW_TIMEOUT_S)
        c.sound_time("balance", "line 1 centre to the left end: its right channel off", t,
                     self.s1.tone, RIGHT)

    def _move_volume(self, line, value, expect, case, freq, channel):
        c = self.c
        name = f"Line {line} volume"
        since = c.mark()
        t = c.jump_slider(name, value)
        slack = 2 * c.pixel_value(name)
        c.wait(f"{name} at {value} (within two pixels, {slack:.1f})",
               lambda: (abs(c.control(name).value - value) <= slack, c.control(name).value))
        c.hear(f"with {name} at {value}", expect, since, timeout=SLOW_TIMEOUT_S)
        c.sound_time("volume", case, t, freq, channel)

    def volume_line1(self):
        # -500 is player volume 25 of 50: half the level.
        self._move_volume(1, -500, [self.tone1(self.full1 / 2, SILENT), self.both2()],
                          "line 1 from the top to halfway", self.s1.tone, LEFT)
        self._move_volume(1, -1000, [self.tone1(self.full1, SILENT), self.both2()],
                          "line 1 from halfway to the top", self.s1.tone, LEFT)

    def pause_line1(self):
        c = self.c
        since = c.mark()
        t = c.timed_click("Line 1 Pause")
        c.transport(1, True, True, True)
        c.hear("of line 1 gone, line 2 on", [self.tone1(SILENT, SILENT), self.both2()], since,
               timeout=SLOW_TIMEOUT_S)
        c.sound_time("Pause", "line 1, playing", t, self.s1.tone, LEFT)
        held = c.number("Line 1 position")
        time.sleep(0.6)
        again = c.number("Line 1 position")
        if again != held:
            raise CheckFailed(f"paused, the position readout moved from {held} to {again}")
        self.held1 = held

    def resume_line1(self):
        c = self.c
        since = c.mark()
        t = c.timed_click("Line 1 Start")
        c.transport(1, False, True, True)
        c.hear("of line 1 again, on the left", [self.tone1(self.full1, SILENT)], since,
               timeout=SLOW_TIMEOUT_S)
        c.sound_time("Start", "line 1, after Pause", t, self.s1.tone, LEFT)
        pos = c.number("Line 1 position")
        if not self.held1 - 0.05 <= pos <= self.held1 + 2.5:
            raise CheckFailed(f"paused at {self.held1}, resumed at {pos}")
        c.hear("of line 1 at the held position", [Marker(self.s1, _around(self.held1, 0, 3))],
               since)

    def seek_line2(self):
        """A drag across the slider (a seek at every step, the last one wins), then a jump
        of the thumb, timed."""
        c = self.c
        before = c.number("Line 2 position")
        target = 2 if before > 8 else before + 12
        since = c.mark()
        c.drag_slider("Line 2 position slider", target)
        value = c.control("Line 2 position slider").value
        if abs(value - target) > 2:
            raise CheckFailed(f"dragged line 2's position slider towards {target}, it shows "
                              f"{value}")
        c.wait_text("Line 2 position", lambda t: _near(t, value + 0.5, 1.0))
        c.hear(f"of line 2 from second {value:g}", [Marker(self.s2, _around(value, 0, 2))],
               since)
        self._seek(2, value + 12, "line 2, 12 s on")

    def _seek(self, line, target, case):
        """Moves the line's position slider to `target` in one motion: the song is heard
        from there. Line 2 is timed on the right channel, where it plays alone."""
        c = self.c
        song = self.s1 if line == 1 else self.s2
        name = f"Line {line} position slider"
        since = c.mark()
        t = c.jump_slider(name, target)
        value = c.control(name).value
        if abs(value - target) > 2:
            raise CheckFailed(f"moved line {line}'s position slider towards {target}, it "
                              f"shows {value}")
        c.wait_text(f"Line {line} position", lambda p: _near(p, value + 0.5, 1.0))
        c.hear(f"of line {line} from second {value:g}",
               [Marker(song, _around(value, 0, 2), channel=RIGHT)], since,
               timeout=SLOW_TIMEOUT_S)
        c.sound_time("seek", case, t, song.marker(value), RIGHT)
        return value

    def stop_line2(self):
        c = self.c
        since = c.mark()
        t = c.timed_click("Line 2 Stop")
        c.transport(2, True, False, False)
        c.wait("line 2's position slider at 0",
               lambda: (c.control("Line 2 position slider").value == 0,
                        c.control("Line 2 position slider").value))
        c.hear("of line 2 gone, line 1 on",
               [self.tone2(SILENT, SILENT), self.tone1(self.full1, SILENT)], since,
               timeout=SLOW_TIMEOUT_S)
        c.sound_time("Stop", "line 2, playing", t, self.s2.tone, RIGHT)
        shown = c.text("Line 2 position")
        time.sleep(0.3)
        if c.text("Line 2 position") != shown:
            raise CheckFailed("after Stop line 2's position readout still moves")

    def about_box(self):
        c = self.c
        c.click("Info")
        ok = c.control("OK")
        c.wait("the about box on show", lambda: (ok.showing, "not showing"))
        c.control("Notice")
        # The main window is disabled, so its buttons read as disabled.
        c.transport(1, False, False, False)
        # A click on line 1's Pause must not reach it: line 1 plays on.
        since = c.mark()
        c.click("Line 1 Pause")
        c.hear_throughout("of line 1 while the about box is open",
                          [self.tone1(self.full1, SILENT)], since, 1.0)

    def about_ok(self):
        c = self.c
        c.click("OK")
        c.wait("the about box closed", lambda: (len(c.top_windows()) == 1,
                                                [w.name_safe() for w in c.top_windows()]))
        # Line 1 was never paused, and the window takes clicks again: line 2's list shows
        # line 1's song's tag.
        c.transport(1, False, True, True)
        c.click_row("Line 2 files", self.s1.file_name)
        c.wait_text("Line 2 title", self.s1.title)

    def change_dir(self):
        c = self.c
        since = c.mark()
        p0 = c.number("Line 1 position")
        c.click_row("Line 1 directories", self.hostile_dir_name, double=True)
        c.row("Line 1 files", lambda n: n.startswith("empty"))
        c.hear_throughout("of line 1 across the change of directory",
                          [self.tone1(self.full1, SILENT)], since, 1.2)
        c.transport(1, False, True, True)
        p1 = c.number("Line 1 position")
        if p1 <= p0:
            raise CheckFailed(f"line 1's position stood still at {p0} after the directory "
                              f"change")


    def change_drive(self):
        """Picks another drive where the machine has one; otherwise picks the drive on show
        again, which still opens and closes the list while the line plays."""
        c = self.c
        drive = c.drive_list(1)
        entries = [r.name_safe() for r in drive.children()[0].children()
                   if r.role == "list item"] if drive.children() else []
        if not entries:
            raise CheckFailed("line 1's drive list holds no drive")
        on_show = c.drive_shown(1)
        others = [e for e in entries if e != on_show]
        pick = others[0] if others else on_show
        if not others:
            self.notes.append(f"one drive listed ({on_show!r}): picked it again")
        since = c.mark()
        c.mouse.click(*drive.centre)
        item = c.wait("the drive list open",
                      lambda: next(((True, r) for r in drive.children()[0].children()
                                    if r.name_safe() == pick and r.showing
                                    and r.extents[2] > 0 and r.extents[1] > 0),
                                   (False, entries)))
        c.mouse.click(*item.centre)
        c.wait(f"the drive list showing {pick!r}", lambda: (c.drive_shown(1) == pick,
                                                           c.drive_shown(1)))
        if others:
            c.row("Line 1 directories", pick.split()[0])
        c.hear_throughout("of line 1 across the drive change",
                          [self.tone1(self.full1, SILENT)], since, 1.0)
        c.transport(1, False, True, True)

    def _start_line2(self, case):
        c = self.c
        since = c.mark()
        t = c.timed_click("Line 2 Start")
        c.transport(2, False, True, True)
        c.hear("of line 2 on both channels", [self.both2(), self.tone1(self.full1, SILENT)],
               since, timeout=SLOW_TIMEOUT_S)
        c.sound_time("Start", case, t, self.s2.tone, RIGHT)

    def play_to_end_line2(self):
        c = self.c
        self._start_line2("line 2, after Stop")
        end = c.control("Line 2 position slider").maximum - 3   # 2 s before the end
        self._seek(2, end, "line 2, to 2 s before its end")
        c.hear("of line 2 gone at its end", [self.tone2(SILENT, SILENT)], c.mark(), timeout=6)
        c.hear_throughout(f"of line 2 resting {REST_AT_END_S:g} s at its end",
                          [self.tone2(SILENT, SILENT), self.tone1(self.full1, SILENT)],
                          c.mark(), REST_AT_END_S)

    def replay_line2(self):
        c = self.c
        c.click("Line 2 Stop")
        c.transport(2, True, False, False)
        self._start_line2(f"line 2, after resting {REST_AT_END_S:g} s at its end and Stop")
        full1 = self.tone1(self.full1, SILENT)
        self._move_volume(2, -500, [self.tone2(self.full2 / 2, self.full2 / 2), full1],
                          "line 2 from the top to halfway, replaying after its end",
                          self.s2.tone, RIGHT)
        self._move_volume(2, -1000, [self.both2(), full1],
                          "line 2 from halfway to the top, replaying after its end",
                          self.s2.tone, RIGHT)
        # Stopped again, as the steps that follow expect it.
        since = c.mark()
        t = c.timed_click("Line 2 Stop")
        c.transport(2, True, False, False)
        c.hear("of line 2 gone", [self.tone2(SILENT, SILENT), full1], since,
               timeout=SLOW_TIMEOUT_S)
        c.sound_time("Stop", "line 2, replaying after its end", t, self.s2.tone, RIGHT)


def _near(text, value, tolerance):
    try:
        return abs(float(text.replace(",", ".")) - value) <= tolerance
    except ValueError:
        return False


def _around(seconds, before=1, after=1):
    s = int(seconds)
    return range(max(0, s - before), s + after + 1)
