"""A private desktop for one run: a sound server (PulseAudio or PipeWire, see
tests/support/soundserver.py) with one null sink, X server, D-Bus session with the
accessibility bus, a recorder on the null sink's monitor, the X input clock, and the program.

Everything is started here, each in its own process group, and stopped here by that group,
so a failing or timed-out run leaves nothing behind. Nothing is shared with the machine's
own desktop: runtime directories live under the run's work folder and the display number
is chosen by the X server itself (-displayfd), so two runs on one machine never meet.
"""

import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))

from inputclock import InputClock, InputClockError             # noqa: E402
from soundserver import FOREIGN as _SOUND_FOREIGN              # noqa: E402
from soundserver import SoundServer, SoundServerError, read_ready_line  # noqa: E402

# Variables that would lead a child to the machine's own desktop or sound server.
_FOREIGN = ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
            "PULSE_SERVER", "PULSE_SINK", "PULSE_SOURCE", "XDG_RUNTIME_DIR", "XAUTHORITY",
            "QT_QPA_PLATFORM", "SESSION_MANAGER") + _SOUND_FOREIGN

SINK = "testnull"
RATE = 44100
CHANNELS = 2


class DesktopError(RuntimeError):
    pass


def wait_for(predicate, timeout, interval=0.05, what="condition"):
    """Polls until predicate() is truthy; returns its value or raises after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise DesktopError(f"timed out after {timeout:.1f} s waiting for {what}")
        time.sleep(interval)


class Desktop:
    def __init__(self, workdir, width=1024, height=768, server="pulseaudio", window_manager=None):
        self.workdir = os.path.abspath(workdir)
        self.window_manager = window_manager   # None, or "openbox"
        self.sound = SoundServer(server, self.workdir, sink=SINK, rate=RATE, channels=CHANNELS)
        self.size = (width, height)
        self.runtime = os.path.join(self.workdir, "runtime")
        self.logs = os.path.join(self.workdir, "logs")
        self.recording = os.path.join(self.workdir, "monitor.raw")
        self.arrivals = os.path.join(self.workdir, "monitor.times")   # see recorder.py
        self.input = None         # InputClock, once X runs
        self.display = None
        self.bus_address = None
        self._procs = []          # (name, Popen), in start order
        self._log_files = []
        self.program = None
        self.program_stderr = None

    # ---- environment -------------------------------------------------------------------

    def env(self, **extra):
        """The environment every child sees: this desktop, and nothing of the machine's."""
        env = self.sound.env({k: v for k, v in os.environ.items() if k not in _FOREIGN})
        env["GSETTINGS_BACKEND"] = "memory"   # keeps dconf from being activated
        if self.display:
            env["DISPLAY"] = self.display
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        env.update(extra)
        return env

    def _spawn(self, name, argv, env=None, cwd=None, pass_fds=(), stdout=None):
        """Starts a child in a process group of its own; its standard error goes to
        logs/<name>.log, and so does its standard output unless `stdout` is given."""
        log = open(os.path.join(self.logs, name + ".log"), "wb")
        self._log_files.append(log)
        proc = subprocess.Popen(argv, env=env or self.env(), cwd=cwd, pass_fds=pass_fds,
                                stdin=subprocess.DEVNULL, stdout=stdout or log, stderr=log,
                                start_new_session=True)
        self._procs.append((name, proc))
        return proc

    def _check_alive(self, name, proc):
        if proc.poll() is not None:
            raise DesktopError(f"{name} exited with {proc.returncode}; see "
                               f"{os.path.join(self.logs, name + '.log')}")

    # ---- start -------------------------------------------------------------------------

    def start(self):
        os.makedirs(self.logs, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        try:
            self.sound.start()
        except SoundServerError as e:
            raise DesktopError(str(e))
        self._start_x()
        if self.window_manager:
            self._start_window_manager()
        try:
            self.input = InputClock(self.display)
        except (InputClockError, OSError) as e:
            raise DesktopError(f"cannot watch the X server's input: {e}")
        self._start_dbus()
        self._start_atspi()
        self._start_recorder()

    def _read_line_from(self, name, proc, fd, timeout):
        """Reads one line that a child writes on the pipe `fd` once it is ready."""
        line = read_ready_line(fd, time.monotonic() + timeout, lambda: self._check_alive(name, proc))
        if line is None:
            raise DesktopError(f"{name} did not report readiness within {timeout} s")
        return line

    def _start_x(self):
        r, w = os.pipe()
        w_, h_ = self.size
        proc = self._spawn("xvfb", ["Xvfb", "-displayfd", str(w), "-screen", "0",
                                    f"{w_}x{h_}x24", "-nolisten", "tcp", "-noreset"],
                           env=self.env(), pass_fds=(w,))
        os.close(w)
        self.display = ":" + self._read_line_from("xvfb", proc, r, 20)

    def _start_window_manager(self):
        """Starts the window manager and waits until it manages the screen (it names its
        check window on the root window, as EWMH asks)."""
        from Xlib import display as xdisplay   # python3-xlib, as inputclock.py
        proc = self._spawn(self.window_manager, [self.window_manager, "--sm-disable"])
        d = xdisplay.Display(self.display)
        try:
            check = d.intern_atom("_NET_SUPPORTING_WM_CHECK")

            def managing():
                self._check_alive(self.window_manager, proc)
                return d.screen().root.get_full_property(check, 0) is not None
            wait_for(managing, 20, 0.05, f"{self.window_manager} to manage the screen")
        finally:
            d.close()

    def _start_dbus(self):
        r, w = os.pipe()
        busdir = os.path.join(self.runtime, "bus")
        os.makedirs(busdir, exist_ok=True)
        proc = self._spawn("dbus", ["dbus-daemon", "--session", "--nofork",
                                    f"--address=unix:dir={busdir}", f"--print-address={w}"],
                           pass_fds=(w,))
        os.close(w)
        self.bus_address = self._read_line_from("dbus", proc, r, 20)

    def _name_has_owner(self, name):
        out = subprocess.run(["dbus-send", "--session", "--print-reply",
                              "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
                             env=self.env(), capture_output=True, text=True, timeout=10)
        return "boolean true" in out.stdout

    def _start_atspi(self):
        proc = self._spawn("atspi", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately",
                                     "--a11y=1"])
        wait_for(lambda: self._check_alive("atspi", proc) or self._name_has_owner("org.a11y.Bus"),
                 20, 0.05, "the accessibility bus")

    def _start_recorder(self):
        proc = self._spawn("recorder", [sys.executable, os.path.join(HERE, "recorder.py"),
                                        "--device", self.sound.monitor,
                                        "--out", self.recording, "--times", self.arrivals,
                                        "--rate", str(RATE)])
        wait_for(lambda: self._check_alive("recorder", proc)
                 or (os.path.exists(self.recording)
                     and os.path.getsize(self.recording) > RATE * CHANNELS * 2 // 10),
                 20, 0.05, "the recorder")

    # ---- the program ---------------------------------------------------------------------

    def start_program(self, argv, cwd, **extra_env):
        env = self.env(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       QT_ACCESSIBILITY="1", LC_ALL="C.UTF-8", LANG="C.UTF-8", **extra_env)
        # Standard error alone in program.log: the soak reports whether anything came there.
        self.program_stderr = os.path.join(self.logs, "program.log")
        out = open(os.path.join(self.logs, "program-stdout.log"), "wb")
        self._log_files.append(out)
        self.program = self._spawn("program", argv, env=env, cwd=cwd, stdout=out)
        return self.program

    def program_alive(self):
        return self.program is not None and self.program.poll() is None

    def program_log(self):
        try:
            with open(self.program_stderr, "rb") as f:
                return f.read().decode(errors="replace")
        except (OSError, TypeError):
            return ""

    # ---- stop --------------------------------------------------------------------------

    @staticmethod
    def _stop_group(proc, grace=3.0):
        if proc.poll() is not None:
            # The leader is gone; its group may still hold children (the a11y bus daemon).
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            return
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            pass
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            pass

    def stop_program(self):
        if self.program is not None:
            self._stop_group(self.program)

    def stop(self):
        if self.input is not None:
            self.input.close()
            self.input = None
        for _, proc in reversed(self._procs):
            self._stop_group(proc)
        self.sound.stop()
        for f in self._log_files:
            try:
                f.close()
            except OSError:
                pass
        self._log_files.clear()
