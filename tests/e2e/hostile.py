"""A directory of files that are not what their names promise, and the steps that click,
double-click and start each of them. The program must neither hang, crash nor show a
dialog, the line must stay usable, and nothing in the directory may change."""

import hashlib
import os
import random
import stat
import time

from checks import CheckFailed, Tone
from songs import id3v1_block

TAG_ONLY = dict(title="Only A Tag", artist="Nobody", album="Nothing", year="2023",
                comment="128 bytes")
# The reader's placeholders keep the field's width: padded with blanks, as shown.
NO_TAG = dict(title="No Tag Found".ljust(30), artist="No Tag Found".ljust(30),
              album="No Tag Found".ljust(30), year="None", comment="No Tag Found".ljust(30))

# A good song under a name that is not UTF-8 (Latin-1 "ä", then a byte no text has).
NON_UTF8 = b"bad-\xe4\xff-name.mp3"
# As the file list shows it: each byte that is not UTF-8 as U+FFFD.
NON_UTF8_SHOWN = "bad-\ufffd\ufffd-name.mp3"
# Songs in disguise that a player has to play all the same: the content decides, not the
# name, and a cut-off file plays as far as it goes; a name that is not UTF-8 plays too.
MUST_PLAY = ("really-mp3.WMA", "truncated.mp3", NON_UTF8_SHOWN)


