#!/usr/bin/python3
"""Runs one command against a private sound server with a null sink as the default output.

    with_sound_server.py --server pulseaudio|pipewire --workdir DIR -- COMMAND ARGS...

Starts the server under DIR (see soundserver.py), runs COMMAND with the server's client
environment (XDG_RUNTIME_DIR, PULSE_SERVER; also SOUND_SERVER, SOUND_SERVER_SINK and
SOUND_SERVER_MONITOR, which name the server and the null sink and its monitor source, and
SOUND_SERVER_PIDS, its processes separated by spaces), stops
the server and exits with the command's status (128 + N when a signal N ended it). When the
server cannot be started it says why, keeps its logs in DIR/logs and exits with 125.

The command may stop the server under itself and start it again, as a desktop's server
restarts: SIGUSR1 to this process (SOUND_SERVER_CONTROL is its pid) stops the server,
SIGUSR2 starts it again at the same address, with its null sink the default again. Each
is done when the file SOUND_SERVER_STATE says "stopped" or "started".
"""

import argparse
import os
import signal
import subprocess
import sys

sys.dont_write_bytecode = True   # nothing is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from soundserver import SERVERS, SoundServer, SoundServerError   # noqa: E402

SERVER_FAILED = 125


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--server", choices=SERVERS, required=True)
    ap.add_argument("--workdir", required=True,
                    help="folder for the server's runtime directory, home and logs")
    ap.add_argument("command", nargs=argparse.REMAINDER, help="-- COMMAND ARGS...")
    args = ap.parse_args(argv)
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        ap.error("no command given after --")

    os.makedirs(args.workdir, exist_ok=True)
    server = SoundServer(args.server, args.workdir)
    # A stop request (CTest's timeout, Ctrl-C) ends the command and then the server.
    child = None

    def forward(signum, _frame):
        if child is not None and child.poll() is None:
            child.send_signal(signum)
        else:
            raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, forward)
    signal.signal(signal.SIGINT, forward)
    state_file = os.path.join(os.path.abspath(args.workdir), "server-state")

    def tell(state):
        with open(state_file + ".new", "w") as f:
            f.write(state + "\n")
        os.replace(state_file + ".new", state_file)

    def stop_server(_signum, _frame):
        server.stop(final=False)
        tell("stopped")

    def start_server(_signum, _frame):
        try:
            server.start()
            tell("started")
        except (SoundServerError, OSError, subprocess.SubprocessError) as e:
            print(f"with_sound_server: {args.server} did not start again: {e}", file=sys.stderr)
            tell("failed")
    signal.signal(signal.SIGUSR1, stop_server)
    signal.signal(signal.SIGUSR2, start_server)
    try:
        try:
            server.start()
        except (SoundServerError, OSError, subprocess.SubprocessError) as e:
            print(f"with_sound_server: {args.server} did not start: {e}", file=sys.stderr)
            return SERVER_FAILED
        env = server.env(SOUND_SERVER=args.server, SOUND_SERVER_SINK=server.sink,
                         SOUND_SERVER_MONITOR=server.monitor,
                         SOUND_SERVER_PIDS=" ".join(str(pid) for pid in server.pids),
                         SOUND_SERVER_CONTROL=str(os.getpid()), SOUND_SERVER_STATE=state_file)
        tell("started")
        try:
            child = subprocess.Popen(command, env=env)
        except OSError as e:
            print(f"with_sound_server: cannot run {command[0]}: {e}", file=sys.stderr)
            return 127
        while True:
            try:
                status = child.wait()
                break
            except KeyboardInterrupt:
                continue
        return status if status >= 0 else 128 - status
    except KeyboardInterrupt:
        return 128 + signal.SIGINT
    finally:
        server.stop()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
