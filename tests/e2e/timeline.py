"""The recording on CLOCK_MONOTONIC, and the moment a tone's level changes in it.

Where a frame lies on the clock: the recorder (recorder.py) logs, after each fragment, how
many frames it has and the time. A frame had arrived by the time of the first line that
counts it, and the null sink hands out frames at its rate, so frame n arrived at
t0 + n / rate with t0 the smallest (time - frames / rate) of the lines around n: the
latest arrival that every line allows. Frames are handed over in fragments of 5 ms, so a
frame is placed within a few ms of when the sink handed it to its monitor; the control
tones (soundtime.SoundTimes.calibrate()) measure how far that is from the server's playback
schedule in every run.

When a level changes: the tone's amplitude in one channel is followed sample by sample
(the signal shifted down by the tone's frequency, then averaged through a 10 ms Hann
window, which keeps tones 200 Hz or more away out), and the change is where that amplitude
first crosses the middle between its level before the input and its level once settled,
and stays across for 20 ms. The window is symmetric, so for a sudden change the crossing
falls on the change itself; for a ramp, on its middle.
"""

import time

import numpy as np

ENVELOPE_MS = 10.0
HOLD_MS = 20.0
# Lines of the arrival log looked at around a frame: this long before it and after it (a
# few hundred fragments; the rates of the sink and the clock differ by a few parts in 10^4,
# which over this span is well under a millisecond).
FIT_BEFORE_S = 1.0
FIT_AFTER_S = 0.25


class TimelineError(RuntimeError):
    pass


class Timeline:
    def __init__(self, recording, times_path):
        self.rec = recording
        self.rate = recording.rate
        self.path = times_path
        self._frames = np.zeros(0)
        self._times = np.zeros(0)
        self._read_upto = 0

    def _refresh(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self._read_upto)
                data = f.read()
        except OSError:
            return
        end = data.rfind(b"\n") + 1
        if end == 0:
            return
        self._read_upto += end
        rows = [line.split() for line in data[:end].decode().splitlines() if line]
        if rows:
            a = np.array([[float(r[0]), float(r[1])] for r in rows])
            self._frames = np.concatenate([self._frames, a[:, 0]])
            self._times = np.concatenate([self._times, a[:, 1]])

    def _offset_near(self, frame):
        lo = np.searchsorted(self._frames, frame - FIT_BEFORE_S * self.rate)
        hi = np.searchsorted(self._frames, frame + FIT_AFTER_S * self.rate)
        if hi <= lo or self._frames[-1] < frame:
            return None
        return float(np.min(self._times[lo:hi] - self._frames[lo:hi] / self.rate))

    def time_of(self, frame, timeout=3.0):
        """CLOCK_MONOTONIC seconds at which `frame` came out of the sink."""
        deadline = time.monotonic() + timeout
        while True:
            self._refresh()
            if len(self._frames) and self._frames[-1] >= frame + FIT_AFTER_S * self.rate:
                break
            if time.monotonic() > deadline:
                break
            time.sleep(0.02)
        t0 = self._offset_near(frame)
        if t0 is None:
            raise TimelineError(f"the recorder has logged no arrival near frame {frame}")
        return t0 + frame / self.rate

    def frame_at(self, t):
        """The frame that came out of the sink at CLOCK_MONOTONIC time `t` (seconds); waits
        until it has been recorded."""
        deadline = time.monotonic() + max(0.0, t - time.monotonic()) + 3.0
        while True:
            self._refresh()
            if len(self._times) and self._times[-1] >= t:
                break
            if time.monotonic() > deadline:
                raise TimelineError(f"the recording has not reached {t:.3f} s")
            time.sleep(0.02)
        i = min(np.searchsorted(self._times, t), len(self._times) - 1)
        guess = self._frames[i]
        t0 = self._offset_near(guess)
        return int(round((t - t0) * self.rate))


def envelope(samples, freq, rate):
    """Amplitude of the tone `freq` at each sample of a mono signal (see the module's
    comment)."""
    n = len(samples)
    taps = int(rate * ENVELOPE_MS / 1000) | 1
    w = np.hanning(taps + 2)[1:-1]
    w /= w.sum()
    shifted = samples * np.exp(-2j * np.pi * freq * np.arange(n) / rate)
    size = 1 << int(np.ceil(np.log2(n + taps)))
    conv = np.fft.ifft(np.fft.fft(shifted, size) * np.fft.fft(w, size))
    half = taps // 2
    return 2.0 * np.abs(conv[half:half + n])


def crossing(env, start, old, new, rate):
    """Index of the first sample at or after `start` where `env` has crossed the middle of
    `old` and `new` and stays across for HOLD_MS; None if it never does."""
    mid = (old + new) / 2.0
    across = env[start:] >= mid if new > old else env[start:] <= mid
    hold = int(rate * HOLD_MS / 1000)
    # The first index whose next `hold` samples are all across: a run-length scan.
    runs = np.concatenate([[0], np.cumsum(across)])
    full = runs[hold:] - runs[:-hold] == hold
    hits = np.flatnonzero(full)
    return None if len(hits) == 0 else start + int(hits[0])
