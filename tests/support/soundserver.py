"""A private sound server for one test run: PulseAudio 16, or PipeWire with WirePlumber and
its PulseAudio server (pipewire-pulse), with one null sink set as the default output.

    with SoundServer("pipewire", workdir) as server:
        subprocess.run(["parecord", "-d", server.monitor, ...], env=server.env())

Everything lives under the work folder: the runtime directory (sockets), a home of its own
(cookies, WirePlumber's saved state), a D-Bus session for PipeWire, and the servers' logs in
logs/. Each process runs in a process group of its own and is stopped here by that group;
each is also told to die with the process that started it, so a killed test leaves nothing
behind. The machine's own desktop and sound server, if any, are never seen: the variables
that lead to them are stripped from every child, the client's PULSE_SERVER names our socket,
and our WirePlumber opens no sound card, camera or Bluetooth device.
"""

import ctypes
import os
import shutil
import signal
import subprocess
import tempfile
import time

SERVERS = ("pulseaudio", "pipewire")

DEFAULT_SINK = "testnull"
RATE = 44100
CHANNELS = 2

# Variables that would lead a child to the user's own session, sound server or settings.
FOREIGN = ("PULSE_SERVER", "PULSE_SINK", "PULSE_SOURCE", "PULSE_COOKIE", "PULSE_CLIENTCONFIG",
           "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR",
           "PIPEWIRE_CONFIG_DIR", "PIPEWIRE_CONFIG_NAME", "WIREPLUMBER_CONFIG_DIR",
           "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME", "XDG_STATE_HOME")

# Sockets live in the runtime directory. The tightest limit is the D-Bus daemon's: it refuses a
# socket path over 99 bytes ("Socket name too long"), and its socket is dbus-XXXXXXXXXX in
# the bus folder of the runtime directory. PulseAudio's pulse/native is shorter.
_DBUS_SOCKET_PATH_MAX = 99
_BUS_DIR = "bus"
_RUNTIME_PATH_MAX = _DBUS_SOCKET_PATH_MAX - len(f"/{_BUS_DIR}/dbus-XXXXXXXXXX")

# WirePlumber's device monitors off: the null sinks are the only devices a test needs, and a
# private server must not open the machine's sound card while the user's server holds it.
_WIREPLUMBER_NO_DEVICES = {
    "main.lua.d/51-tests-no-devices.lua":
        "alsa_monitor.enabled = false\n"
        "v4l2_monitor.enabled = false\n"
        "libcamera_monitor.enabled = false\n",
    "bluetooth.lua.d/51-tests-no-devices.lua":
        "bluez_monitor.enabled = false\n",
}

_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    """Runs in the child before exec: a new process group, and SIGKILL when the test that
    started it dies (CTest's timeout kills only the test's own process)."""
    os.setsid()
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    except (OSError, AttributeError):
        pass



def read_ready_line(fd, deadline, alive):
    """Reads the one line a child writes on the pipe `fd` once it is ready, and closes it.
    `alive()` raises when the child is gone. None when `deadline` (time.monotonic())
    passes first."""
    data = b""
    os.set_blocking(fd, False)
    try:
        while b"\n" not in data:
            alive()
            if time.monotonic() > deadline:
                return None
            try:
                chunk = os.read(fd, 256)
                if chunk:
                    data += chunk
                    continue
            except BlockingIOError:
                pass
            time.sleep(0.02)
    finally:
        os.close(fd)
    return data.decode().strip()

class SoundServerError(RuntimeError):
    pass


def clean_environment(base=None):
    """A copy of `base` (default: this process's environment) with nothing that leads to
    the user's own session or sound server."""
    base = os.environ if base is None else base
    return {k: v for k, v in base.items() if k not in FOREIGN}


