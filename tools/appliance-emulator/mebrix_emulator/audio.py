"""Speech-like WAV audio (16 kHz, mono, 16-bit), produced piece by piece while it is sent.

A small bank of voiced syllables (a few vowels per voice, each with its own pitch contour) is
rendered once; a recording is assembled from that bank along the transcript's fragments, with
silence between them. Nothing but the bank is ever held in memory.
"""

import math
import random
import struct
from typing import Iterator, List, Optional

RATE = 16000
HEADER_BYTES = 44
PIECE = 64 * 1024

# Formant pairs (Hz) of a few vowels: a, e, i, o, u.
_VOWELS = [(730, 1090), (530, 1840), (300, 2300), (570, 840), (320, 870)]
_VOICES = [120.0, 185.0, 225.0]  # base pitch of three speakers
_bank: Optional[List[List[bytes]]] = None


def wav_header(data_bytes: int) -> bytes:
    return (b"RIFF" + struct.pack("<I", min(0xFFFFFFFF, 36 + data_bytes)) + b"WAVE"
            + b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
            + b"data" + struct.pack("<I", min(0xFFFFFFFF, data_bytes)))


def _wavetable(f0: float, formants) -> List[float]:
    size = 512
    table = [0.0] * size
    harmonics = int(3400 / f0)
    for k in range(1, harmonics + 1):
        freq = k * f0
        weight = sum(1.0 / (1.0 + ((freq - f) / 110.0) ** 2) for f in formants) / k ** 0.5
        phase = k * 0.7
        for i in range(0, size):
            table[i] += weight * math.sin(2 * math.pi * k * i / size + phase)
    peak = max(abs(v) for v in table) or 1.0
    return [v / peak for v in table]


def _syllable(table: List[float], f0: float, seconds: float, rise: float, rng: random.Random) -> bytes:
    count = int(seconds * RATE)
    out = [0] * count
    phase = 0.0
    size = len(table)
    attack, release = int(0.02 * RATE), int(0.06 * RATE)
    for i in range(count):
        pitch = f0 * (1.0 + rise * (i / count - 0.5))
        phase = (phase + pitch * size / RATE) % size
        envelope = min(1.0, i / attack, (count - i) / release)
        noise = rng.uniform(-0.08, 0.08) if i < 600 else 0.0
        out[i] = int(9000 * envelope * (table[int(phase)] + noise))
    return struct.pack(f"<{count}h", *out)


def bank() -> List[List[bytes]]:
    """Per voice a list of syllables (rendered on first use, about a tenth of a second)."""
    global _bank
    if _bank is None:
        rng = random.Random(7)
        voices = []
        for f0 in _VOICES:
            syllables = []
            for formants in _VOWELS:
                table = _wavetable(f0, formants)
                for seconds, rise in ((0.13, 0.15), (0.19, -0.2), (0.26, 0.05)):
                    syllables.append(_syllable(table, f0, seconds, rise, rng))
            voices.append(syllables)
        _bank = voices
    return _bank


def data_bytes_for(duration: float) -> int:
    return int(duration * RATE) * 2


def speech(fragments, duration: float, seed: int) -> Iterator[bytes]:
    """WAV bytes (header first) of `duration` seconds: syllables inside each fragment's time span."""
    total = data_bytes_for(duration)
    yield wav_header(total)
    rng = random.Random(seed)
    voices = bank()
    speakers: dict = {}
    written = 0
    pending = bytearray()

    def emit(data: bytes):
        nonlocal written
        data = data[: total - written]
        written += len(data)
        pending.extend(data)

    for fragment in fragments:
        start = data_bytes_for(float(fragment.get("offset_sec") or 0.0))
        end = min(total, start + data_bytes_for(float(fragment.get("duration_sec") or 2.0)))
        if start > written:
            emit(bytes(min(start, total) - written))
        voice = voices[speakers.setdefault(fragment.get("speaker"), len(speakers) % len(voices))]
        while written < end:
            emit(rng.choice(voice)[: end - written])
            if rng.random() < 0.2:
                emit(bytes(min(end - written, 2 * rng.randint(400, 2400))))
        while len(pending) >= PIECE:
            yield bytes(pending[:PIECE])
            del pending[:PIECE]
        if written >= total:
            break
    if written < total:
        emit(bytes(total - written))
    for i in range(0, len(pending), PIECE):
        yield bytes(pending[i:i + PIECE])


