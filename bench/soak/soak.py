#!/usr/bin/python3
"""Soak: both lines play for a long time while, every second, one line's position slider,
the crossfader and one line's balance slider are dragged with the real mouse. Samples the
program's resident memory every 10 seconds and reports its growth after the first minute,
and whatever the program wrote on standard error.

    /usr/bin/python3 bench/soak/soak.py <path of tandeck> [--minutes 10] [--keep]

Target: under 5 MB of growth over 10 minutes and nothing on standard error; the exit status
is 1 when either is missed or the program stops answering. Runs on the same private desktop
as the end-to-end test (tests/e2e), so it needs the same test packages.
"""

import argparse
import os
import random
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

from checks import CheckFailed, Checks          # noqa: E402
from desktop import Desktop, DesktopError       # noqa: E402
from screen import Mouse, Screen, ScreenError   # noqa: E402
from songs import two_songs                     # noqa: E402
from sound import Levels, Recording, db         # noqa: E402

TARGET_MB = 5.0
SAMPLE_EVERY_S = 10
BASELINE_AFTER_S = 60


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def start_line(c, line, song):
    c.click_row(f"Line {line} files", song.file_name)
    c.click_row(f"Line {line} files", song.file_name, double=True)
    c.transport(line, True, False, False)
    c.click(f"Line {line} Start")
    c.transport(line, False, True, True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program")
    ap.add_argument("--minutes", type=float, default=10.0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--moves", default="seek,crossfader,balance",
                    help="which moves to make each second (comma-separated; 'none' only "
                         "plays): to find which one costs memory")
    ap.add_argument("--keep", action="store_true", help="keep the work folder and its logs")
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    rnd = random.Random(args.seed)
    kinds = set(args.moves.split(","))
    work = tempfile.mkdtemp(prefix="tandeck-soak-")
    desktop = Desktop(work)
    samples = []           # (seconds since start, kB)
    verdict = 1
    try:
        song_dir = os.path.join(work, "songs")
        song1, song2 = two_songs(song_dir, seconds=60)
        desktop.start()
        rec = Recording(desktop.recording)
        proc = desktop.start_program([program], cwd=song_dir)
        screen = Screen(desktop)
        screen.attach(proc.pid)
        c = Checks(desktop, screen, Mouse(desktop), rec)
        c.mouse.park()
        start_line(c, 1, song1)
        start_line(c, 2, song2)

        t0 = time.monotonic()
        end = t0 + args.minutes * 60
        moves = 0
        next_sample = t0
        print(f"soak: {args.minutes:g} min of {args.moves}, pid {proc.pid}; time s, resident MB",
              flush=True)
        while True:
            now = time.monotonic()
            if now >= next_sample:
                kb = resident_kb(proc.pid)
                samples.append((now - t0, kb))
                print(f"  {now - t0:6.0f}  {kb / 1024:7.1f}", flush=True)
                next_sample += SAMPLE_EVERY_S
            if now >= end:
                break
            tick = now
            line = 1 + moves % 2
            slider = f"Line {line} position slider"
            if "seek" in kinds:
                # Never near the end: a song that ends would sit silent until the next seek.
                c.drag_slider(slider, rnd.uniform(0, c.control(slider).maximum - 8), steps=4)
            if "crossfader" in kinds:
                c.drag_slider("Crossfader", rnd.randint(0, 1000), steps=4)
            if "balance" in kinds:
                c.drag_slider(f"Line {3 - line} balance", rnd.randint(-2500, 2500), steps=4)
            moves += 1
            c.alive()
            time.sleep(max(0.0, 1.0 - (time.monotonic() - tick)))

        # Still playing at the end: the crossfader and balances were left anywhere, so
        # only ask for some sound of either line.
        c.drag_slider("Crossfader", 500, steps=4)
        time.sleep(1.0)
        x, _ = rec.latest(300)
        lv = Levels(x, [song1.tone, song2.tone])
        loudest = max(lv.by_tone[song1.tone].max(), lv.by_tone[song2.tone].max())
        playing = db(loudest) > db(song1.level * 0.5) - 20
        base = next((kb for t, kb in samples if t >= BASELINE_AFTER_S), samples[0][1])
        growth_mb = (samples[-1][1] - base) / 1024
        stderr = desktop.program_log()
        print(f"moves: {moves} seconds, each with a drag of: {args.moves}")
        print(f"resident memory: {samples[0][1] / 1024:.1f} MB at start, {base / 1024:.1f} MB "
              f"after {BASELINE_AFTER_S} s, {samples[-1][1] / 1024:.1f} MB at the end")
        print(f"growth after the first minute: {growth_mb:+.2f} MB (target under "
              f"{TARGET_MB:g} MB)")
        print("standard error: " + ("nothing" if not stderr.strip() else
                                    f"{len(stderr.splitlines())} lines:\n{stderr[-3000:]}"))
        print(f"still playing at the end: {'yes' if playing else 'NO'}")
        verdict = 0 if growth_mb < TARGET_MB and not stderr.strip() and playing else 1
    except (CheckFailed, ScreenError, DesktopError, OSError) as e:
        print(f"soak stopped: {e}")
        if samples:
            print(f"samples so far: {[(round(t), kb) for t, kb in samples]}")
    finally:
        desktop.stop()
        if args.keep:
            print(f"work folder kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    return verdict


if __name__ == "__main__":
    sys.exit(main())
