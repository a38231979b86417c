#!/usr/bin/python3
"""Records a source (the null sink's monitor) as raw s16le stereo, and beside it when each
piece arrived:

    recorder.py --device testnull.monitor --out monitor.raw --times monitor.times

The server hands the recording over in small fragments (5 ms by default). After each one
is written to --out, one line goes to --times: the number of frames in the file, the
CLOCK_MONOTONIC time just after the fragment arrived, and the stream's latency as the server
reports it (seconds). A frame has reached us by the time of the first line that counts it,
so those lines put the recording on the clock the X server stamps input with. It runs in a
process of its own, so the test's own work never delays a read.
"""

import argparse
import os
import signal
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from pasimple import PA_STREAM_RECORD, SimpleStream   # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--device", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--times", required=True)
    ap.add_argument("--rate", type=int, default=44100)
    ap.add_argument("--fragment-ms", type=float, default=5.0)
    args = ap.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    frame = 4
    frag = max(1, int(args.rate * args.fragment_ms / 1000)) * frame
    stream = SimpleStream(PA_STREAM_RECORD, "e2e monitor recorder", args.device,
                          rate=args.rate, fragment_bytes=frag)
    frames = 0
    with open(args.out, "wb", buffering=0) as out, open(args.times, "w", buffering=1) as tl:
        while True:
            data = stream.read(frag)
            t = time.monotonic()
            out.write(data)
            frames += len(data) // frame
            tl.write(f"{frames} {t:.6f} {stream.latency():.6f}\n")


if __name__ == "__main__":
    main()
