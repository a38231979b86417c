#!/usr/bin/python3
"""End-to-end test of each line's output, as a person pre-listens on headphones.

    /usr/bin/python3 tests/e2e/run_outputs.py <path of tandeck> [--server pulseaudio|pipewire]
                                              [--window-manager openbox] [--artefacts DIR]
                                              [--keep]

The desktop of run_e2e.py (private sound server, X server, accessibility bus), with a second
null sink, "Headset", recorded beside the default one. Through real X input: a right click on
line 2 opens "Output of Line 2"; the headset is chosen with the keyboard while line 2 plays,
and line 2 is heard there only, line 1 staying on the default; Shift+F10 on a control of
line 1 opens line 1's menu. The program is started again: line 2 plays on the headset at once.
The headset is unplugged while line 2 plays: it plays on, on the default output, and the
menu says the headset is not connected; plugged in again, it is in the menu again. Started
once more without it, line 2 plays on the default and its menu says so. A screenshot of the open menu is kept with the artefacts.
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
from screen import Mouse, Screen, ScreenError, screenshot  # noqa: E402
from songs import two_songs                    # noqa: E402
from sound import Levels, Recording            # noqa: E402

RUN_LIMIT_S = 150
HEADSET = "headset"
HEADSET_DESCRIPTION = "Headset"


class RunTimeout(Exception):
    pass


class Outputs:
    """The program on the desktop, with the headset's recording beside the default one's."""

    def __init__(self, desktop, program, song_dir, config, artefacts):
        self.desktop = desktop
        self.program = program
        self.song_dir = song_dir
        self.config = config
        self.artefacts = artefacts
        self.headset_module = None
        self.headset = None       # Recording of the headset's monitor
        self.screen = self.checks = self.mouse = None

    def plug_headset(self):
        out = self.desktop.sound.pactl("load-module", "module-null-sink", f"sink_name={HEADSET}",
                                       "rate=44100", "channels=2",
                                       f"sink_properties=device.description={HEADSET_DESCRIPTION}")
        self.headset_module = out.strip()
        deadline = time.monotonic() + 10
        while HEADSET not in self.desktop.sound.sink_names():
            if time.monotonic() > deadline:
                raise CheckFailed("the headset's null sink did not appear")
            time.sleep(0.1)
        path = os.path.join(self.desktop.workdir, "headset.raw")
        here = os.path.dirname(os.path.abspath(__file__))
        self.desktop._spawn("headset-recorder",
                            ["/usr/bin/python3", os.path.join(here, "recorder.py"), "--device",
                             f"{HEADSET}.monitor", "--out", path, "--times", path + ".times"])
        self.headset = Recording(path)
        deadline = time.monotonic() + 10
        while self.headset.frames() < 4410:
            if time.monotonic() > deadline:
                raise CheckFailed("nothing is recorded from the headset")
            time.sleep(0.05)

    def unplug_headset(self):
        self.desktop.sound.pactl("unload-module", self.headset_module)

    def start_program(self):
        proc = self.desktop.start_program([self.program], cwd=self.song_dir, XDG_CONFIG_HOME=self.config)
        self.screen = Screen(self.desktop)
        self.screen.attach(proc.pid)
        self.mouse = Mouse(self.desktop)
        self.mouse.park()
        self.checks = Checks(self.desktop, self.screen, self.mouse, Recording(self.desktop.recording))
        return proc

    def stop_program(self):
        proc = self.desktop.program
        proc.terminate()
        proc.wait(timeout=10)

    def play(self, line, song):
        self.checks.click_row(f"Line {line} files", song.file_name, double=True)
        self.checks.wait("the Start button enabled", lambda: (self.checks.control(f"Line {line} Start").enabled, None))
        self.checks.click(f"Line {line} Start")

    # ---- the menu ----------------------------------------------------------------------

    def open_menu(self, how, control):
        """Opens the menu over `control` and selects its first entry with Down, as a person
        going through it by the keyboard does. Qt does not list a popup among the
        program's windows: like a screen reader, the test finds the menu from the entry
        that takes the focus."""
        c = self.checks.control(control)
        x, y = c.centre
        focused = []
        Atspi = self.screen.Atspi
        listener = Atspi.EventListener.new(lambda event: focused.append(event.source))
        listener.register("object:state-changed:focused")
        try:
            if how == "right click":
                self.mouse.move(x, y)
                self.mouse._xdotool("click", "3")
            else:
                self.mouse.click(x, y)          # the focus goes there, as a person's click puts it
                time.sleep(0.3)
                self.mouse.key("shift+F10")
            time.sleep(0.4)
            self.mouse.key("Down")
            return self.menu(focused)
        finally:
            listener.deregister("object:state-changed:focused")

    def menu(self, focused, timeout=3.0):
        """The menu whose entry took the focus: (its accessible name, [(entry, checked,
        enabled)] below its title)."""
        from gi.repository import GLib
        Atspi = self.screen.Atspi
        context = GLib.MainContext.default()
        deadline = time.monotonic() + timeout
        while True:
            while context.pending():
                context.iteration(False)
            for source in reversed(focused):
                try:
                    if source.get_role_name() not in ("menu item", "check menu item", "radio menu item"):
                        continue
                    menu = source.get_parent()
                    entries = []
                    for i in range(menu.get_child_count()):
                        item = menu.get_child_at_index(i)
                        if item.get_role_name() == "separator":
                            continue
                        states = item.get_state_set()
                        entries.append((item.get_name(), states.contains(Atspi.StateType.CHECKED),
                                        states.contains(Atspi.StateType.ENABLED)
                                        and states.contains(Atspi.StateType.SENSITIVE)))
                    name = menu.get_name()
                    # The menu's first entry is its title, read out but not to be chosen.
                    if not entries or entries[0] != (name, False, False):
                        raise CheckFailed(f"the menu '{name}' does not start with its title: {entries}")
                    return name, entries[1:]
                except CheckFailed:
                    raise
                except Exception:
                    continue
            if time.monotonic() > deadline:
                raise CheckFailed("no menu entry took the focus: no menu opened "
                                  f"({[f.get_role_name() for f in focused]} focused)")
            time.sleep(0.05)

    def expect_headset_missing(self, control, when):
        """Line 2's menu: the default output checked, the headset there but not choosable."""
        _, entries = self.open_menu("right click", control)
        if (f"{HEADSET_DESCRIPTION} (not connected)", False, False) not in entries \
                or entries[0] != ("Default output", True, True):
            raise CheckFailed(f"the menu {when} shows {entries}")
        self.mouse.key("Escape")

    def choose(self, entries, text):
        names = [e[0] for e in entries]
        if text not in names:
            raise CheckFailed(f"the menu has no '{text}': {names}")
        # The first entry is selected already (open_menu).
        self.mouse.key(*(["Down"] * names.index(text)), "Return")

    # ---- the sound ---------------------------------------------------------------------

    def level(self, recording, freq):
        x, _ = recording.latest(200)
        if x is None:
            return 0.0
        levels = Levels(x, [freq])
        return levels.left(freq) + levels.right(freq)

    def heard_only_on(self, song, where, other, what, timeout=3.0):
        full = 2 * song.level * 0.5   # both channels at the start volumes, as run_e2e.py has it
        deadline = time.monotonic() + timeout
        while True:
            here, there = self.level(where, song.tone), self.level(other, song.tone)
            if here > full * 0.5 and there < full * 0.05:
                return
            if time.monotonic() > deadline:
                raise CheckFailed(f"{what}: heard at {here:.4f} where it plays and {there:.4f} on the other "
                                  f"output (full {full:.4f})")
            time.sleep(0.05)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    ap.add_argument("program")
    ap.add_argument("--server", choices=("pulseaudio", "pipewire"), default="pulseaudio")
    ap.add_argument("--window-manager", choices=("openbox",), default=None)
    ap.add_argument("--artefacts", default=os.path.join(os.getcwd(), "outputs-artefacts"))
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    program = os.path.abspath(args.program)

    def on_alarm(signum, frame):
        raise RunTimeout(f"the run took longer than {RUN_LIMIT_S} s")
    signal.signal(signal.SIGALRM, on_alarm)
    signal.signal(signal.SIGTERM, lambda s, f: sys.exit(f"stopped by signal {s}"))
    signal.alarm(RUN_LIMIT_S)

    t0 = time.monotonic()
    work = tempfile.mkdtemp(prefix="tandeck-outputs-")
    artefacts = os.path.join(os.path.abspath(args.artefacts),
                             time.strftime("%Y%m%d-%H%M%S") + f"-{os.getpid()}")
    os.makedirs(artefacts, exist_ok=True)
    desktop = Desktop(work, server=args.server, window_manager=args.window_manager)
    step = "setting up"
    ok = False
    try:
        song_dir = os.path.join(work, "songs")
        song1, song2 = two_songs(song_dir)
        config = os.path.join(work, "config")
        os.makedirs(config)
        step = "starting the desktop"
        desktop.start()
        run = Outputs(desktop, program, song_dir, config, artefacts)
        run.plug_headset()
        default = Recording(desktop.recording)

        step = "both lines playing on the default output"
        run.start_program()
        run.play(1, song1)
        run.play(2, song2)
        run.heard_only_on(song2, default, run.headset, "line 2 before any choice")

        step = "a right click on line 2's files opens line 2's menu"
        name, entries = run.open_menu("right click", "Line 2 files")
        if name != "Output of Line 2" or entries[0] != ("Default output", True, True) \
                or (HEADSET_DESCRIPTION, False, True) not in entries:
            raise CheckFailed(f"the menu is '{name}' with {entries}")
        screenshot(desktop, os.path.join(artefacts, "output-menu.png"))

        step = "the headset chosen by the keyboard"
        run.choose(entries, HEADSET_DESCRIPTION)
        run.heard_only_on(song2, run.headset, default, "line 2 after choosing the headset")
        run.heard_only_on(song1, default, run.headset, "line 1 after line 2 moved")

        step = "Shift+F10 on line 1's position slider opens line 1's menu"
        name, entries = run.open_menu("keyboard", "Line 1 position slider")
        if name != "Output of Line 1" or entries[0] != ("Default output", True, True):
            raise CheckFailed(f"the menu is '{name}' with {entries}")
        run.mouse.key("Escape")

        step = "the choice remembered at the next start"
        run.stop_program()
        run.start_program()
        run.play(2, song2)
        run.heard_only_on(song2, run.headset, default, "line 2 at the next start")

        step = "the headset unplugged while line 2 plays on it"
        run.unplug_headset()
        run.heard_only_on(song2, default, Recording(os.devnull), "line 2 after the headset went")
        run.expect_headset_missing("Line 2 position slider", "after the headset went")

        step = "the headset plugged in again shows in the menu"
        run.plug_headset()
        name, entries = run.open_menu("keyboard", "Line 2 files")
        if (HEADSET_DESCRIPTION, False, True) not in entries:
            raise CheckFailed(f"the menu after the headset came back shows {entries}")
        run.mouse.key("Escape")
        run.unplug_headset()

        step = "started without the headset"
        run.stop_program()
        run.start_program()
        run.play(2, song2)
        run.heard_only_on(song2, default, Recording(os.devnull), "line 2 without its headset")
        run.expect_headset_missing("Line 2 files", "without the headset")
        ok = True
    except (CheckFailed, ScreenError, DesktopError, RunTimeout, OSError) as e:
        print(f"FAILED at step '{step}':\n  {e}", flush=True)
    except BaseException as e:
        print(f"FAILED at step '{step}' with an error in the test:\n{''.join(traceback.format_exception(e))}",
              flush=True)
    finally:
        signal.alarm(30)
        if not ok:
            screenshot(desktop, os.path.join(artefacts, "failed.png"))
            print(f"artefacts: {artefacts}")
            log = desktop.program_log()
            if log.strip():
                print("program output (last lines):\n" + log[-1500:])
        signal.alarm(0)
        desktop.stop()
        if args.keep:
            print(f"work folder kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
        if ok and not args.keep:
            shutil.rmtree(artefacts, ignore_errors=True)
    print(f"outputs e2e ({args.server}{', ' + args.window_manager if args.window_manager else ''}): "
          f"{'passed' if ok else 'FAILED'} in {time.monotonic() - t0:.1f} s")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