def sized(total_bytes: int) -> Iterator[bytes]:
    """A WAV of exactly `total_bytes` bytes (at least the header): one second of speech repeated."""
    data = max(0, total_bytes - HEADER_BYTES)
    header = wav_header(data)[:total_bytes]
    yield header
    second = bytearray()
    for chunk in speech([{"offset_sec": 0.1, "duration_sec": 0.8, "speaker": "x"}], 1.0, 1):
        second.extend(chunk)
    second = bytes(second[HEADER_BYTES:])
    block = second * max(1, PIECE // len(second) + 1)
    left = data
    while left > 0:
        part = block[: min(left, PIECE)]
        left -= len(part)
        yield part


# --- spoken audio (demo mode) ------------------------------------------------------------------
VOICES = {"de": ["de+m3", "de+f3", "de+m1", "de+f4"], "en": ["en+m3", "en+f3", "en+m1", "en+f4"]}


def can_speak() -> bool:
    import shutil
    return shutil.which("espeak-ng") is not None


def say(text: str, voice: str) -> bytes:
    """16 kHz mono PCM16 of the text, spoken by espeak-ng (text on stdin, never on a command line)."""
    import subprocess
    import warnings
    result = subprocess.run(["espeak-ng", "-v", voice, "-s", "165", "--stdout"], input=text.encode("utf-8"),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60, check=True)
    wav = result.stdout
    rate = struct.unpack("<I", wav[24:28])[0] if len(wav) >= 44 else 22050
    pcm = wav[44:][: (len(wav) - 44) // 2 * 2]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        try:
            import audioop
        except ImportError:
            audioop = None
    if audioop is None:
        convert = subprocess.run(["sox", "-q", "-t", "raw", "-r", str(rate), "-e", "signed", "-b", "16", "-c", "1",
                                  "-", "-t", "raw", "-r", str(RATE), "-"], input=pcm, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, timeout=60, check=True)
        return convert.stdout[: len(convert.stdout) // 2 * 2]
    return audioop.ratecv(pcm, 2, 1, rate, RATE, None)[0]


class SpokenCache:
    """Renders a meeting's transcript as speech once, into a file that downloads read while it grows."""

    def __init__(self, folder: str):
        import threading
        self.folder = folder
        self.lock = threading.Lock()
        self.threads = {}

    def _path(self, key: str) -> str:
        import hashlib
        import os
        return os.path.join(self.folder, "spoken-" + hashlib.sha1(key.encode("utf-8")).hexdigest() + ".pcm")

    def start(self, key: str, fragments, duration: float, language: str) -> str:
        import os
        import threading
        path = self._path(key)
        with self.lock:
            if key not in self.threads and not os.path.exists(path):
                thread = threading.Thread(target=self._render, args=(path, fragments, duration, language),
                                          daemon=True)
                self.threads[key] = thread
                open(path + ".part", "wb").close()
                thread.start()
        return path

    @staticmethod
    def _render(path: str, fragments, duration: float, language: str) -> None:
        try:
            SpokenCache._write(path, fragments, duration, language)
        except OSError:
            pass  # the emulator is going away and took its folder along

    @staticmethod
    def _write(path: str, fragments, duration: float, language: str) -> None:
        import os
        import threading
        total = data_bytes_for(duration)
        voices = VOICES.get(language, VOICES["de"])
        written = 0
        speakers_of = {}
        for fragment in fragments:
            speakers_of.setdefault(fragment.get("speaker"), voices[len(speakers_of) % len(voices)])

        # A few daemon workers speak ahead, in order of the fragments; daemons never delay the exit.
        results = [None] * len(fragments)
        ready = [threading.Event() for _ in fragments]
        turn = iter(range(len(fragments)))
        turn_lock = threading.Lock()

        def worker():
            while True:
                with turn_lock:
                    index = next(turn, None)
                if index is None:
                    return
                fragment = fragments[index]
                try:
                    results[index] = say(fragment["text"], speakers_of[fragment.get("speaker")])
                except Exception:
                    results[index] = b""
                ready[index].set()

        for _ in range(3):
            threading.Thread(target=worker, daemon=True).start()

        def spoken_in_order():
            for index in range(len(fragments)):
                ready[index].wait()
                yield results[index]
                results[index] = None

        with open(path + ".part", "wb") as out:
            for fragment, spoken in zip(fragments, spoken_in_order()):
                start = min(total, data_bytes_for(float(fragment.get("offset_sec") or 0.0)))
                slot_end = min(total, start + data_bytes_for(float(fragment.get("duration_sec") or 2.0)))
                if start > written:
                    out.write(bytes(start - written))
                    written = start
                if not spoken:  # no speech engine: the syllable tones instead
                    spoken = b"".join(c for c in speech([{**fragment, "offset_sec": 0}],
                                                        fragment.get("duration_sec") or 2.0, 1))[HEADER_BYTES:]
                # The next fragment's start bounds this one; a long utterance is cut there.
                limit = total
                nxt = next((f for f in fragments if float(f.get("offset_sec") or 0) > float(fragment.get("offset_sec") or 0)), None)
                if nxt is not None:
                    limit = min(total, data_bytes_for(float(nxt["offset_sec"])))
                piece = spoken[: max(0, limit - written)]
                out.write(piece)
                written += len(piece)
                if written < slot_end:
                    out.write(bytes(slot_end - written))
                    written = slot_end
                out.flush()
            if written < total:
                out.write(bytes(total - written))
        os.replace(path + ".part", path)

    async def stream(self, key: str, fragments, duration: float, language: str):
        import asyncio
        import os
        total = data_bytes_for(duration)
        yield wav_header(total)
        path = self.start(key, fragments, duration, language)
        sent = 0
        while sent < total:
            name = path if os.path.exists(path) else path + ".part"
            try:
                with open(name, "rb") as source:
                    source.seek(sent)
                    data = source.read(min(PIECE, total - sent))
            except FileNotFoundError:  # renamed between the check and the open
                data = b""
            if data:
                sent += len(data)
                yield data
            else:
                await asyncio.sleep(0.05)
