"""Audio upload: one file for a meeting as the single part of a multipart/form-data body.

The body is read strictly and never held whole: the part head must be exactly the opening boundary,
Content-Disposition (form-data, name "file", a quoted file name) and Content-Type; the file runs up
to the closing boundary, which must end the body exactly where Content-Length says. The file goes to
disk as it arrives. A WAV is then cut into sentences the way the live recording does it, and the
meeting processes from there like a recording; other formats get the meeting's scripted transcript.

Tests set answers (404/409/413/415, "unsupported_audio", a dropped connection) through the control
interface (control_upload.py); every attempt is recorded with what arrived.
"""

import asyncio
import hashlib
import itertools
import os
import re
import struct
import time
import warnings
from typing import Any, Dict, List, Optional

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import audioop  # C speed for the levels of a long file (Python 3.11 has it)

from ..content import NEVER, conflict
from ..http11 import abort
from ..router import HttpError, Response
from .common import viewer
from .recording import Segmenter

ACCEPTED = ("wav", "mp3", "m4a", "aac", "ogg", "oga", "opus", "flac", "webm", "mp4")
HEAD_LIMIT = 16 * 1024
BOUNDARY = re.compile(r"^[0-9A-Za-z'()+_,\-./:=? ]{1,70}$")
DISPOSITION = re.compile(r'^form-data; name="file"; filename="([^"\r\n]*)"$')
TYPE = re.compile(r"^multipart/form-data;\s*boundary=(\"?)([^\";]+)\1\s*$", re.IGNORECASE)


class WavSegmenter(Segmenter):
    """The live recording's sentence cutter, fed with the loudness of 20 ms windows."""

    def add_window(self, loud: bool) -> None:
        self._window(loud)
        self.window_index += 1


def wav_layout(head: bytes):
    """(channels, rate, sample width, data offset, data length) of a PCM WAV, or None."""
    if len(head) < 12 or head[:4] != b"RIFF" or head[8:12] != b"WAVE":
        return None
    at, fmt = 12, None
    while at + 8 <= len(head):
        kind, size = head[at:at + 4], struct.unpack_from("<I", head, at + 4)[0]
        if kind == b"fmt " and size >= 16 and at + 8 + 16 <= len(head):
            tag, channels, rate, _, _, bits = struct.unpack_from("<HHIIHH", head, at + 8)
            fmt = (tag, channels, rate, bits)
        if kind == b"data":
            if fmt is None:
                return None
            tag, channels, rate, bits = fmt
            if tag not in (1, 0xFFFE) or bits not in (8, 16, 24, 32) or not channels or not 1000 <= rate <= 192000:
                return None
            return channels, rate, bits // 8, at + 8, size
        at += 8 + size + (size & 1)
    return None


