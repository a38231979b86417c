"""Songs made for the run: each a steady tone that identifies its line, plus a quieter marker
tone that changes every second, so the position playing can be heard (second k of a song
carries marker frequency base + k * step). ID3v1 tags are written by hand, in
Windows-1252, padded with NULs, as an old tagger writes them."""

import os
import subprocess
import wave
from dataclasses import dataclass

import numpy as np

from sound import tone_amplitude

RATE = 44100

# File level of the two tones (full scale = 1). The program's loudest setting is half of it.
TONE_AMPLITUDE = 0.5
MARKER_AMPLITUDE = 0.125
MARKER_STEP = 30.0


@dataclass
class Song:
    file_name: str
    tone: float          # Hz, heard for the whole song
    marker_base: float   # Hz of the marker in second 0
    seconds: int
    artist: str
    title: str
    album: str
    year: str
    comment: str
    path: str = ""
    level: float = 0.0          # amplitude of `tone` in the encoded file
    marker_level: float = 0.0   # amplitude of a marker in the encoded file

    def marker(self, second):
        return self.marker_base + MARKER_STEP * second

    def second_of(self, marker_freq):
        return int(round((marker_freq - self.marker_base) / MARKER_STEP))

    def markers(self):
        return [self.marker(k) for k in range(self.seconds)]


def _samples(song):
    n = RATE * song.seconds
    t = np.arange(n) / RATE
    x = TONE_AMPLITUDE * np.sin(2 * np.pi * song.tone * t)
    # The marker keeps its phase running across the seconds: no click at each change.
    freq = song.marker_base + MARKER_STEP * np.floor(t)
    phase = 2 * np.pi * np.cumsum(freq) / RATE
    x += MARKER_AMPLITUDE * np.sin(phase)
    return x


def _write_wav(path, mono):
    pcm = np.clip(np.round(mono * 32767), -32768, 32767).astype("<i2")
    stereo = np.repeat(pcm[:, None], 2, axis=1)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(stereo.tobytes())


def id3v1_block(title, artist, album, year, comment, genre=0):
    def fixed(text, width):
        raw = text.encode("cp1252")[:width]
        return raw + b"\0" * (width - len(raw))
    return (b"TAG" + fixed(title, 30) + fixed(artist, 30) + fixed(album, 30)
            + fixed(year, 4) + fixed(comment, 30) + bytes([genre]))


def decoded(path):
    """The file as a decoder hears it (ffmpeg, not the program), stereo floats."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-ac", "2",
                          "-ar", str(RATE), "-"], capture_output=True, check=True).stdout
    return np.frombuffer(raw, dtype="<i2").reshape(-1, 2).astype(np.float64) / 32768.0


def make_song(directory, song):
    wav = os.path.join(directory, song.file_name + ".wav")
    _write_wav(wav, _samples(song))
    path = os.path.join(directory, song.file_name)
    subprocess.run(["lame", "--quiet", "-b", "192", "--noreplaygain", wav, path], check=True)
    os.unlink(wav)
    with open(path, "ab") as f:
        f.write(id3v1_block(song.title, song.artist, song.album, song.year, song.comment))
    song.path = path
    # Levels are measured on the encoded file: the encoder takes a few tenths of a dB.
    pcm = decoded(path)
    middle = pcm[RATE * 2: RATE * 2 + RATE // 2]
    song.level = float(tone_amplitude(middle, song.tone)[0])
    song.marker_level = float(tone_amplitude(middle, song.marker(2))[0])
    return song


def two_songs(directory, seconds=60):
    """Line 1's song at 440 Hz and line 2's at 660 Hz, with markers far from both tones and
    from each other (1000 to 2770 Hz and 3200 to 4970 Hz for a minute: 30 Hz apart, which a
    300 ms window still tells apart). A minute outlasts the run: line 1 plays from its Start
    to the last step."""
    os.makedirs(directory, exist_ok=True)
    first = Song("a440.mp3", 440.0, 1000.0, seconds, "Tandeck Tester", "Tone A 440",
                 "Überlänge Vol. 1", "2001", "left line")
    second = Song("b660.MP3", 660.0, 3200.0, seconds, "Zweiter Künstler", "Tone E 660",
                  "Probe", "1999", "right line")
    return make_song(directory, first), make_song(directory, second)
