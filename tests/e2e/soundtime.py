"""How soon a user's action is heard: from the moment the X server got the input to the
moment the sound changed as it should, both on CLOCK_MONOTONIC.

The input's time is the X server's own stamp on the event (inputclock.py): the button
release of a click (a button acts on release), the one pointer motion that moves a
slider's thumb. The sound's time is where the tone's level crosses the middle between
before and after, placed on the same clock through the recorder's arrival log
(timeline.py), less the recording path's own delay. That delay is measured in each run by
control tones (calibrate()): written from here at known times, each is found in the
recording and compared with where the server's latency figure puts it. Their median
difference (-2 to -5 ms on PulseAudio, whose null sink hands its monitor the sound a little
ahead of its schedule; +5 to +6 ms on PipeWire, one cycle of its graph) is taken off every
time; at the end of the run the tones must agree with it still (recheck()). A tone whose
writer was held up on a busy machine lands far from the others (one of three was found
48.8 ms late on 2 cores, its neighbours within 6 ms); it is left out and the median taken of
the rest, and a round whose tones scatter is played again.
A time then reads on the server's
playback schedule: when a sound card in the null sink's place would play the sound.
Resolution: about +-3 ms. The X stamps are whole milliseconds; the control tones of one run
scatter over up to about 4 ms (the recorder's fragments are 5 ms, PipeWire's cycles 5.3 ms);
the 10 ms level window's centre marks a sudden change exactly, and a ramp at its middle.

A time over its limit fails the run, but the run goes on, so one slow action does not hide
the times of the others; each failure names the action, the time and the limit.
"""

import time

import numpy as np

from pasimple import PA_STREAM_PLAYBACK, SimpleStream
from sound import db
from timeline import crossing, envelope

# The longest a person may wait to hear an action, in ms.
LIMITS_MS = {"Start": 100, "Pause": 100, "Stop": 100, "seek": 100,
             "crossfader": 60, "volume": 60, "balance": 60}
# How long a timed action's sound is waited for: well past the limits, so that a slow one
# is measured (and fails as slow) instead of failing as not heard.
SLOW_TIMEOUT_S = 12.0
# A change must be this large for its middle to be a sharp moment.
MIN_CHANGE_DB = 4.0
# Level before the input: this stretch, ending just before it.
BEFORE_S = (0.30, 0.005)
# Level after: the last stretch of the recording that met the expectations.
AFTER_S = 0.10
# The sound may not change earlier than the input; more than this early means the clocks
# disagree. A change heard at once reads 0 within the times' scatter (the control tones of
# one run spread over up to about 4 ms).
EARLY_MS = 8.0

# The control tone: far from every tone and marker of the songs.
CONTROL_HZ = 7000.0
# Tones a round, and how many of them must agree with the round's median within
# CONTROL_TONE_TOLERANCE_MS (PipeWire's latency figure moves in steps of its 5.3 ms cycle).
CONTROL_TONES = 7
CONTROL_AGREEING = 5
CONTROL_TONE_TOLERANCE_MS = 10.0
# Rounds played before the recording is declared off the clock.
CONTROL_ROUNDS = 3
# Beyond this the recording path is not a delay to take off but a fault of the harness
# (a timeline that does not match the recording).
CONTROL_LARGEST_MS = 60.0
# How far the delay may move by the end. Each tone is found somewhere within one recorder
# fragment (5 ms; PipeWire's cycle 5.3 ms) of its place, stepping on from tone to tone and
# wrapping round (one round heard 10.7, 6.2, 6.5, 6.8, 7.2, 7.5, 7.9 ms), so a round's
# median may sit up to a fragment from the last one's with no change of the path (4.5 ms
# once on PulseAudio): the limit is the same 8 ms of scatter EARLY_MS allows. A recording
# off its timeline moves by tens of ms.
CONTROL_DRIFT_MS = EARLY_MS


class SoundTimeError(AssertionError):
    """The measurement itself failed (not a slow action)."""


