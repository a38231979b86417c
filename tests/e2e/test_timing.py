#!/usr/bin/python3
"""The e2e's timing machinery on signals and arrival logs made here, where the right answer
is known: where a level change is found, and where a frame is put on the clock.

    /usr/bin/python3 tests/e2e/test_timing.py
"""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import numpy as np   # noqa: E402

from soundtime import SoundTimeError, SoundTimes   # noqa: E402
from timeline import Timeline, crossing, envelope   # noqa: E402

RATE = 44100


def tone(freq, amplitude, n, phase=0.0):
    t = np.arange(n) / RATE
    return amplitude * np.sin(2 * np.pi * freq * t + phase)


class ChangeFound(unittest.TestCase):
    """A tone changes level at a known sample, beside the other sounds of the e2e's songs;
    the change must be found within half a millisecond of it (a ramp: of its middle)."""

    CASES = [
        # name, freq, before, after, ramp ms, other tones (freq, amplitude)
        ("start from silence", 440.0, 0.0, 0.25, 0.0, []),
        ("stop to silence", 660.0, 0.25, 0.0, 0.0, []),
        ("halved, the other line beside it", 440.0, 0.25, 0.125, 0.0, [(660.0, 0.25)]),
        ("doubled, markers beside it", 660.0, 0.12, 0.24, 0.0, [(3500.0, 0.06), (440.0, 0.25)]),
        ("off over a 10 ms ramp", 440.0, 0.25, 0.0, 10.0, [(660.0, 0.25)]),
        ("a marker appears", 3560.0, 0.0, 0.06, 0.0, [(660.0, 0.25), (3200.0, 0.06)]),
    ]

    def test_table(self):
        n, at = RATE, RATE // 2
        for name, freq, before, after, ramp_ms, others in self.CASES:
            with self.subTest(name):
                gain = np.full(n, float(after))
                gain[:at] = before
                ramp = int(RATE * ramp_ms / 1000)
                if ramp:
                    start = at - ramp // 2
                    gain[start:start + ramp] = np.linspace(before, after, ramp)
                x = tone(freq, 1.0, n, 0.3) * gain
                for f, a in others:
                    x += tone(f, a, n, 1.1)
                env = envelope(x, freq, RATE)
                old = float(np.median(env[at - RATE // 5: at - RATE // 50]))
                new = float(np.median(env[-RATE // 10:]))
                self.assertAlmostEqual(old, before, delta=0.01)
                self.assertAlmostEqual(new, after, delta=0.01)
                i = crossing(env, at - RATE // 10, old, new, RATE)
                self.assertIsNotNone(i)
                self.assertLess(abs(i - at) / RATE * 1000, 0.5, f"found at {i}, not {at}")

    def test_no_change_no_crossing(self):
        x = tone(440.0, 0.25, RATE) + tone(660.0, 0.25, RATE)
        env = envelope(x, 440.0, RATE)
        self.assertIsNone(crossing(env, 0, 0.25, 0.0, RATE))


class FramesOnTheClock(unittest.TestCase):
    """An arrival log like the recorder's: fragments of 220 frames, each logged a little
    after the sink handed it over (never before). Frame n left the sink at T0 + n / rate."""

    T0 = 1000.0

    def log(self, delays_ms, rate_error=0.0):
        """One line per fragment; fragment k's line comes delays_ms[k] after its last
        frame left the sink, on a sink running rate_error fast."""
        frag = 220
        rows = []
        for k, d in enumerate(delays_ms):
            frames = (k + 1) * frag
            rows.append(f"{frames} {self.T0 + frames / (RATE * (1 + rate_error)) + d / 1000:.6f}"
                        " 0.0\n")
        f = tempfile.NamedTemporaryFile("w", suffix=".times", delete=False)
        f.writelines(rows)
        f.close()
        self.addCleanup(os.unlink, f.name)
        return f.name

    class _Recording:
        rate = RATE

    def test_table(self):
        rnd = np.random.default_rng(3)
        fragments = 2000   # 10 s
        cases = [
            # name, delays (ms) per fragment, sink rate error, largest error allowed (ms)
            ("prompt reads", np.full(fragments, 0.1), 0.0, 0.2),
            ("late reads, some prompt", np.where(rnd.random(fragments) < 0.1, 0.1,
                                                  rnd.uniform(1, 8, fragments)), 0.0, 0.2),
            ("a stall of 300 ms, then a burst", np.concatenate(
                [np.full(900, 0.2), np.linspace(300, 0.2, 60), np.full(1040, 0.2)]), 0.0, 0.3),
            ("sink 2 parts in 10^4 fast", np.full(fragments, 0.1), 2e-4, 0.5),
        ]
        for name, delays, rate_error, allowed in cases:
            with self.subTest(name):
                tl = Timeline(self._Recording(), self.log(delays, rate_error))
                for frame in (RATE, 3 * RATE + 123, int(4.6 * RATE), 7 * RATE + 5):
                    want = self.T0 + frame / (RATE * (1 + rate_error))
                    got = tl.time_of(frame, timeout=0)
                    self.assertLess(abs(got - want) * 1000, allowed,
                                    f"frame {frame}: {got - want:+.6f} s")

    def test_frame_at_undoes_time_of(self):
        tl = Timeline(self._Recording(), self.log(np.full(2000, 0.5)))
        for frame in (RATE, 4 * RATE, 8 * RATE):
            self.assertLessEqual(abs(tl.frame_at(tl.time_of(frame, timeout=0)) - frame), 1)


class ControlTonesPlaceTheRecording(unittest.TestCase):
    """The control tones' rounds, as a run on a busy machine finds them: the recording
    path's delay must come out as their agreeing median, whatever it is, a held-up writer's
    tone must neither fail the run nor move the delay, and only a recording that is truly
    off the clock fails."""

    class _Times(SoundTimes):
        def __init__(self, rounds):
            super().__init__(None, None)
            self.rounds = list(rounds)
            self.played = 0

        def control_tones(self, server, count=7):
            self.played += 1
            latency = 35.0
            return [(latency + d, latency) for d in self.rounds.pop(0)]

    STEADY = [4.8, 5.3, 5.9, 4.1, 5.5, 6.0, 5.0]

    def test_table(self):
        rows = [
            # name, rounds (each tone's delay beyond the server's figure), delay, rounds played
            ("steady", [self.STEADY], 5.3, 1),
            ("one writer held up 48.8 ms", [[4.8, 5.3, 48.8, 4.1, 5.5, 6.0, 5.0]], 5.15, 1),
            ("a delay beyond the old 10 ms", [[31.0, 30.2, 29.8, 30.5, 31.9, 30.0, 30.7]], 30.5, 1),
            ("PipeWire's cycle steps", [[0.2, 5.5, 10.8, 5.5, 0.2, 5.5, 10.8]], 5.5, 1),
            ("a scattered round, then a steady one",
             [[5.0, 40.0, 5.2, 70.0, 90.0, 5.1, 120.0], self.STEADY], 5.3, 2),
        ]
        for name, rounds, delay, played in rows:
            with self.subTest(name):
                times = self._Times(rounds)
                _, path = times.calibrate("server")
                self.assertAlmostEqual(path, delay, places=6)
                self.assertEqual(times.played, played)

    def test_off_the_clock(self):
        rows = [
            ("every round scattered", [[5.0, 40.0, 5.2, 70.0, 90.0, 5.1, 120.0]] * 3),
            ("a tone found before it was written", [[-45.0, -44.0, -45.5, -44.8, -45.1, -44.9, -45.2]]),
            ("a delay no recording path has", [[150.0, 151.0, 150.5, 149.0, 150.2, 150.8, 149.9]]),
        ]
        for name, rounds in rows:
            with self.subTest(name):
                with self.assertRaises(SoundTimeError):
                    self._Times(rounds).calibrate("server")

    def test_recheck_at_the_end(self):
        # The first e2e_pulseaudio run of a clean clone of b1fb619 heard the tones below at
        # the start, most of them at one end of a recorder fragment, and at the end most at
        # the other: a move of 4.5 ms, and no path moved.
        clusters_start = [-0.8, -0.8, -5.0, -4.9, -4.8, -4.8, -4.4]
        clusters_end = [-0.4, -0.2, -0.1, -4.6, -0.3, -4.8, 0.0]
        rows = [
            # name, start round, end round, the delay at the end (None: the recheck fails)
            ("an outlier at the end moves nothing", self.STEADY, [4.9, 5.6, 30.0, 5.2, 5.8, 4.4, 5.1], 5.15),
            ("the tones' two clusters a fragment apart, the other way round", clusters_start, clusters_end, -0.3),
            ("the path moved 12 ms", self.STEADY, [d + 12.0 for d in self.STEADY], None),
            ("the path moved 9 ms the other way", self.STEADY, [d - 9.0 for d in self.STEADY], None),
        ]
        for name, start, end, delay in rows:
            with self.subTest(name):
                times = self._Times([start, end])
                times.calibrate("server")
                if delay is None:
                    with self.assertRaises(SoundTimeError):
                        times.recheck("server")
                else:
                    _, now = times.recheck("server")
                    self.assertAlmostEqual(now, delay, places=6)

if __name__ == "__main__":
    unittest.main()
