#!/usr/bin/python3
"""End-to-end test of the built program, as a person uses it, with real sound.

    /usr/bin/python3 tests/e2e/run_e2e.py <path of tandeck> [--server pulseaudio|pipewire]
                                          [--artefacts DIR] [--keep]

Starts a private sound server (PulseAudio, or PipeWire with its pulse server) with a null
sink (recorded), X server, D-Bus session with the accessibility bus and the program in a
directory of generated songs; proves the input clock and the recording's place on it; walks
through the scenario and the hostile files, timing every action's sound; stops everything
it started. On failure it names the step and what it saw (a slow action: the action, its
time and the limit), and keeps a screenshot, the recording and the logs in a folder under
--artefacts, which it prints.
"""

import argparse
import os
import shutil
import signal
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True   # nothing is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from checks import CheckFailed, Checks, Tone   # noqa: E402
from desktop import Desktop, DesktopError      # noqa: E402
from hostile import HostileFiles, make_hostile  # noqa: E402
from inputclock import InputClockError         # noqa: E402
from scenario import Scenario                  # noqa: E402
from screen import Mouse, Screen, ScreenError, screenshot  # noqa: E402
from songs import two_songs                    # noqa: E402
from sound import Recording                    # noqa: E402
from soundtime import SoundTimeError, SoundTimes  # noqa: E402
from timeline import Timeline, TimelineError   # noqa: E402

# The whole run, start to finish; a stuck run fails here rather than at CTest's timeout,
# which would kill this script and leave the servers behind.
RUN_LIMIT_S = 180

HOSTILE_DIR = "hostile"


class RunTimeout(Exception):
    pass


def dump_window(screen, path):
    """Everything the accessibility bus shows of the program, for the artefacts."""
    with open(path, "w") as f:
        # One failed call ends the dump: a window that does not answer would make each
        # further call wait for its timeout.
        try:
            for win in screen.app.children():
                for c in win.descendants():
                    line = f"{c.role:14} {c.name_safe()!r:36} {c.extents}"
                    line += "" if c.enabled else " disabled"
                    if c.role in ("text", "label", "list item", "table cell"):
                        line += f" text={c.text!r}"
                    if c.role in ("slider", "progress bar"):
                        line += f" value={c.value} of {c.minimum}..{c.maximum}"
                    f.write(line + "\n")
        except Exception as e:
            f.write(f"(the window could not be read further: {e})\n")


def sound_time_table(times):
    """One row per timed action; the recording's frame and the input's time (CLOCK_MONOTONIC)
    find it in monitor.wav and monitor.times."""
    lines = [f"{'action':11} {'ms':>7} {'limit':>6} {'frame':>8} {'input s':>12}  case"]
    for m in times.measured:
        lines.append(f"{m.action:11} {m.ms:7.1f} {m.limit_ms:6d} {m.frame:8d} "
                     f"{m.input_time:12.3f}  {m.case}" + ("  TOO SLOW" if m.slow else ""))
    return "\n".join(lines)