class SoundTime:
    def __init__(self, action, case, ms, limit_ms, input_time, frame):
        self.action = action
        self.case = case
        self.ms = ms
        self.limit_ms = limit_ms
        self.input_time = input_time   # CLOCK_MONOTONIC seconds
        self.frame = frame             # where in the recording the sound changed

    @property
    def slow(self):
        return self.ms > self.limit_ms

    def __str__(self):
        return (f"{self.action} ({self.case}): heard after {self.ms:.0f} ms, limit "
                f"{self.limit_ms} ms")


class SoundTimes:
    def __init__(self, recording, timeline):
        self.rec = recording
        self.timeline = timeline
        self.measured = []   # SoundTime, in the order measured
        self.controls = []   # (ms from write to heard, server's latency figure ms)
        self.path_ms = 0.0   # the recording path's delay, from calibrate()

    def slow(self):
        return [m for m in self.measured if m.slow]

    def measure(self, action, case, input_time, freq, channel, settled_frame):
        """Times one change of the tone `freq` in `channel`: `input_time` is the X server's
        time of the input (CLOCK_MONOTONIC seconds), `settled_frame` a frame by which the
        sound was as expected. Records and returns the SoundTime."""
        rate = self.rec.rate
        f_in = self.timeline.frame_at(input_time)
        pad = int(rate * 0.05)
        first = max(0, f_in - int(rate * BEFORE_S[0]) - pad)
        x = self.rec.read(first, settled_frame + pad - first)[:, channel]
        env = envelope(x, freq, rate)
        at = lambda frame: min(max(frame - first, 0), len(env) - 1)   # noqa: E731
        old = float(np.median(env[at(f_in - int(rate * BEFORE_S[0])):
                                  at(f_in - int(rate * BEFORE_S[1]))]))
        new = float(np.median(env[at(settled_frame - int(rate * AFTER_S)):
                                  at(settled_frame)]))
        change_db = abs(db(new) - db(old))
        if change_db < MIN_CHANGE_DB:
            raise SoundTimeError(f"{action} ({case}): cannot be timed, the {freq:g} Hz tone "
                                 f"only went from {db(old):.1f} to {db(new):.1f} dB")
        start = at(f_in - int(rate * EARLY_MS * 2 / 1000))
        i = crossing(env, start, old, new, rate)
        if i is None:
            raise SoundTimeError(f"{action} ({case}): the {freq:g} Hz tone never settled "
                                 f"from {db(old):.1f} to {db(new):.1f} dB")
        ms = (self.timeline.time_of(first + i) - input_time) * 1000.0 - self.path_ms
        if ms < -EARLY_MS:
            raise SoundTimeError(f"{action} ({case}): the sound changed {-ms:.0f} ms before "
                                 f"the input; the clocks disagree")
        result = SoundTime(action, case, ms, LIMITS_MS[action], input_time, first + i)
        self.measured.append(result)
        return result

    def control_tones(self, server, count=CONTROL_TONES):
        """Plays `count` tones from this process, each written at a known time, and finds
        them in the recording. Returns, per tone, (ms from the write to the tone heard, the
        server's own latency figure for that write in ms)."""
        rate = self.rec.rate
        chunk = int(rate * 0.005)
        silence = bytes(chunk * 4)
        t = np.arange(int(rate * 0.15)) / rate
        tone = np.round(0.25 * 32767 * np.sin(2 * np.pi * CONTROL_HZ * t)).astype("<i2")
        tone = np.repeat(tone[:, None], 2, axis=1).tobytes()
        stream = SimpleStream(PA_STREAM_PLAYBACK, "e2e control tone", server=server,
                              rate=rate, target_bytes=4 * chunk * 4)
        writes = []
        try:
            for _ in range(count):
                for _ in range(50):   # 0.25 s of silence: the stream runs steadily
                    stream.write(silence)
                latency = stream.latency()
                writes.append((time.monotonic(), latency))
                stream.write(tone)
            for _ in range(20):
                stream.write(silence)
            stream.drain()
        finally:
            stream.close()
        results = []
        for written, latency in writes:
            f_w = self.timeline.frame_at(written)
            first, last = f_w - int(rate * 0.2), f_w + int(rate * 0.12)
            env = envelope(self.rec.read(first, last - first)[:, 0], CONTROL_HZ, rate)
            old = float(np.median(env[: int(rate * 0.15)]))
            new = float(np.median(env[-int(rate * 0.05):]))
            i = crossing(env, 0, old, new, rate)
            if i is None or db(new) - db(old) < MIN_CHANGE_DB:
                raise SoundTimeError(f"a control tone was not found in the recording "
                                     f"({db(old):.1f} dB before, {db(new):.1f} dB after)")
            results.append(((self.timeline.time_of(first + i) - written) * 1000.0,
                            latency * 1000.0))
        return results

    def calibrate(self, server):
        """The control tones at the start of a run. Their median difference from where the
        server's latency figure puts them is the recording path's own delay (the monitor's
        data reaches the recorder a few ms before or after the server's schedule), taken off
        every sound time, which thereby reads on the server's playback schedule: when a
        sound card in the null sink's place would play it. Returns the tones' (heard,
        latency) figures and that delay."""
        tones, self.path_ms, agreeing = self._agreeing_round(server, "at the start")
        self.controls.extend(agreeing)
        return tones, self.path_ms

    def recheck(self, server):
        """The control tones again, at the end: the recording path's delay must not have
        moved by more than CONTROL_DRIFT_MS. Returns the tones and the delay now."""
        tones, now, agreeing = self._agreeing_round(server, "at the end")
        self.controls.extend(agreeing)
        if abs(now - self.path_ms) > CONTROL_DRIFT_MS:
            raise SoundTimeError(f"control tone: the recording path's delay moved from "
                                 f"{self.path_ms:.1f} ms at the start to {now:.1f} ms at the "
                                 f"end; the sound times in between are not trustworthy (the "
                                 f"end's tones, heard less the server's latency: "
                                 + ", ".join(f"{h - lat:+.1f}" for h, lat in tones) + " ms)")
        return tones, now

    def _agreeing_round(self, server, when):
        """Rounds of control tones until one agrees (see path_delay), CONTROL_ROUNDS at
        most. Returns that round's tones, its delay and its agreeing tones."""
        rounds = []
        for _ in range(CONTROL_ROUNDS):
            tones = self.control_tones(server, CONTROL_TONES)
            rounds.append(tones)
            path, agreeing = path_delay(tones)
            if path is not None:
                return tones, path, agreeing
        raise SoundTimeError(
            "control tones {}: no round of {} agreed within {:g} ms; found after their "
            "writes, less the server's latency: {}".format(
                when, CONTROL_TONES, CONTROL_TONE_TOLERANCE_MS,
                "; ".join(", ".join(f"{h - lat:+.1f}" for h, lat in r) for r in rounds)))


def path_delay(tones):
    """The recording path's delay from one round of control tones, (heard ms, latency ms)
    each: the median difference of the tones that agree with the round's median, and those
    tones; (None, []) if fewer than CONTROL_AGREEING agree. A tone found before it was
    written, or a delay beyond CONTROL_LARGEST_MS, is no delay to take off: the recording is
    not on the clock, and the run fails."""
    for heard_ms, _ in tones:
        if heard_ms < -1.0:
            raise SoundTimeError(f"control tone: found {-heard_ms:.1f} ms before it was "
                                 f"written; the recording is not on the input clock")
    differences = [h - lat for h, lat in tones]
    median = float(np.median(differences))
    agreeing = [t for t, d in zip(tones, differences)
                if abs(d - median) <= CONTROL_TONE_TOLERANCE_MS]
    if len(agreeing) < CONTROL_AGREEING:
        return None, []
    path = float(np.median([h - lat for h, lat in agreeing]))
    if abs(path) > CONTROL_LARGEST_MS:
        raise SoundTimeError(f"control tones: found {path:+.1f} ms (median) from where the "
                             f"server put them; the recording is not on the input clock")
    return path, agreeing