def analyse_wav(path: str, language: str):
    """Sentences and duration of a stored WAV; None when it is not PCM audio we can read."""
    with open(path, "rb") as source:
        head = source.read(HEAD_LIMIT)
        layout = wav_layout(head)
        if layout is None:
            return None
        channels, rate, width, offset, length = layout
        frame = channels * width
        available = os.path.getsize(path) - offset
        length = min(length, available) // frame * frame
        window = max(1, rate // 50) * frame  # 20 ms, as the live recording's windows
        segmenter = WavSegmenter(language)
        source.seek(offset)
        left = length
        block = window * 1024
        while left >= window:
            data = source.read(min(block, left) // window * window)
            if not data:
                break
            left -= len(data)
            view = memoryview(data)
            for at in range(0, len(data) - window + 1, window):
                level = audioop.rms(view[at:at + window], width) / float(1 << (8 * width - 1))
                segmenter.add_window(level >= 0.02)
        segmenter.flush()
        return segmenter.fragments, round(length / frame / rate, 3)


class UploadHub:
    def __init__(self, emulator):
        self.emulator = emulator
        self.directory = os.path.join(emulator.runtime_dir, "uploads")
        self._names = itertools.count(1)
        self.reset()

    def reset(self) -> None:
        self.behaviour: Dict[str, Any] = {}
        self.attempts: List[Dict[str, Any]] = []

    def take_behaviour(self) -> Dict[str, Any]:
        """The behaviour for this attempt; a counted one is used up."""
        current = dict(self.behaviour)
        count = current.get("count")
        if count is not None:
            if count <= 1:
                self.behaviour = {}
            else:
                self.behaviour["count"] = count - 1
        return current

    def new_path(self) -> str:
        os.makedirs(self.directory, exist_ok=True)
        return os.path.join(self.directory, f"{next(self._names)}.upload")


def _respond(answer: Dict[str, Any]) -> Response:
    status = int(answer.get("status", 500))
    if "json" in answer:
        return Response.json(answer["json"], status)
    if "body" in answer:
        return Response.text(str(answer["body"]), status)
    return Response.json({"detail": {"code": f"http_{status}", "message": "Vom Test vorgegebene Antwort.",
                                     "problems": []}}, status)


def malformed(why: str) -> HttpError:
    return HttpError(400, "Der Upload ist kein gueltiger multipart-Inhalt.", code="malformed_multipart",
                     problems=[why])


def unsupported(why: str, status: int = 415) -> HttpError:
    return HttpError(status, "Dieses Audioformat wird nicht unterstuetzt.", code="unsupported_audio", problems=[why])


async def drain(body) -> None:
    while await body.read():
        pass


def register(router, emulator) -> None:
    hub = UploadHub(emulator)
    emulator.upload = hub
    content = emulator.content

    async def upload(request):
        body = request.body_stream
        attempt = {"session_id": request.params["id"], "time": time.time(), "content_length": body.length,
                   "bytes_received": 0, "file_bytes": 0, "complete": False, "status": None,
                   "file_name": None, "part_content_type": None, "size": None, "sha256": None, "error": None}
        hub.attempts.append(attempt)
        behaviour = hub.take_behaviour()
        meeting = None
        path = None
        try:
            try:
                user = viewer(emulator, request)
                meeting = content.visible_meeting(user, request.params["id"])
                if not content.can_write(user, meeting):
                    raise HttpError(403, "Nur die Eigentümerin oder Mitglieder des Projekts dürfen Audio hochladen.",
                                    code="forbidden")
                if behaviour.get("respond") and behaviour.get("early"):
                    attempt["status"] = int(behaviour["respond"].get("status", 500))
                    return _respond(behaviour["respond"])  # the body stays unread: the connection closes
                match = TYPE.match(request.header("content-type") or "")
                if body.length is None:
                    raise HttpError(411, "Content-Length fehlt.", code="length_required")
                if match is None or not BOUNDARY.match(match.group(2)):
                    raise malformed("content-type: multipart/form-data mit boundary erwartet")
                if has_audio(emulator, meeting):
                    raise conflict("Dieses Meeting hat schon eine Aufnahme.", "session_has_audio")
            except HttpError:
                await drain(body)
                raise
            boundary = match.group(2).encode("latin-1")
            meeting["uploading"] = True
            if meeting["phase"] == "recording":
                meeting["next_at"] = NEVER  # no scripted audio while the real one arrives
            path = hub.new_path()
            name, part_type, size, digest = await receive(body, boundary, path, attempt, behaviour,
                                                          request)
            if behaviour.get("respond"):
                attempt["status"] = int(behaviour["respond"].get("status", 500))
                return _respond(behaviour["respond"])
            extension = name.rpartition(".")[2].lower() if "." in name else ""
            if extension not in ACCEPTED:
                raise unsupported(f"Dateiendung .{extension}" if extension else "keine Dateiendung")
            if not (part_type.startswith("audio/") or part_type in ("video/mp4", "application/octet-stream")):
                raise unsupported(f"Content-Type {part_type}")
            if size == 0:
                raise HttpError(400, "Die Datei ist leer.", code="empty_file")
            upload = {"path": path, "size": size, "mime": part_type, "filename": name, "sha256": digest,
                      "fragments": None, "duration": None}
            if extension == "wav":
                analysed = await asyncio.to_thread(analyse_wav, path, meeting["language"])
                if analysed is None:
                    raise unsupported("kein lesbares PCM-WAV", 400)
                upload["fragments"], upload["duration"] = analysed
            else:
                script = content.script(meeting)
                upload["fragments"], upload["duration"] = script["fragments"], script["duration"]
            meeting["upload"] = upload
            path = None
            if content.auto_process:
                content.begin_processing(meeting)
            else:
                meeting.update({"phase": None, "next_at": NEVER})
            meeting["updated_at"] = content.now()
            attempt["status"] = 202
            return Response.json({"session_id": meeting["id"], "status": "processing", "file_name": name,
                                  "size_bytes": size, "mime_type": part_type}, 202)
        except HttpError as error:
            attempt["status"] = error.status
            attempt["error"] = error.code or error.detail
            raise
        except ConnectionAbortedError:
            attempt["error"] = "cut"
            raise
        finally:
            attempt["bytes_received"] = body.received
            if meeting is not None:
                # A failed upload leaves the meeting empty and waiting (held), as on the device.
                meeting.pop("uploading", None)
            if path is not None:
                try:
                    os.remove(path)
                except OSError:
                    pass

    router.add("POST", "/api/v1/sessions/{id}/upload", upload, stream_body=True)


def has_audio(emulator, meeting) -> bool:
    if meeting.get("uploading") or meeting.get("upload") is not None or meeting.get("live_audio") is not None:
        return True
    if any(a["type"] == "audio" for a in meeting["artifacts"]):
        return True
    recording = getattr(emulator, "recording", None)
    live = recording.recordings.get(meeting["id"]) if recording is not None else None
    return live is not None and len(live.samples) > 0


async def receive(body, boundary: bytes, path: str, attempt, behaviour, request):
    """Reads the whole body into the file at `path`; (file name, part type, size, sha256)."""
    opening = b"--" + boundary + b"\r\n"
    closing = b"\r\n--" + boundary + b"--\r\n"
    drop_after = behaviour.get("drop_after_bytes")
    delay = float(behaviour.get("delay_per_piece") or 0)
    head = bytearray()
    while b"\r\n\r\n" not in head:
        piece = await body.read()
        if not piece:
            raise malformed("der Kopf des Teils endet nicht")
        head += piece
        if len(head) > HEAD_LIMIT and b"\r\n\r\n" not in head[:HEAD_LIMIT]:
            await drain(body)
            raise malformed("der Kopf des Teils ist zu lang")
    end = head.index(b"\r\n\r\n") + 4
    rest = bytes(head[end:])
    head = bytes(head[:end])
    problem = None
    if not head.startswith(opening):
        problem = "der Inhalt beginnt nicht mit der boundary"
    fields = {}
    if problem is None:
        for line in head[len(opening):-4].split(b"\r\n"):
            key, sep, value = line.decode("utf-8", errors="strict").partition(":") if _utf8(line) else ("", "", "")
            key = key.lower()
            if not sep or key in fields or key not in ("content-disposition", "content-type"):
                problem = f"unerwartete Kopfzeile: {line[:80]!r}"
                break
            fields[key] = value.strip()
    disposition = DISPOSITION.match(fields.get("content-disposition", "")) if problem is None else None
    if problem is None and (disposition is None or not fields.get("content-type")):
        problem = "Content-Disposition mit name=\"file\" und filename sowie Content-Type erwartet"
    size = body.length - len(head) - len(closing)
    if problem is None and size < 0:
        problem = "zu kurz fuer Kopf und Ende"
    if problem is not None:
        await drain(body)
        raise malformed(problem)
    attempt["file_name"] = disposition.group(1)
    attempt["part_content_type"] = fields["content-type"]
    digest = hashlib.sha256()
    written = 0
    tail = bytearray()
    # One part only: the delimiter may not occur inside the file (RFC 2046).
    delimiter = b"\r\n--" + boundary
    carry = b""
    inner_boundary = False
    with open(path, "wb") as target:
        while True:
            if rest:
                piece, rest = rest, b""
            else:
                piece = await body.read()
            if not piece:
                break
            take = min(len(piece), size - written)
            if take > 0:
                target.write(piece[:take])
                digest.update(piece[:take])
                written += take
                attempt["file_bytes"] = written
                window = carry + piece[:take]
                inner_boundary = inner_boundary or delimiter in window
                carry = window[-(len(delimiter) - 1):]
            tail += piece[max(take, 0):]
            if drop_after is not None and body.received >= int(drop_after):
                attempt["error"] = "dropped"
                abort(request_writer(request), reset=True)
                raise ConnectionAbortedError("dropped by the test")
            if delay:
                await asyncio.sleep(delay)
    if bytes(tail) != closing:
        raise malformed("das Ende stimmt nicht mit der boundary ueberein")
    if inner_boundary:
        raise malformed("mehr als ein Teil: die boundary steht im Inhalt")
    attempt["complete"] = True
    attempt["size"] = written
    attempt["sha256"] = digest.hexdigest()
    return disposition.group(1), fields["content-type"], written, digest.hexdigest()


def _utf8(data: bytes) -> bool:
    try:
        data.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def request_writer(request):
    return request.connection.writer
