"""The PulseAudio "simple" client API (libpulse-simple, part of libpulse0) through ctypes:
one blocking stream, played or recorded, with its latency. Both sound servers speak this
protocol (PipeWire through pipewire-pulse); the server is the one PULSE_SERVER names."""

import ctypes
import ctypes.util

PA_STREAM_PLAYBACK = 1
PA_STREAM_RECORD = 2
PA_SAMPLE_S16LE = 3


class _SampleSpec(ctypes.Structure):
    _fields_ = [("format", ctypes.c_int), ("rate", ctypes.c_uint32),
                ("channels", ctypes.c_uint8)]


class _BufferAttr(ctypes.Structure):
    _fields_ = [("maxlength", ctypes.c_uint32), ("tlength", ctypes.c_uint32),
                ("prebuf", ctypes.c_uint32), ("minreq", ctypes.c_uint32),
                ("fragsize", ctypes.c_uint32)]


_lib = None


def _library():
    global _lib
    if _lib is None:
        name = ctypes.util.find_library("pulse-simple") or "libpulse-simple.so.0"
        lib = ctypes.CDLL(name)
        lib.pa_simple_new.restype = ctypes.c_void_p
        lib.pa_simple_new.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int,
                                      ctypes.c_char_p, ctypes.c_char_p,
                                      ctypes.POINTER(_SampleSpec), ctypes.c_void_p,
                                      ctypes.POINTER(_BufferAttr),
                                      ctypes.POINTER(ctypes.c_int)]
        for fn in ("pa_simple_read", "pa_simple_write"):
            getattr(lib, fn).restype = ctypes.c_int
            getattr(lib, fn).argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t,
                                         ctypes.POINTER(ctypes.c_int)]
        lib.pa_simple_get_latency.restype = ctypes.c_uint64
        lib.pa_simple_get_latency.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
        lib.pa_simple_drain.restype = ctypes.c_int
        lib.pa_simple_drain.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
        lib.pa_simple_free.restype = None
        lib.pa_simple_free.argtypes = [ctypes.c_void_p]
        lib.pa_strerror.restype = ctypes.c_char_p
        lib.pa_strerror.argtypes = [ctypes.c_int]
        _lib = lib
    return _lib


class PulseError(RuntimeError):
    pass


class SimpleStream:
    """One s16le stream on `server` (default: the one PULSE_SERVER names). `fragment_bytes`
    is the record stream's read size (how often the server hands data over), `target_bytes`
    the playback stream's buffer."""

    def __init__(self, direction, name, device=None, rate=44100, channels=2,
                 fragment_bytes=None, target_bytes=None, server=None):
        lib = _library()
        self.rate = rate
        self.channels = channels
        self.frame_bytes = 2 * channels
        sample_format = _SampleSpec(PA_SAMPLE_S16LE, rate, channels)
        none = 0xFFFFFFFF   # (uint32_t) -1: the server's default
        attr = _BufferAttr(none, target_bytes or none, none, none, fragment_bytes or none)
        if direction == PA_STREAM_PLAYBACK and target_bytes:
            attr.minreq = max(self.frame_bytes, target_bytes // 4)
            attr.prebuf = target_bytes
        err = ctypes.c_int(0)
        self._s = lib.pa_simple_new(server.encode() if server else None, b"tandeck-e2e",
                                    direction,
                                    device.encode() if device else None, name.encode(),
                                    ctypes.byref(sample_format), None, ctypes.byref(attr),
                                    ctypes.byref(err))
        if not self._s:
            raise PulseError(f"cannot open the stream '{name}': {self._strerror(err)}")

    @staticmethod
    def _strerror(err):
        return _library().pa_strerror(err.value).decode(errors="replace")

    def read(self, nbytes):
        buf = ctypes.create_string_buffer(nbytes)
        err = ctypes.c_int(0)
        if _library().pa_simple_read(self._s, buf, nbytes, ctypes.byref(err)) < 0:
            raise PulseError(f"read failed: {self._strerror(err)}")
        return buf.raw

    def write(self, data):
        err = ctypes.c_int(0)
        if _library().pa_simple_write(self._s, data, len(data), ctypes.byref(err)) < 0:
            raise PulseError(f"write failed: {self._strerror(err)}")

    def latency(self):
        """Seconds: for playback, until a sample written now is played; for recording,
        since the next sample to be read was captured."""
        err = ctypes.c_int(0)
        usec = _library().pa_simple_get_latency(self._s, ctypes.byref(err))
        if usec == 0xFFFFFFFFFFFFFFFF:
            raise PulseError(f"latency unknown: {self._strerror(err)}")
        return usec / 1e6

    def drain(self):
        err = ctypes.c_int(0)
        _library().pa_simple_drain(self._s, ctypes.byref(err))

    def close(self):
        if self._s:
            _library().pa_simple_free(self._s)
            self._s = None