def keep_artefacts(folder, desktop, recording, screen, step, message, times=None):
    os.makedirs(folder, exist_ok=True)
    shot = screenshot(desktop, os.path.join(folder, "screen.png"))
    if screen is not None and screen.app is not None:
        dump_window(screen, os.path.join(folder, "window.txt"))
    if recording is not None and os.path.exists(recording.path):
        recording.save_wav(os.path.join(folder, "monitor.wav"))
    if os.path.exists(desktop.arrivals):
        shutil.copy(desktop.arrivals, os.path.join(folder, "monitor.times"))
    if times is not None and times.measured:
        with open(os.path.join(folder, "sound-times.txt"), "w") as f:
            f.write(sound_time_table(times) + "\n")
    if os.path.isdir(desktop.logs):
        shutil.copytree(desktop.logs, os.path.join(folder, "logs"), dirs_exist_ok=True)
    with open(os.path.join(folder, "failure.txt"), "w") as f:
        f.write(f"step: {step}\n{message}\n")
    return shot


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    ap.add_argument("program", help="the built tandeck executable")
    ap.add_argument("--server", choices=("pulseaudio", "pipewire"), default="pulseaudio",
                    help="the sound server to run the program on")
    ap.add_argument("--artefacts", default=os.path.join(os.getcwd(), "e2e-artefacts"),
                    help="where a failed run keeps its screenshot, recording and logs")
    ap.add_argument("--window-manager", choices=("openbox",), default=None,
                    help="run the desktop under this window manager (default: none)")
    ap.add_argument("--keep", action="store_true",
                    help="keep the artefacts and the work folder even when the run passes")
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        print(f"no program at {program}", file=sys.stderr)
        return 2

    def on_alarm(signum, frame):
        raise RunTimeout(f"the run took longer than {RUN_LIMIT_S} s")

    def on_term(signum, frame):
        raise SystemExit(f"stopped by signal {signum}")

    signal.signal(signal.SIGALRM, on_alarm)
    signal.signal(signal.SIGTERM, on_term)
    signal.alarm(RUN_LIMIT_S)

    t0 = time.monotonic()
    # Socket paths must stay short (108 bytes), so the work folder lives in /tmp.
    work = tempfile.mkdtemp(prefix="tandeck-e2e-")
    run_id = time.strftime("%Y%m%d-%H%M%S") + f"-{os.getpid()}"
    artefacts = os.path.join(os.path.abspath(args.artefacts), run_id)
    desktop = Desktop(work, server=args.server, window_manager=args.window_manager)
    screen = recording = times = None
    table_shown = False
    step = "setting up"
    ok = False
    try:
        song_dir = os.path.join(work, "songs")
        song1, song2 = two_songs(song_dir)
        hostile_dir = os.path.join(song_dir, HOSTILE_DIR)
        tagged = dict(title=song2.title, artist=song2.artist, album=song2.album,
                      year=song2.year, comment=song2.comment)
        expectations = make_hostile(hostile_dir, song2.path, tagged)

        step = "starting the desktop"
        desktop.start()
        recording = Recording(desktop.recording)
        times = SoundTimes(recording, Timeline(recording, desktop.arrivals))
        step = "proving the input clock"
        worst, widest = desktop.input.calibrate()
        if worst > 0.05:
            raise InputClockError(f"an X event was stamped {worst:.2f} ms outside the call that "
                                  f"sent it: the server's times are not CLOCK_MONOTONIC")
        step = "proving the recording's place on the clock (control tone)"
        server = "unix:" + desktop.sound.socket
        tones, path = times.calibrate(server)
        print(f"e2e: {desktop.sound.server_name()}; X input stamped within the calls that "
              f"sent it (widest {widest:.1f} ms); control tones heard "
              + ", ".join(f"{h:.1f}" for h, _ in tones) + " ms after their writes, the "
              "server's latency " + ", ".join(f"{lat:.1f}" for _, lat in tones)
              + f" ms: the recording path's delay {path:+.1f} ms", flush=True)
        step = "starting the program"
        proc = desktop.start_program([program], cwd=song_dir)
        screen = Screen(desktop)
        screen.attach(proc.pid)
        mouse = Mouse(desktop)
        mouse.park()
        checks = Checks(desktop, screen, mouse, recording, times)

        scenario = Scenario(checks, song1, song2, HOSTILE_DIR)
        full1 = song1.level * 0.5
        hostile = HostileFiles(checks, 2, hostile_dir, expectations, song2,
                               keep_playing=[Tone(song1.tone, full1, full1, Tone.SILENT)])
        print(f"e2e: desktop {desktop.display}{' under ' + args.window_manager if args.window_manager else ', no window manager'}, songs and program up in "
              f"{time.monotonic() - t0:.1f} s", flush=True)
        for step, action in scenario.steps() + hostile.steps():
            ts = time.monotonic()
            action()
            print(f"  ok  {step} ({time.monotonic() - ts:.1f} s)", flush=True)
        for note in scenario.notes + hostile.notes:
            print(f"  note: {note}")
        step = "the control tone again, at the end"
        tones, path = times.recheck(server)
        print("  control tones at the end: the recording path's delay "
              f"{path:+.1f} ms (" + ", ".join(f"{h:.1f} - {lat:.1f}" for h, lat in tones)
              + " ms)")
        print("sound times (input event to sound, ms):\n" + sound_time_table(times),
              flush=True)
        table_shown = True
        slow = times.slow()
        if slow:
            step = "sound times"
            raise CheckFailed("too slow to be heard:\n  " + "\n  ".join(map(str, slow)))
        ok = True
    except (CheckFailed, ScreenError, DesktopError, RunTimeout, AssertionError, OSError,
            InputClockError, TimelineError, SoundTimeError) as e:
        message = str(e)
        print(f"FAILED at step '{step}':\n  {message}", flush=True)
    except BaseException as e:
        message = "".join(traceback.format_exception(e))
        print(f"FAILED at step '{step}' with an error in the test:\n{message}", flush=True)
    finally:
        if not ok and not table_shown and times is not None and times.measured:
            print("sound times so far (input event to sound, ms):\n"
                  + sound_time_table(times), flush=True)
        # Keeping the artefacts gets a limit of its own.
        signal.alarm(60)
        if not ok or args.keep:
            try:
                shot = keep_artefacts(artefacts, desktop, recording, screen, step,
                                      message if not ok else "passed", times)
                print(f"artefacts: {artefacts}" + ("" if shot else " (no screenshot)"))
                log = desktop.program_log()
                if not ok and log.strip():
                    print("program output (last lines):\n" + log[-1500:])
            except Exception as e:  # never mask the test's own verdict
                print(f"could not keep the artefacts: {e}")
        signal.alarm(0)
        desktop.stop()
        if args.keep:
            print(f"work folder kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    print(f"e2e ({args.server}): {'passed' if ok else 'FAILED'} in "
          f"{time.monotonic() - t0:.1f} s")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
