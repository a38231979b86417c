#!/usr/bin/python3
"""Dropouts of our own: both lines playing into a private sound server's null sink, beside a
control stream of another process (paplay) in the same sink, the monitor recorded.

    /usr/bin/python3 bench/dropouts/dropouts.py <path of bench_driver>
        [--server pulseaudio|pipewire] [--seconds 90] [--load [--nice N]] [--workdir DIR] [--keep]

Line 1 plays a 600 Hz tone, line 2 a 1000 Hz tone, the control a 1400 Hz tone. Each tone is
demodulated with a 5 ms moving average, which has its nulls every 200 Hz, so the three
separate cleanly. A gap is 2 ms or more below half the tone's median level. A gap of our
lines that the control does not share within 30 ms is ours; one the control shares is the
server's or the machine's. --load adds one busy process per core for the whole recording.

Prints one line per kind of gap, then "ours N control M", and exits 0 (a measurement, not a
test). Needs the test packages (pulseaudio or pipewire-pulse, pulseaudio-utils, gstreamer1.0-
tools, python3-numpy).
"""

import argparse
import multiprocessing
import os
import shutil
import subprocess
import sys
import tempfile
import time
import wave

import numpy as np

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))

from soundserver import SoundServer   # noqa: E402

RATE = 44100
TONES = {"line 1": 600.0, "line 2": 1000.0, "control": 1400.0}
WINDOW_S = 0.005
MIN_GAP_S = 0.002
SHARED_S = 0.030


def make_song(path, freq, seconds):
    subprocess.run(["gst-launch-1.0", "-q", "audiotestsrc", f"freq={freq}", "volume=0.25",
                    "samplesperbuffer=4410", f"num-buffers={int(seconds * 10)}", "!",
                    f"audio/x-raw,rate={RATE},channels=2", "!", "lamemp3enc", "target=bitrate",
                    "bitrate=192", "cbr=true", "!", "filesink", f"location={path}"], check=True)


def make_wav(path, freq, seconds):
    subprocess.run(["gst-launch-1.0", "-q", "audiotestsrc", f"freq={freq}", "volume=0.25",
                    "samplesperbuffer=4410", f"num-buffers={int(seconds * 10)}", "!",
                    f"audio/x-raw,format=S16LE,rate={RATE},channels=2", "!", "wavenc", "!",
                    "filesink", f"location={path}"], check=True)


def busy(niceness=0):
    if niceness:
        os.nice(niceness)   # below 0 needs root or CAP_SYS_NICE
    while True:
        pass


def envelope(mono, freq):
    n = np.arange(len(mono))
    base = mono * np.exp(-2j * np.pi * freq * n / RATE)
    width = int(RATE * WINDOW_S)
    kernel = np.ones(width) / width
    return 2 * np.abs(np.convolve(base, kernel, mode="same"))


def gaps(level, start, end):
    """(begin, end) in seconds of each run below half the median, 2 ms or longer."""
    part = level[start:end]
    low = part < 0.5 * np.median(part)
    edges = np.diff(np.concatenate(([0], low.astype(np.int8), [0])))
    begins = np.flatnonzero(edges == 1)
    ends = np.flatnonzero(edges == -1)
    return [((start + b) / RATE, (start + e) / RATE) for b, e in zip(begins, ends)
            if (e - b) / RATE >= MIN_GAP_S]


def analyse(path, skip_s):
    with wave.open(path) as w:
        frames = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16)
        channels = w.getnchannels()
    mono = frames.reshape(-1, channels).astype(np.float64).mean(axis=1) / 32768.0
    levels = {name: envelope(mono, f) for name, f in TONES.items()}
    # From when every tone is heard, less the edges.
    heard = max(int(np.argmax(l > 0.5 * np.percentile(l, 90))) for l in levels.values())
    start = heard + int(skip_s * RATE)
    end = len(mono) - RATE
    found = {name: gaps(l, start, end) for name, l in levels.items()}
    control = found["control"]

    def shared(gap):
        return any(c0 - SHARED_S <= gap[1] and gap[0] <= c1 + SHARED_S for c0, c1 in control)

    ours = []
    for name in ("line 1", "line 2"):
        for g in found[name]:
            if not shared(g):
                ours.append((g[0], g[1], name))
    ours.sort()
    merged = []   # both lines drop together when the one stream drops
    for g in ours:
        if merged and g[0] <= merged[-1][1] + SHARED_S:
            merged[-1] = (merged[-1][0], max(merged[-1][1], g[1]), merged[-1][2] + "+" + g[2])
        else:
            merged.append(g)
    return merged, control, (end - start) / RATE


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("driver")
    ap.add_argument("--server", default="pulseaudio", choices=("pulseaudio", "pipewire"))
    ap.add_argument("--seconds", type=float, default=90.0)
    ap.add_argument("--load", action="store_true")
    ap.add_argument("--nice", type=int, default=0,
                    help="the busy processes' niceness (-20 to 19; below 0 needs root)")
    ap.add_argument("--workdir")
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()

    work = args.workdir or tempfile.mkdtemp(prefix="dropouts-")
    os.makedirs(work, exist_ok=True)
    length = args.seconds + 20
    songs = [os.path.join(work, "line1.mp3"), os.path.join(work, "line2.mp3")]
    make_song(songs[0], TONES["line 1"], length)
    make_song(songs[1], TONES["line 2"], length)
    control_wav = os.path.join(work, "control.wav")
    make_wav(control_wav, TONES["control"], length)
    recording = os.path.join(work, "monitor.wav")

    procs = []
    loaders = []
    with SoundServer(args.server, os.path.join(work, "server")) as server:
        env = server.env(QT_QPA_PLATFORM="offscreen")
        try:
            procs.append(subprocess.Popen(
                ["parecord", "-d", server.monitor, f"--rate={RATE}", "--channels=2",
                 "--format=s16le", "--file-format=wav", recording], env=env))
            time.sleep(0.5)
            procs.append(subprocess.Popen(["paplay", control_wav], env=env))
            driver = subprocess.Popen([args.driver, *songs], env=env, stdin=subprocess.PIPE,
                                      stdout=subprocess.DEVNULL, text=True)
            procs.append(driver)
            driver.stdin.write("play\n")
            driver.stdin.flush()
            if args.load:
                loaders = [multiprocessing.Process(target=busy, args=(args.nice,), daemon=True)
                           for _ in range(os.cpu_count() or 1)]
                for p in loaders:
                    p.start()
            time.sleep(args.seconds + 3)
        finally:
            for p in loaders:
                p.terminate()
            for p in reversed(procs):
                if p.poll() is None:
                    p.terminate()
                    try:
                        p.wait(5)
                    except subprocess.TimeoutExpired:
                        p.kill()

    ours, control, measured = analyse(recording, 2.0)
    for b, e, name in ours:
        print(f"ours    {b:8.3f} s  {1000 * (e - b):6.1f} ms  {name}")
    for b, e in control:
        print(f"control {b:8.3f} s  {1000 * (e - b):6.1f} ms")
    print(f"{args.server}{f' under load (nice {args.nice})' if args.load else ''}: {measured:.0f} s measured, "
          f"ours {len(ours)} control {len(control)}")
    if not args.keep and not args.workdir:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