class SoundServer:
    def __init__(self, kind, workdir, sink=DEFAULT_SINK, rate=RATE, channels=CHANNELS):
        if kind not in SERVERS:
            raise SoundServerError(f"unknown sound server '{kind}' (one of {', '.join(SERVERS)})")
        self.kind = kind
        self.workdir = os.path.abspath(workdir)
        self.sink = sink
        self.rate = rate
        self.channels = channels
        self.runtime = os.path.join(self.workdir, "sound-runtime")
        self._own_runtime = False
        if len(os.fsencode(self.runtime)) > _RUNTIME_PATH_MAX:
            # A work folder deep in a build tree: the sockets go to a short folder of ours.
            self.runtime = tempfile.mkdtemp(prefix="sound-")
            self._own_runtime = True
        self.home = os.path.join(self.workdir, "sound-home")
        self.logs = os.path.join(self.workdir, "logs")
        self.socket = os.path.join(self.runtime, "pulse", "native")
        self.sinks = []
        self._bus_address = None
        self._procs = []          # (name, Popen), in start order
        self._log_files = []

    # ---- what a client needs -----------------------------------------------------------

    @property
    def monitor(self):
        """The source that records what is played into the default null sink."""
        return self.sink + ".monitor"

    def env(self, base=None, **extra):
        """The environment of a client of this server: `base` (default: this process's)
        without the user's session, plus our runtime directory and socket."""
        env = clean_environment(base)
        env["XDG_RUNTIME_DIR"] = self.runtime
        env["PULSE_SERVER"] = "unix:" + self.socket
        # A client that finds no server must fail, not start one of its own.
        env["PULSE_CLIENTCONFIG"] = os.path.join(self.runtime, "client.conf")
        env.update(extra)
        return env

    @property
    def pids(self):
        """The server's processes (PipeWire's with its session manager and pulse server)."""
        return [proc.pid for name, proc in self._procs if name != "dbus"]

    def _server_env(self):
        env = clean_environment()
        env.update(XDG_RUNTIME_DIR=self.runtime, HOME=self.home,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_STATE_HOME=os.path.join(self.home, ".local", "state"),
                   PULSE_CLIENTCONFIG=os.path.join(self.runtime, "client.conf"))
        if self._bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self._bus_address
        return env

    # ---- start -------------------------------------------------------------------------

    def start(self, timeout=30.0):
        for d in (self.runtime, self.home, self.logs):
            os.makedirs(d, mode=0o700, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        with open(os.path.join(self.runtime, "client.conf"), "w") as f:
            f.write("autospawn = no\n")
        deadline = time.monotonic() + timeout
        try:
            if self.kind == "pulseaudio":
                self._start_pulseaudio()
            else:
                self._start_pipewire(deadline)
            self._wait(deadline, "the server to answer 'pactl info'", self._answers)
            if self.kind == "pipewire":
                self._load_null_sink(self.sink)
            self._wait(deadline, f"the null sink '{self.sink}'",
                       lambda: self.sink in self.sink_names())
            self.pactl("set-default-sink", self.sink)
            self._wait(deadline, f"'{self.sink}' as the default sink",
                       lambda: self.pactl("get-default-sink").strip() == self.sink)
            self.sinks.append(self.sink)
        except BaseException:
            self.stop()
            raise
        return self

    def _start_pulseaudio(self):
        script = os.path.join(self.runtime, "null.pa")
        with open(script, "w") as f:
            f.write(f"load-module module-native-protocol-unix auth-anonymous=1 "
                    f"socket={self.socket}\n"
                    f"load-module module-null-sink sink_name={self.sink} rate={self.rate} "
                    f"channels={self.channels}\n")
        os.makedirs(os.path.dirname(self.socket), mode=0o700, exist_ok=True)
        self._spawn("pulseaudio", ["pulseaudio", "--daemonize=no", "-n", "-F", script,
                                   "--exit-idle-time=-1", "--use-pid-file=no",
                                   "--log-target=stderr"])

    def _start_pipewire(self, deadline):
        for rel, text in _WIREPLUMBER_NO_DEVICES.items():
            path = os.path.join(self.home, ".config", "wireplumber", rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        busdir = os.path.join(self.runtime, _BUS_DIR)
        os.makedirs(busdir, exist_ok=True)
        r, w = os.pipe()
        bus = self._spawn("dbus", ["dbus-daemon", "--session", "--nofork",
                                   f"--address=unix:dir={busdir}", f"--print-address={w}"],
                          pass_fds=(w,))
        os.close(w)
        self._bus_address = self._read_line(bus, "dbus", r, deadline)
        pw = self._spawn("pipewire", ["pipewire"])
        self._wait(deadline, "PipeWire's socket",
                   lambda: self._alive("pipewire", pw)
                   and os.path.exists(os.path.join(self.runtime, "pipewire-0")))
        self._spawn("wireplumber", ["wireplumber"])
        self._spawn("pipewire-pulse", ["pipewire-pulse"])

    def _load_null_sink(self, name):
        self.pactl("load-module", "module-null-sink", f"sink_name={name}", f"rate={self.rate}",
                   f"channels={self.channels}")

    def add_sink(self, name, timeout=15.0):
        """A second (third, ...) null sink: another output device. Returns its monitor."""
        if self.kind == "pulseaudio":
            self.pactl("load-module", "module-null-sink", f"sink_name={name}",
                       f"rate={self.rate}", f"channels={self.channels}")
        else:
            self._load_null_sink(name)
        self._wait(time.monotonic() + timeout, f"the null sink '{name}'",
                   lambda: name in self.sink_names())
        self.sinks.append(name)
        return name + ".monitor"

    # ---- asking the server -------------------------------------------------------------

    def pactl(self, *args, timeout=10):
        r = subprocess.run(["pactl", *args], env=self.env(), capture_output=True, text=True,
                           timeout=timeout)
        if r.returncode != 0:
            raise SoundServerError(f"pactl {' '.join(args)} failed: {r.stderr.strip()}")
        return r.stdout

    def _answers(self):
        try:
            return "Server Name" in self.pactl("info", timeout=5)
        except (SoundServerError, subprocess.TimeoutExpired):
            return False

    def sink_names(self):
        try:
            out = self.pactl("list", "short", "sinks")
        except (SoundServerError, subprocess.TimeoutExpired):
            return []
        return [line.split("\t")[1] for line in out.splitlines() if "\t" in line]

    def server_name(self):
        for line in self.pactl("info").splitlines():
            if line.startswith("Server Name:"):
                return line.split(":", 1)[1].strip()
        return ""

    # ---- processes ---------------------------------------------------------------------

    def _spawn(self, name, argv, pass_fds=()):
        log = open(os.path.join(self.logs, name + ".log"), "ab")
        self._log_files.append(log)
        try:
            proc = subprocess.Popen(argv, env=self._server_env(), cwd=self.home,
                                    pass_fds=pass_fds, stdin=subprocess.DEVNULL, stdout=log,
                                    stderr=log, preexec_fn=_die_with_parent)
        except OSError as e:
            raise SoundServerError(f"cannot start {argv[0]}: {e}")
        self._procs.append((name, proc))
        return proc

    def _alive(self, name, proc):
        if proc.poll() is not None:
            raise SoundServerError(f"{name} exited with {proc.returncode}; see "
                                   f"{os.path.join(self.logs, name + '.log')}")
        return True

    def _check_all(self):
        for name, proc in self._procs:
            self._alive(name, proc)

    def _wait(self, deadline, what, predicate):
        while True:
            self._check_all()
            if predicate():
                return
            if time.monotonic() > deadline:
                raise SoundServerError(f"{self.kind}: timed out waiting for {what}; logs in "
                                       f"{self.logs}")
            time.sleep(0.05)

    def _read_line(self, proc, name, fd, deadline):
        def alive():
            self._alive(name, proc)
        line = read_ready_line(fd, deadline, alive)
        if line is None:
            raise SoundServerError(f"{name} did not report its address")
        return line

    # ---- stop --------------------------------------------------------------------------

    @staticmethod
    def _stop_group(proc, grace=3.0):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(proc.pid, sig)
            except (ProcessLookupError, PermissionError):
                pass
            try:
                proc.wait(grace)
                if sig == signal.SIGTERM:
                    # The leader is gone; anything it left in its group goes too.
                    try:
                        os.killpg(proc.pid, signal.SIGKILL)
                    except (ProcessLookupError, PermissionError):
                        pass
                return
            except subprocess.TimeoutExpired:
                pass

    def stop(self, final=True):
        """Stops everything this server started, the last started first. With final false
        the runtime folder stays, for the same server to start again in it (a restart
        under clients that keep its address)."""
        for _, proc in reversed(self._procs):
            self._stop_group(proc)
        self._procs.clear()
        for f in self._log_files:
            try:
                f.close()
            except OSError:
                pass
        self._log_files.clear()
        self.sinks.clear()
        if final and self._own_runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False
