"""What came out of the sound server: the null sink's monitor, recorded raw (s16le, stereo)
while the test runs, and the level of single tones in it.

The recorder writes continuously, so the file's length is the recording's clock: a check
looks only at audio recorded after the moment it marks, never at wall-clock time.
"""

import math
import os
import time
import wave

import numpy as np

RATE = 44100
CHANNELS = 2
_FRAME = 2 * CHANNELS   # bytes per stereo frame


def db(amplitude):
    return 20.0 * math.log10(max(amplitude, 1e-7))


def tone_amplitude(samples, freq, rate=RATE):
    """Amplitude of the sine at `freq` in each channel (a one-bin DFT, i.e. Goertzel's
    result, through a Hann window so neighbouring tones do not leak in)."""
    n = samples.shape[0]
    if n == 0:
        return np.zeros(samples.shape[1])
    w = np.hanning(n)
    t = np.arange(n) / rate
    basis = np.exp(-2j * np.pi * freq * t) * w
    return 2.0 * np.abs(basis @ samples) / w.sum()


class Recording:
    def __init__(self, path, rate=RATE):
        self.path = path
        self.rate = rate

    def frames(self):
        try:
            return os.path.getsize(self.path) // _FRAME
        except OSError:
            return 0

    def mark(self):
        """The recording's clock now, in frames."""
        return self.frames()

    def seconds(self, frames):
        return frames / self.rate

    def read(self, start, count):
        """`count` frames from frame `start`, as floats in -1..1, shape (n, 2)."""
        with open(self.path, "rb") as f:
            f.seek(start * _FRAME)
            data = f.read(count * _FRAME)
        data = data[: len(data) // _FRAME * _FRAME]
        return np.frombuffer(data, dtype="<i2").reshape(-1, CHANNELS).astype(np.float64) / 32768.0

    def latest(self, ms, not_before=0):
        """The last `ms` milliseconds recorded, or None while fewer than that lie after
        frame `not_before`."""
        count = int(self.rate * ms / 1000)
        end = self.frames()
        start = end - count
        if start < not_before:
            return None, end
        return self.read(start, count), end

    def wait_frames(self, count, timeout=5.0):
        """Waits until `count` more frames have been recorded (the recorder is alive)."""
        target = self.frames() + count
        deadline = time.monotonic() + timeout
        while self.frames() < target:
            if time.monotonic() > deadline:
                raise RuntimeError("the recorder stopped writing")
            time.sleep(0.01)

    def save_wav(self, out_path):
        with open(self.path, "rb") as f:
            data = f.read()
        data = data[: len(data) // _FRAME * _FRAME]
        with wave.open(out_path, "wb") as w:
            w.setnchannels(CHANNELS)
            w.setsampwidth(2)
            w.setframerate(self.rate)
            w.writeframes(data)
        return out_path


class Levels:
    """Amplitude per tone and channel of one stretch of recording."""

    def __init__(self, samples, tones, rate=RATE):
        self.samples = samples
        self.by_tone = {f: tone_amplitude(samples, f, rate) for f in tones}

    def left(self, freq):
        return self.by_tone[freq][0]

    def right(self, freq):
        return self.by_tone[freq][1]

    def strongest(self, freqs, channel):
        """The frequency among `freqs` loudest in `channel`, and its amplitude."""
        best = max(freqs, key=lambda f: self.by_tone[f][channel])
        return best, self.by_tone[best][channel]

    def describe(self, freqs):
        parts = []
        for f in freqs:
            lft, rgt = self.by_tone[f]
            parts.append(f"{f:g} Hz L {db(lft):6.1f} dB R {db(rgt):6.1f} dB")
        return "; ".join(parts)