def make_hostile(directory, good_mp3, tagged):
    """Fills `directory`; returns the tag a click must show for each listed name where it
    is certain. `good_mp3` is a song with the ID3v1 tag `tagged` (a dict like TAG_ONLY)."""
    os.makedirs(directory)
    d = os.fsencode(directory)
    rnd = random.Random(7)

    def write(name, data):
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)

    good = open(good_mp3, "rb").read()
    write(b"empty.mp3", b"")
    write(b"hundred.WMA", bytes(rnd.getrandbits(8) for _ in range(100)))
    write(b"tag-only.mp3", id3v1_block(**TAG_ONLY))
    write(b"random.mp3", bytes(rnd.getrandbits(8) for _ in range(48 * 1024)))
    write(b"truncated.mp3", good[: len(good) // 3])
    write(b"really-mp3.WMA", good)
    os.mkdir(os.path.join(d, b"folder.mp3"))
    write(b"folder.mp3/inside.mp3", good)
    os.mkfifo(os.path.join(d, b"pipe.mp3"))
    write(NON_UTF8, good)
    os.symlink(b"no-such-target.mp3", os.path.join(d, b"dangling.mp3"))
    os.symlink(b".", os.path.join(d, b"loop.mp3"))
    write(b"vanishing.mp3", good)
    write(b"turns-pipe.mp3", good)

    expectations = {
        "empty.mp3": NO_TAG,
        "hundred.WMA": NO_TAG,
        "tag-only.mp3": TAG_ONLY,
        "random.mp3": NO_TAG,
        "truncated.mp3": NO_TAG,
        "really-mp3.WMA": tagged,
        NON_UTF8_SHOWN: tagged,
    }
    return expectations


def digest(root):
    """Everything about the tree that a reader could change: each entry's kind, size,
    modification time and content hash (regular files), link target (links). Links are
    not followed and nothing but regular files is opened, so the pipe and the loop are
    safe to look at."""
    out = []
    root_b = os.fsencode(root)

    def walk(rel):
        full = os.path.join(root_b, rel) if rel else root_b
        for name in sorted(os.listdir(full)):
            p = os.path.join(full, name)
            r = os.path.join(rel, name) if rel else name
            st = os.lstat(p)
            if stat.S_ISLNK(st.st_mode):
                out.append((r, "link", os.readlink(p)))
            elif stat.S_ISDIR(st.st_mode):
                out.append((r, "dir", st.st_mode, st.st_mtime_ns))
                walk(r)
            elif stat.S_ISREG(st.st_mode):
                with open(p, "rb") as f:
                    h = hashlib.sha256(f.read()).hexdigest()
                out.append((r, "file", st.st_mode, st.st_size, st.st_mtime_ns, h))
            else:
                out.append((r, "special", st.st_mode, st.st_mtime_ns))
    st = os.lstat(root_b)
    out.append((b".", "dir", st.st_mode, st.st_mtime_ns))
    walk(b"")
    return out


def diff_digests(before, after):
    b = {e[0]: e for e in before}
    a = {e[0]: e for e in after}
    lines = []
    for k in sorted(set(b) | set(a)):
        if b.get(k) != a.get(k):
            lines.append(f"{k!r}: before {b.get(k)}, after {a.get(k)}")
    return lines


class HostileFiles:
    """Runs on line `line`, whose directory list is on the hostile directory's parent."""

    def __init__(self, checks, line, directory, expectations, good_song, keep_playing):
        self.c = checks
        self.line = line
        self.dir = directory
        self.expectations = expectations
        self.good = good_song
        # Expectations for the other line, which plays throughout.
        self.keep_playing = keep_playing
        self.before = None
        self.notes = []

    def steps(self):
        return [
            (f"line {self.line} opens the hostile directory", self.open_dir),
            (f"line {self.line}: each hostile file clicked, double-clicked, started",
             self.each_file),
            (f"line {self.line} plays a good song after them", self.good_song_after),
            ("the hostile directory is unchanged", self.unchanged),
        ]

    def _lists(self):
        return f"Line {self.line} files"

    def open_dir(self):
        c = self.c
        c.click_row(f"Line {self.line} directories", os.path.basename(self.dir), double=True)
        c.row(self._lists(), "turns-pipe.mp3")
        # Listed as songs, now gone or a named pipe: the list follows its directory and
        # drops both by itself. (Before it does, opening the pipe would wait for a writer
        # for ever, so the program looks before it opens; the unit tests hold it to that.)
        os.unlink(os.path.join(self.dir, "vanishing.mp3"))
        os.unlink(os.path.join(self.dir, "turns-pipe.mp3"))
        os.mkfifo(os.path.join(self.dir, "turns-pipe.mp3"))
        c.wait("the file list drops the song that vanished and the one that became a pipe",
               lambda: (lambda e: (not {"vanishing.mp3", "turns-pipe.mp3"} & set(e), e))(self._entries()))
        self.before = digest(self.dir)

    def _entries(self):
        rows = [r for r in self.c.control(self._lists()).children() if r.role == "list item"]
        return [r.name_safe() for r in rows]

    def _responsive(self, what):
        """The window still answers, shows no dialog, and the program lives."""
        c = self.c
        c.alive()
        try:
            c.control(f"Line {self.line} position").text
        except Exception as e:
            raise CheckFailed(f"{what}: the window no longer answers ({e})")
        c.only_main_window()

    def each_file(self):
        c = self.c
        names = self._entries()
        if not names:
            raise CheckFailed("the hostile directory shows no files")
        self.notes.append("listed: " + ", ".join(names))
        for name in names:
            what = f"'{name}'"
            c.click_row(self._lists(), name)
            time.sleep(0.15)
            self._responsive(f"click on {what}")
            want = self.expectations.get(name)
            if want is not None:
                for field, text in want.items():
                    c.wait_text(f"Line {self.line} {field}", text)
            c.click_row(self._lists(), name, double=True)
            if name in MUST_PLAY:
                c.transport(self.line, True, False, False)
            elif self._settled_or_failed(name, (True, False, False), "loads"):
                # Refused as it opened: the line says so and has no song again.
                self._responsive(f"double click on {what}")
                self.notes.append(f"{what} on loading: {self._message(name)}")
                continue
            self._responsive(f"double click on {what}")
            since = c.mark()
            c.click(f"Line {self.line} Start")
            full = self.good.level * 0.5
            song = Tone(self.good.tone, full, full, full)
            if name in MUST_PLAY:
                c.transport(self.line, False, True, True)
                c.hear(f"of {what}", [song], since)
                failed = False
            else:
                # Plays (Pause and Stop on), or fails: then the line says so and has no
                # song again (every button off).
                time.sleep(0.6)
                failed = self._settled_or_failed(name, (False, True, True), "plays")
                levels = c.levels_now([self.good.tone], not_before=since)
                if levels is not None and not song.check(levels):
                    self.notes.append(f"{what} plays")
            self._responsive(f"Start on {what}")
            if name not in self.expectations:
                self.notes.append(f"{what} shows the title "
                                  f"{c.text(f'Line {self.line} title')!r}")
            if failed:
                self.notes.append(f"{what}: {self._message(name)}")
                continue
            c.click(f"Line {self.line} Stop")
            c.transport(self.line, True, False, False)
            self._responsive(f"Stop after {what}")
        # The link to its own directory: opening it must list the same files again.
        c.click_row(f"Line {self.line} directories", "loop.mp3", double=True)
        c.row(self._lists(), "tag-only.mp3")
        self._responsive("opening the directory loop")
        c.hear("of the other line, unaffected", self.keep_playing, c.mark())

    def _message(self, name):
        """The message on show about file `name` that cannot be played, or None."""
        for w in self.c.top_windows():
            for node in w.descendants():
                n = node.name_safe()
                if n.startswith(f'Cannot play "{name}"') and node.showing:
                    return n
        return None

    def _settled_or_failed(self, name, settled, how):
        """Waits for the line to show file `name` `settled` (Start, Pause, Stop enabled or
        not), or to have failed and say so (no song: every button off). True when it
        failed."""
        c = self.c
        names = [f"Line {self.line} {b}" for b in ("Start", "Pause", "Stop")]

        def probe():
            seen = tuple(c.control(n).enabled for n in names)
            if seen == settled:
                return True, "settled"
            if seen == (False, False, False):
                message = self._message(name)
                return message is not None, "no song, message " + repr(message)
            return False, str(dict(zip(names, seen)))
        state = c.wait(f"'{name}' {how} or is shown as failed", probe, timeout=3.0)
        return state != "settled"

    def good_song_after(self):
        c = self.c
        parent = os.path.basename(os.path.dirname(self.dir))
        c.click_row(f"Line {self.line} directories", parent, double=True)
        c.click_row(self._lists(), self.good.file_name)
        c.wait_text(f"Line {self.line} title", self.good.title)
        c.click_row(self._lists(), self.good.file_name, double=True)
        c.transport(self.line, True, False, False)
        since = c.mark()
        c.click(f"Line {self.line} Start")
        c.transport(self.line, False, True, True)
        full = self.good.level * 0.5
        c.hear("of the good song", [Tone(self.good.tone, full, full, full)] + self.keep_playing,
               since)

    def unchanged(self):
        after = digest(self.dir)
        changes = diff_digests(self.before, after)
        if changes:
            raise CheckFailed("the hostile directory changed: " + "; ".join(changes[:10]))


